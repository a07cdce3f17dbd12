// The audio thread, the request service and message-thread space changes hammering each other. Built
// and run under ThreadSanitizer by scripts/sanitizers.sh; a plain build runs it as a stress test.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
double secondsToRun()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TARNHOLLOW_STRESS_SECONDS", "4");
    return juce::jlimit (0.5, 600.0, fromEnvironment.getDoubleValue());
}
} // namespace

TEST (HandOverStress, AudioServiceAndMessageThreadChangesNeverRaceOrLoseTheEngine)
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    TarnhollowProcessorProbe probe { *p };
    setRaw (*p, "space", 16.0f);
    prepare (*p, 48000.0, 256);
    ASSERT_NE (probe.current(), nullptr);

    // Short spaces keep each load quick, so many hand-overs happen in the time.
    const int spaces[] = { 14, 16, 17, 18, 20, 27, 29, 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, automations { 0 }, badBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));

            const int b = blocks.fetch_add (1);
            if (b % 7 == 0)
            {
                setRaw (*p, "space", (float) spaces[random.nextInt (8)]);
                automations.fetch_add (1);
            }
            if (b % 11 == 0)
                setRaw (*p, "length", 40.0f + 60.0f * random.nextFloat());

            p->processBlock (block, midi);

            if (! std::isfinite (block.getMagnitude (0, 256)))
                badBlocks.fetch_add (1);

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // This thread is the message thread: it makes immediate changes like the selector, while the
    // processor's own service serves the audio thread's automation.
    juce::Random random (5);
    int immediateChanges = 0, looks = 0;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1000.0 * secondsToRun();

    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        ++looks;

        if (random.nextInt (5) == 0)
        {
            setRaw (*p, "space", (float) spaces[random.nextInt (8)]);
            ++immediateChanges;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    stop = true;
    audio.join();
    ASSERT_TRUE (waitForLoad (*p));

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_NE (probe.current(), nullptr) << "an engine must always be playing";
    processSilence (*p, 256, 4);
    EXPECT_NE (probe.current(), nullptr);
    EXPECT_FALSE (probe.pendingReady() && probe.pending() == nullptr);

    std::printf ("stress: %d blocks, %d automations, %d immediate changes in %d looks, %u background builds\n",
                 blocks.load(), automations.load(), immediateChanges, looks,
                 (unsigned) p->engineHandOver().backgroundBuilds());
    p.reset(); // destruction with whatever is left must be clean too
}
