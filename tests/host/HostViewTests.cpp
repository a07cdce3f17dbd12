// What a host sees of the plug-in once it has scanned and created it.
#include "HostFixture.h"

#include <gtest/gtest.h>

TEST (HostView, DescriptionOfTheScannedBundle)
{
    // A failed scan gives an empty description, so the name checks below fail along with it.
    const auto d = HostFixture::describe();
    EXPECT_EQ (d.name, "Tarnhollow");
    EXPECT_EQ (d.manufacturerName, "Fenwrack");
    EXPECT_EQ (d.version, "1.6.5");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);

    // JUCE 8's scan reads moduleinfo.json, which names no channels, and reports none; where a scan
    // does report them they must be the plug-in's. An instance always tells the truth.
    if (d.numInputChannels != 0 || d.numOutputChannels != 0)
    {
        // One non-zero count is enough to check both, so a scan reporting 2 in and 0 out fails.
        EXPECT_EQ (d.numInputChannels, 2);
        EXPECT_EQ (d.numOutputChannels, 2);
    }

    auto instance = HostFixture::instantiate();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

TEST (HostView, ElevenParametersThenTheWrappersBypass)
{
    auto instance = HostFixture::instantiate();
    ASSERT_NE (instance, nullptr);

    struct Expected { const char* id; const char* name; const char* defaultText; float defaultNormalised; };
    // Normalised defaults are positions from 0 to 1: a pre-delay of 20 at 19/199 fits a linear
    // range of 1 to 200, as (20 - 1) / (200 - 1).
    const Expected expected[] = {
        { "reverb", "Reverb", "50.0000000", 0.5f },
        { "lofi", "Lo-Fi", "0.0000000", 0.0f },
        { "input", "Input", "0.0000000", 0.5f },
        { "predelay", "PreDelay", "20.0000000", 19.0f / 199.0f },
        { "length", "Length", "100.0000000", 1.0f },
        { "width", "Width", "100.0000000", 1.0f },
        { "preamp", "Preamp", "0.0000000", 0.0f },
        { "noise", "Noise", "0.0000000", 0.0f },
        { "flutter", "Flutter", "0.0000000", 0.0f },
        { "space", "Space", "Shallow Cave", 0.0f },
        { "output", "Output", "0.0000000", 0.5f },
    };

    const auto& params = instance->getParameters();
    // Stops the test on a wrong count, because the fixed indices up to 11 below rely on it.
    ASSERT_EQ (params.size(), 12);

    for (int i = 0; i < 11; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        auto* p = params[i];
        // The lookup goes by hashed ID and the index by host order, so the same pointer from both
        // proves the two at once. An ID the host does not know gives nullptr and fails here too.
        EXPECT_EQ (p, HostFixture::parameter (*instance, e.id)) << "host order or ID hash differs";
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_NEAR (p->getDefaultValue(), e.defaultNormalised, 1.0e-6f);
        // A fresh instance must also start at its defaults, not only report them.
        EXPECT_NEAR (p->getValue(), e.defaultNormalised, 1.0e-6f);
        EXPECT_EQ (p->getText (p->getValue(), 100), e.defaultText);
        EXPECT_TRUE (p->isAutomatable());
    }

    auto* space = params[9];
    EXPECT_EQ (space->getNumSteps(), 30);
    EXPECT_EQ (space->getText (1.0f, 100), "Matchbox Chamber");
    // Thirty choices leave 29 equal steps, so choice k, counted from 0, sits at k / 29. "Shallow
    // Cave" is 0, "Glass Vase" is 26 / 29, about 0.897, and the last choice is 1.
    EXPECT_NEAR (space->getValueForText ("Glass Vase"), 26.0f / 29.0f, 1.0e-6f);

    EXPECT_EQ (params[11]->getName (100), "Bypass");
    // The host must recognise this parameter as the bypass, not merely see one with that name.
    EXPECT_EQ (instance->getBypassParameter(), params[11]);
}

TEST (HostView, BusLayoutsAcceptedAndRefused)
{
    auto instance = HostFixture::instantiate();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; const char* what; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true, "stereo in, stereo out" },
        { Set::mono(), Set::stereo(), true, "mono in, stereo out" },
        { Set::stereo(), Set::mono(), false, "stereo in, mono out" },
        { Set::create5point1(), Set::stereo(), false, "5.1 in" },
        { Set::stereo(), Set::create5point1(), false, "5.1 out" },
    };

    for (const auto& c : cases)
    {
        // Each case has exactly one input and one output bus. The layout is only asked about,
        // never applied, so the cases do not affect each other.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (HostView, AnswersAboutMidiTailLatencyProgramsAndEditor)
{
    auto instance = HostFixture::instantiate();
    ASSERT_NE (instance, nullptr);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getLatencySamples(), 0);

    // Long enough for the longest space (8.8 s) after the longest pre-delay: hosts stop processing
    // after the tail.
    EXPECT_GT (instance->getTailLengthSeconds(), 9.0);
    // The upper bound catches an endless or overlong tail, which would keep a host processing
    // silence.
    EXPECT_LT (instance->getTailLengthSeconds(), 10.0);

    // One program is published as a program list, not as a program-change parameter, so JUCE's
    // hosting lists none (Factory.TheOneProgramOfTheProgramListHasAName reads the list itself).
    EXPECT_LE (instance->getNumPrograms(), 1);
}

TEST (HostView, CreatesAndUnloadsRepeatedly)
{
    // Several rounds in one process show up anything a destroyed instance leaves behind that
    // breaks the next one.
    for (int i = 0; i < 3; ++i)
    {
        auto instance = HostFixture::instantiate (44100.0, 256);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (44100.0, 256);

        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::MidiBuffer midi;
        // One block is played so that teardown follows real processing, not just construction.
        instance->processBlock (block, midi);

        // Processing is ended before the instance is destroyed, the order a host keeps.
        instance->releaseResources();
        instance.reset();
    }
}
