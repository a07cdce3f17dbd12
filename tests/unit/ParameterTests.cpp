/*
 * Pins down what a host sees of the parameters: their order, IDs, names, ranges, defaults and
 * text. One table drives both the check of the declared properties and the check that values map
 * linearly, while the choice of space is tested by index and by name. Each test builds its own
 * processor, so values set in one cannot reach another.
 */
#include "Parameters.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // The midpoint is the raw value expected at normalised 0.5. For a linear range it is the mean
    // of the ends, so predelay gives (1 + 200) / 2 = 100.5.
    float minimum, maximum, defaultValue, midpoint;
};

// Host order: index 9 is the choice "space", and "output" comes after it, not beside "input".
const ExpectedParameter expectedOrder[] = {
    { "reverb", "Reverb", 0, 100, 50, 50 },
    { "lofi", "Lo-Fi", 0, 100, 0, 50 },
    { "input", "Input", -24, 24, 0, 0 },
    { "predelay", "PreDelay", 1, 200, 20, 100.5f },
    { "length", "Length", 1, 100, 100, 50.5f },
    { "width", "Width", 0, 100, 100, 50 },
    { "preamp", "Preamp", 0, 24, 0, 12 },
    { "noise", "Noise", 0, 100, 0, 50 },
    { "flutter", "Flutter", 0, 100, 0, 50 },
    { "space", "Space", 0, 29, 0, 14.0f },
    { "output", "Output", -24, 24, 0, 0 },
};
} // namespace

TEST (Parameters, HostSeesElevenInTableOrderWithNamesRangesAndDefaults)
{
    TarnhollowAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        const auto& e = expectedOrder[i];
        SCOPED_TRACE (e.id);
        // The processor lists its parameters by their base class, which has no ID or range, so the
        // cast must succeed before the rest can be checked.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, e.id);
        EXPECT_EQ (withId->getName (100), e.name);
        EXPECT_EQ (withId->getLabel(), "");
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_EQ (withId->getVersionHint(), 1);

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        // The default is checked twice: as the raw value a new processor starts with, and as the
        // normalised default a host resets to, converted back.
        EXPECT_FLOAT_EQ (getRaw (p, e.id), e.defaultValue);
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (withId->getDefaultValue()), e.defaultValue);
    }
}

TEST (Parameters, ContinuousRangesAreLinearWithoutSnapping)
{
    TarnhollowAudioProcessor p;

    for (const auto& e : expectedOrder)
    {
        // The choice steps through whole indices, so the linear formula does not apply to it.
        if (juce::String (e.id) == "space")
            continue;

        SCOPED_TRACE (e.id);
        auto* param = p.parameters.getParameter (e.id);
        param->setValueNotifyingHost (0.5f);
        EXPECT_NEAR (getRaw (p, e.id), e.midpoint, 1.0e-4f);

        // A midpoint is often a whole number and would hide snapping. At 0.123, input must read
        // -24 + 0.123 * 48 = -18.096; steps of one would give -18, far outside the tolerance.
        param->setValueNotifyingHost (0.123f);
        EXPECT_NEAR (getRaw (p, e.id), e.minimum + 0.123f * (e.maximum - e.minimum), 1.0e-3f)
            << "a continuous parameter must not snap to an interval";
    }
}

TEST (Parameters, DefaultTextIsSevenDecimalsAndTypedTextIsReadBack)
{
    TarnhollowAudioProcessor p;
    auto* reverb = p.parameters.getParameter ("reverb");
    EXPECT_EQ (reverb->getText (reverb->getValue(), 1024), "50.0000000");
    EXPECT_FLOAT_EQ (reverb->convertFrom0to1 (reverb->getValueForText ("75")), 75.0f);
}

TEST (Parameters, SpaceIsAChoiceOfTheThirtyNames)
{
    TarnhollowAudioProcessor p;
    auto* space = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("space"));
    ASSERT_NE (space, nullptr);
    EXPECT_EQ (space->choices, TarnhollowAudioProcessor::spaceNames);
    EXPECT_EQ (space->getCurrentValueAsText(), "Shallow Cave");

    struct Case { float normalised; int index; };
    for (auto c : { Case { 0.0f, 0 }, Case { 1.0f, 29 }, Case { 12.0f / 29.0f, 12 } })
    {
        space->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (space->getIndex(), c.index);
        EXPECT_EQ (getRaw (p, "space"), (float) c.index) << "readers must always see a whole number";
    }

    // AudioParameterChoice keeps its text and value overrides private, so they are called through
    // the base class, as a host would.
    auto& asHostSeesIt = static_cast<juce::AudioProcessorParameter&> (*space);
    asHostSeesIt.setValueNotifyingHost (asHostSeesIt.getValueForText ("Glass Vase"));
    EXPECT_EQ (space->getIndex(), 26);
    EXPECT_EQ (asHostSeesIt.getText (asHostSeesIt.getValue(), 100), "Glass Vase");
}

TEST (Parameters, ProcessorDeclaresNoBypassOfItsOwn)
{
    TarnhollowAudioProcessor p;
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}
