// What hosts and the plug-ins before this one do to it: non-finite samples in every setting of
// the chain, gains at their tops, and "space" automated faster than the editor can show it.
#include "TestHelpers.h"
#include "Parameters.h"
#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <limits>

namespace
{
constexpr float plus24dB = 15.848932f;

juce::AudioBuffer<float> noise (int frames, juce::Random& random, float level = 0.5f)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

/** The first sample that is not finite, or subnormal, or at or above +24 dBFS; empty if none. */
juce::String firstBadSample (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (ch, i), a = std::abs (v);
            if (! std::isfinite (v) || a >= plus24dB || (a > 0.0f && a < FLT_MIN))
                return "channel " + juce::String (ch) + ", sample " + juce::String (i) + ": " + juce::String (v);
        }
    return {};
}
} // namespace

TEST (HostAbuse, NonFiniteInputLeavesEveryStageSettingOfEverySpaceFiniteAndStillReverberating)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    struct Stage { const char* name; float lofi, flutter, preamp; };
    const Stage stages[] = { { "lo-fi off", 0.0f, 0.0f, 0.0f },
                             { "lo-fi on", 100.0f, 0.0f, 0.0f },
                             { "lo-fi half, flutter on, preamp", 50.0f, 100.0f, 12.0f } };

    for (int space = 0; space < SpaceCatalogue::numSpaces; ++space)
    {
        SCOPED_TRACE ("space " + std::to_string (space));
        TarnhollowAudioProcessor p;
        setRaw (p, "space", (float) space);
        setRaw (p, "reverb", 100.0f);
        prepare (p, rate, block);
        ASSERT_TRUE (settleEngine (p, block));

        juce::Random random (space);

        for (const auto& stage : stages)
        {
            SCOPED_TRACE (stage.name);
            setRaw (p, "lofi", stage.lofi);
            setRaw (p, "flutter", stage.flutter);
            setRaw (p, "preamp", stage.preamp);

            // One bad sample of each kind in a block of noise, then a whole block of NaN.
            auto poisoned = noise (block, random);
            poisoned.setSample (0, 0, nan);
            poisoned.setSample (1, block / 2, inf);
            poisoned.setSample (0, block - 1, -inf);
            process (p, poisoned);
            ASSERT_EQ (firstBadSample (poisoned), "");

            juce::AudioBuffer<float> allNaN (2, block);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (allNaN.getWritePointer (ch), nan, block);
            process (p, allNaN);
            ASSERT_EQ (firstBadSample (allNaN), "");

            // What follows: a quarter second of noise, then silence, in which the tail must ring.
            double during = 0.0, tail = 0.0;
            for (int b = 0; b < 60; ++b)
            {
                auto next = b < 47 ? noise (block, random) : juce::AudioBuffer<float> (2, block);
                if (b >= 47)
                    next.clear();
                process (p, next);
                ASSERT_EQ (firstBadSample (next), "") << "block " << b << " after the bad ones";
                (b < 47 ? during : tail) += next.getRMSLevel (0, 0, block) + next.getRMSLevel (1, 0, block);
            }

            EXPECT_GT (during, 1.0e-3) << "silent after the bad blocks";
            EXPECT_GT (tail, 1.0e-6) << "no tail after the bad blocks";
        }
    }
}

TEST (HostAbuse, NothingAtOrAboveFullScalePlus24dBLeavesThePlugIn)
{
    // Input and output at +24 dB with a full-scale input: tens of dB too hot on the dry path
    // alone, and the wet path with its normalised responses can add more.
    struct Case { const char* name; float reverb, preamp; bool dc, reachesTheLimit; };
    for (const auto c : { Case { "dry noise", 0.0f, 0.0f, false, true }, Case { "dry DC", 0.0f, 0.0f, true, true },
                          Case { "wet noise", 100.0f, 0.0f, false, false },
                          Case { "wet DC through the preamp", 100.0f, 24.0f, true, false },
                          Case { "half wet noise", 50.0f, 6.0f, false, true } })
    {
        SCOPED_TRACE (c.name);
        TarnhollowAudioProcessor p;
        setRaw (p, "input", 24.0f);
        setRaw (p, "output", 24.0f);
        setRaw (p, "reverb", c.reverb);
        setRaw (p, "preamp", c.preamp);
        prepare (p, 48000.0, 512);
        ASSERT_TRUE (settleEngine (p, 512));

        juce::Random random (11);
        float loudest = 0.0f;

        for (int b = 0; b < 100; ++b)
        {
            auto block = noise (512, random, 1.0f);
            if (c.dc)
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (block.getWritePointer (ch), -1.0f, 512);

            process (p, block);
            ASSERT_EQ (firstBadSample (block), "") << "block " << b;
            loudest = std::max (loudest, block.getMagnitude (0, 512));
        }

        // The limit sits just under +24 dBFS, not lower.
        if (c.reachesTheLimit)
        {
            EXPECT_GT (juce::Decibels::gainToDecibels (loudest), 23.9f);
        }
    }
}

TEST (HostAbuse, SpaceAutomatedFasterThanAPhotoDecodesLeavesTheMessageLoopFreeToTurn)
{
    // A host's audio thread moving "space" every millisecond while the editor is open. Each change
    // used to post a photo update, and one update decoding a photo outlasts many changes, so the
    // message loop's drain of its queue never finished while the automation went on: the host's
    // window froze, and a host attaching a window waited on the plug-in's message thread for ever.
    TarnhollowAudioProcessor p;
    prepare (p, 48000.0, 256);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> stop { false }, ranOut { false };
    std::atomic<int> changes { 0 };

    std::thread host ([&]
    {
        juce::Random random (4);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! stop)
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ranOut = true;
                break;
            }

            setRaw (p, "space", (float) random.nextInt (SpaceCatalogue::numSpaces));
            ++changes;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    ASSERT_TRUE (waitFor ([&] { return changes.load() > 20; }));

    // Twenty turns of the loop, each handling what is pending; none may wait for the automation
    // to end.
    for (int turn = 0; turn < 20; ++turn)
        tarnhollow::dispatchNextMessage();

    const bool heldUntilTheEnd = ranOut.load();
    stop = true;
    host.join();
    EXPECT_FALSE (heldUntilTheEnd) << "the message loop was held for all " << changes.load() << " changes";

    editor.reset();
}

TEST (HostAbuse, AHostsAudioThreadAutomatingSpaceNeverWaitsForAMessageThreadLoad)
{
    // JUCE holds a parameter's listener lock while it calls the parameter's listeners, and a host's
    // audio thread changing the parameter takes that lock too. A change of space on the message
    // thread builds the new engine before it returns; built inside a listener, it kept the host's
    // audio thread waiting for the whole load (a dropout of 100 ms and more).
    TarnhollowAudioProcessor p;
    TarnhollowProcessorProbe probe { p };
    prepare (p, 48000.0, 512);
    auto* space = p.parameters.getParameter ("space");

    // Every listener, whatever its place in the list, finds the new engine already in place.
    struct Watch final : juce::AudioProcessorParameter::Listener
    {
        explicit Watch (TarnhollowProcessorProbe& pr) : probe (pr) {}
        void parameterValueChanged (int, float) override
        {
            if (probe.current() == before)
                calledBeforeTheSwitch = true;
        }
        void parameterGestureChanged (int, bool) override {}

        TarnhollowProcessorProbe& probe;
        const TarnhollowAudioProcessor::Engine* before = nullptr;
        bool calledBeforeTheSwitch = false;
    } watch { probe };

    space->addListener (&watch);
    for (const int index : { 2, 5, 2 })
    {
        watch.before = probe.current();
        setRaw (p, "space", (float) index);
        ASSERT_NE (probe.current(), watch.before);
    }
    space->removeListener (&watch);
    EXPECT_FALSE (watch.calledBeforeTheSwitch) << "the engine was built with the listener lock held";

    // The host's audio thread automates short spaces every millisecond while the message thread
    // switches between two long ones: its changes go on while each load runs.
    std::atomic<bool> stop { false }, loading { false };
    std::atomic<int> changesDuringLoads { 0 };
    std::thread audio ([&]
    {
        const int shortSpaces[] = { 14, 16, 17, 18, 20, 27, 29 };
        juce::Random random (6);
        while (! stop)
        {
            const bool duringLoad = loading.load();
            space->setValueNotifyingHost (space->convertTo0to1 ((float) shortSpaces[random.nextInt (7)]));
            if (duringLoad && loading.load())
                ++changesDuringLoads;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Loads take milliseconds: as many as fill 400 ms. The audio thread changes the space about
    // once a millisecond; had it waited for each load it would manage one change per load.
    double loadingMs = 0.0;
    for (int k = 0; loadingMs < 400.0 && k < 1000; ++k)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        loading = true;
        setRaw (p, "space", k % 2 == 0 ? 2.0f : 5.0f);
        loading = false;
        loadingMs += juce::Time::getMillisecondCounterHiRes() - start;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    stop = true;
    audio.join();
    EXPECT_GT (changesDuringLoads.load(), (int) (0.3 * loadingMs))
        << "the audio thread's changes waited for the loads (" << loadingMs << " ms of loading)";
}
