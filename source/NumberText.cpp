/*
 * Reads a number from the start of a text, skipping leading whitespace and ignoring whatever
 * follows the number. readNumber gathers the accepted characters into a plain string for the C
 * library and gives 0 when there are none. readNumberIfAny checks the opening characters first, so
 * its callers can tell a real 0 from text without a number.
 */
#include "NumberText.h"

#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace
{
bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// The word must be given in lower case. Only the beginning is compared, so "Infinity" matches
// "inf", and a text that ends early fails at its terminator.
bool startsWithWord (juce::CharPointer_UTF8 p, const char* word) noexcept
{
    for (; *word != 0; ++word, ++p)
        if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) *word)
            return false;

    return true;
}
} // namespace

double readNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    std::string number;
    bool negative = false;

    if (*p == '-')
    {
        negative = true;
        number += '-';
        ++p;
    }
    else if (*p == '+')
    {
        ++p;
    }

    if (startsWithWord (p, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    if (startsWithWord (p, "inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    bool anyDigit = false, point = false;

    // A second point ends the number, so "1.2.3" reads as 1.2.
    for (;; ++p)
    {
        if (isAsciiDigit (*p))
            anyDigit = true;
        else if (*p == '.' && ! point)
            point = true;
        else
            break;

        number += (char) *p;
    }

    if (! anyDigit)
        return 0.0;

    // An exponent without digits is not part of the number ("2e" reads as 2).
    if (*p == 'e' || *p == 'E')
    {
        std::string exponent = "e";
        // Looks ahead on a copy, so the exponent joins the number only once a digit is confirmed.
        auto q = p + 1;

        if (*q == '-' || *q == '+')
            exponent += (char) *q++;

        if (isAsciiDigit (*q))
        {
            for (; isAsciiDigit (*q); ++q)
                exponent += (char) *q;

            number += exponent;
        }
    }

    // The C library's reader saturates any exponent; the "C" locale keeps the point a point
    // whatever locale the host runs in.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return strtod_l (number.c_str(), nullptr, cLocale);
}

std::optional<double> readNumberIfAny (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    // Accepts "5" and ".5" but not a lone ".". "nan" yields no value here, although readNumber
    // would return a NaN for it.
    const bool digitFirst = isAsciiDigit (*p) || (*p == '.' && isAsciiDigit (*(p + 1)));

    if (! digitFirst && ! startsWithWord (p, "inf"))
        return std::nullopt;

    return readNumber (text);
}
