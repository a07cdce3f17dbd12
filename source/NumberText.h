#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads a number the way juce::String::getDoubleValue does: leading white space, one sign,
    "nan" and "inf" in any case, digits with at most one point, an optional exponent, anything
    after the number ignored, and 0 where there are no digits. JUCE's own reader gathers the
    exponent's digits in an int without a limit, so an exponent of ten or more digits, which
    any saved state or host can hand over, is undefined behaviour there; here it reads as the
    infinity or zero it stands for. */
double readNumber (const juce::String& text);

/** The number at the start of text as readNumber reads it, or nothing where text starts with no
    number at all (readNumber's 0) or with "nan": for hosts that can be told a text was not
    understood, and keep their value rather than take 0. */
std::optional<double> readNumberIfAny (const juce::String& text);
