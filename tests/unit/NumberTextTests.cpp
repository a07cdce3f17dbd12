/*
 * Checks readNumber first against juce::String::getDoubleValue on texts both can read, then
 * against fixed results for infinities, NaN and very long exponents. The last test goes through a
 * real processor, where a parameter's getValueForText turns a host's text into a position in its
 * range.
 */
#include "NumberText.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr auto inf = std::numeric_limits<double>::infinity();
}

TEST (NumberText, ReadsWhatJuceReadsWhereJuceIsSafe)
{
    // Texts JUCE's reader handles without fault: the two must agree on every one of them, to the
    // float every caller narrows the number to (JUCE reads "-0" as +0 and flushes denormals).
    const char* const texts[] = { "0", "75", "-3.25", "+12", "  \t 4.5", ".5", "5.", "1e3", "1E-3", "2e", "2e+",
                                  "7.5dB", "12 %", "-0", "0.000001", "3.4e38", "1e-320", "abc", "",
                                  ".", "-", "1.2.3", "00012.500", "-+5", "1e-99", "123456789012345678901234" };

    for (auto* text : texts)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ ((float) readNumber (text), (float) juce::String (text).getDoubleValue());
    }
}

TEST (NumberText, NonFiniteWordsAndExponentsOfAnyLength)
{
    struct Case
    {
        const char* text;
        double expected;
    };

    const Case cases[] = {
        { "1e99999999999", inf },
        { "-1e99999999999999999999999999", -inf },
        { "1e-99999999999", 0.0 },
        { "5e0000000000000000000000000000001", 50.0 },
        { "inf", inf },
        { "-Infinity", -inf },
        { "+INF", inf },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readNumber (c.text), c.expected) << c.text;

    // NaN compares unequal even to itself, so these two texts cannot join the table above, which
    // relies on EXPECT_EQ.
    EXPECT_TRUE (std::isnan (readNumber ("nan")));
    EXPECT_TRUE (std::isnan (readNumber (" -NaN(0x1)")));
}

TEST (NumberText, HostTextForAParameterIsReadWithinItsRange)
{
    TarnhollowAudioProcessor p;
    auto* predelay = p.parameters.getParameter ("predelay");
    auto* input = p.parameters.getParameter ("input");

    // getValueForText answers from 0 to 1, so the result is converted back to the parameter's own
    // units before it is compared. The cast needs a parameter that has a range.
    const auto asValue = [] (juce::AudioProcessorParameter* param, const char* text)
    { return static_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValueForText (text)); };

    EXPECT_FLOAT_EQ (asValue (predelay, "35 ms"), 35.0f);
    EXPECT_FLOAT_EQ (asValue (predelay, "1e99999999999"), 200.0f);
    // A number far below the range ends at the predelay minimum, which is 1 and not 0.
    EXPECT_FLOAT_EQ (asValue (predelay, "-1e400"), 1.0f);
    EXPECT_FLOAT_EQ (asValue (predelay, "nan"), 20.0f) << "the default";
    EXPECT_FLOAT_EQ (asValue (input, "-6.5"), -6.5f);
}
