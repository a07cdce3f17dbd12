/*
 * Translates between what a host sends and what the parameter table accepts: IDs to indices, raw
 * numbers to legal values, values to text and back. Both text directions go through limitValue,
 * the same limit parameter events get, so shown, typed and automated values agree. Bad input comes
 * back as -1, nullopt or false, never as a substitute value.
 */
#include "ClapParameters.h"
#include "NumberText.h"
#include "SpaceCatalogue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnhollow::clap
{
int indexOfId (clap_id id) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterSpecs[(size_t) i].id == id)
            return i;

    return -1;
}

std::optional<double> limitValue (const ParameterSpec& spec, double value) noexcept
{
    // Must come before the limits: fmax drops a NaN operand, so NaN would otherwise become the
    // minimum. Infinities pass and land on a range end.
    if (std::isnan (value))
        return std::nullopt;

    value = std::fmin (spec.maximum, std::fmax (spec.minimum, value));

    // As CLAP says hosts read a stepped value: truncated, so 16.9 is space 16.
    return spec.stepped ? std::trunc (value) : value;
}

bool valueToText (const ParameterSpec& spec, double value, char* text, std::uint32_t size)
{
    if (text == nullptr || size == 0)
        return false;

    const auto limited = limitValue (spec, value);

    if (! limited)
        return false;

    int written = 0;

    if (spec.stepped)
    {
        const auto* entry = SpaceCatalogue::irEntry ((int) *limited);

        if (entry == nullptr)
            return false;

        written = std::snprintf (text, size, "%s", entry->name);
    }
    else
    {
        // "-0.00" reads oddly for a value a hair below zero.
        const double shown = std::fabs (*limited) < 0.005 ? 0.0 : *limited;
        written = std::snprintf (text, size, "%.2f %s", shown, spec.unit);
    }

    // snprintf returns the full length without the terminator, so "50.00 %" (7) needs a size of at
    // least 8; at 7 it was cut short.
    return written >= 0 && (std::uint32_t) written < size;
}

std::optional<double> textToValue (const ParameterSpec& spec, const char* text)
{
    if (text == nullptr)
        return std::nullopt;

    auto typed = juce::String::fromUTF8 (text).trim();

    if (spec.stepped)
        for (int i = 0; i < SpaceCatalogue::numSpaces; ++i)
            if (typed.equalsIgnoreCase (SpaceCatalogue::irEntry (i)->name))
                return (double) i;

    // The unit is optional, and may follow the number with or without a space.
    if (*spec.unit != 0 && typed.endsWithIgnoreCase (spec.unit))
        typed = typed.dropLastCharacters ((int) std::strlen (spec.unit)).trimEnd();

    // Space numbers arrive here too, once no name matched.
    const auto number = readNumberIfAny (typed);

    if (! number)
        return std::nullopt;

    return limitValue (spec, *number);
}
} // namespace tarnhollow::clap
