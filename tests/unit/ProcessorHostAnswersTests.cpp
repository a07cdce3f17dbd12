/*
 * Checks what the processor answers when a host asks about its name, programs, tail and buses, and
 * how it records requests to change space. Nothing here calls prepareToPlay, so a space request
 * stays recorded and can be read back with requested(), where -1 means none. The tail is measured
 * against the impulse responses in SpaceCatalogue, so a longer one added there must still fit.
 */
#include "ProcessorProbe.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

TEST (HostAnswers, NameMidiProgramsTailAndEditor)
{
    TarnhollowAudioProcessor p;
    EXPECT_EQ (p.getName(), "Tarnhollow");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // One program, named: validators reject the nameless program JUCE's VST3 wrapper publishes.
    for (int index : { -1, 0, 1, 7, 1000 })
    {
        // Whatever index the host sends, even -1 or 1000, program 0 stays current and renaming has
        // no effect.
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 0);
        EXPECT_EQ (p.getProgramName (index), "Default");
        p.changeProgramName (index, "renamed");
        EXPECT_EQ (p.getProgramName (index), "Default");
    }
}

TEST (HostAnswers, TheTailCoversEverySpaceRingingOutAfterTheLongestPreDelay)
{
    // A host that stops processing after the reported tail cuts whatever rings longer.
    TarnhollowAudioProcessor p;
    const double tail = p.getTailLengthSeconds();
    double longest = 0.0;

    for (int i = 0; i < SpaceCatalogue::numSpaces; ++i)
    {
        const auto* entry = SpaceCatalogue::irEntry (i);
        juce::WavAudioFormat wav;
        // The reader owns the stream once it is created, and the true argument has the stream
        // deleted if that fails. The stream reads the catalogue's bytes in place, without a copy.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (entry->data, (size_t) entry->size, false), true));
        ASSERT_NE (reader, nullptr);
        // The length is divided by the file's own sample rate, so the seconds are right whatever
        // rate the response was recorded at.
        const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
        longest = std::max (longest, seconds);
        // The 0.2 s is the longest predelay, 200 ms. If the longest space rang for 3 s, the tail
        // would have to lie between 3.2 and 3.5 s.
        EXPECT_GE (tail, seconds + 0.2) << TarnhollowAudioProcessor::spaceNames[i] << " rings past the tail";
    }

    EXPECT_LE (tail, longest + 0.5) << "a tail far longer than any space keeps hosts processing silence";
}

TEST (HostAnswers, DefaultBusesAreStereoInputAndOutput)
{
    TarnhollowAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (false));
}

TEST (HostAnswers, BusLayoutTable)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; const char* what; };
    const Case cases[] = {
        { Set::mono(), Set::stereo(), true, "mono in, stereo out" },
        { Set::stereo(), Set::stereo(), true, "stereo in, stereo out" },
        { Set::stereo(), Set::mono(), false, "stereo in, mono out" },
        { Set::disabled(), Set::stereo(), false, "no input" },
        { Set::stereo(), Set::disabled(), false, "no output" },
        { Set::create5point1(), Set::stereo(), false, "5.1 in" },
        { Set::stereo(), Set::create5point1(), false, "5.1 out" },
        { Set::mono(), Set::mono(), false, "mono in, mono out" },
        { Set::canonicalChannelSet (2), Set::stereo(), true, "canonical stereo in" },
        { Set::discreteChannels (2), Set::stereo(), false, "two discrete channels in" },
    };

    TarnhollowAudioProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // This only asks about a layout and does not apply it, so one processor can serve all the
        // cases.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (SpaceRouting, UnpreparedChangesOnlyRecordTruncatedIndices)
{
    struct Case { float value; int recorded; };
    // The fraction is cut off before the range is checked: 29.9 becomes 29 and -0.5 becomes 0,
    // both valid. -1, 30, 45 and NaN name no space, so nothing is recorded.
    const Case cases[] = {
        { 29.9f, 29 }, { -0.5f, 0 }, { 12.0f, 12 }, { 0.0f, 0 },
        { -1.0f, -1 }, { 30.0f, -1 }, { 45.0f, -1 }, { std::numeric_limits<float>::quiet_NaN(), -1 },
    };

    for (const auto& c : cases)
    {
        // A new processor for each value, so that -1 means this value was refused and not that an
        // earlier request is still there.
        TarnhollowAudioProcessor p;
        // Called directly because setting the parameter would limit the value to its range, and 45
        // or NaN would not arrive as given.
        p.parameterChanged ("space", c.value);
        EXPECT_EQ (requested (p), c.recorded) << "value " << c.value;
    }
}

TEST (SpaceRouting, OtherParametersNeverReachTheSpaceRouting)
{
    TarnhollowAudioProcessor p;
    p.parameterChanged ("reverb", 12.0f);
    EXPECT_EQ (requested (p), -1);

    setRaw (p, "length", 40.0f);
    setRaw (p, "reverb", 10.0f);
    EXPECT_EQ (requested (p), -1);

    setRaw (p, "space", 7.0f);
    EXPECT_EQ (requested (p), 7) << "a host change of space before preparation is recorded";

    setRaw (p, "space", 9.0f);
    EXPECT_EQ (requested (p), 9) << "a newer request replaces one nobody has taken";
}

TEST (SpaceRouting, EditorIsCreatedAndDestroyedWithTheProcessorAlive)
{
    TarnhollowAudioProcessor p;
    // Declared after the processor, so the editor is destroyed first, while the processor it
    // refers to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->processor, &p);
}
