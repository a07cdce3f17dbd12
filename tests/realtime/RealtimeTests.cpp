// The audio thread in steady state allocates nothing, frees nothing and waits on nothing.
#include "RealtimeGuard.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct Setting
{
    int space;
    double rate;
    int block;
};

std::string describe (const Setting& s)
{
    return TarnhollowAudioProcessor::spaceNames[s.space].toStdString() + " at " + std::to_string ((int) s.rate)
           + " Hz, block " + std::to_string (s.block);
}

void expectSteadyStateIsRealtimeSafe (const Setting& s, bool lofiAndFlutter)
{
    SCOPED_TRACE (describe (s));
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    setRaw (*p, "space", (float) s.space);
    setRaw (*p, "noise", 20.0f);

    if (lofiAndFlutter)
    {
        setRaw (*p, "lofi", 70.0f);
        setRaw (*p, "flutter", 50.0f);
        setRaw (*p, "preamp", 9.0f);
    }

    prepare (*p, s.rate, s.block);
    ASSERT_TRUE (settleEngine (*p, s.block));

    juce::AudioBuffer<float> block (2, s.block);
    juce::MidiBuffer midi;
    juce::Random random (s.space * 131 + s.block);
    const int blocks = juce::jlimit (16, 256, (int) (0.25 * s.rate) / s.block);

    resetRealtimeViolations();
    {
        const ScopedRealtime audioThread;

        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < s.block; ++i)
                    block.setSample (ch, i, 0.3f * (random.nextFloat() - 0.5f));

            p->processBlock (block, midi);
        }
    }

    EXPECT_EQ (realtimeViolations(), 0) << "first: " << firstRealtimeViolation();
}
} // namespace

TEST (Realtime, ShortestMiddleAndLongestSpacesAtEveryRateAndBlockSize)
{
    for (int space : { 27, 21, 2 }) // 2313, 188953 and 421596 frames
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int block : { 1, 64, 512, 4096 })
                expectSteadyStateIsRealtimeSafe ({ space, rate, block }, block == 64);
}

TEST (Realtime, EverySpaceAt48kHzWith512SampleBlocks)
{
    for (int space = 0; space < 30; ++space)
        expectSteadyStateIsRealtimeSafe ({ space, 48000.0, 512 }, space % 2 == 0);
}

TEST (Realtime, TheGuardCatchesAnAllocation)
{
    resetRealtimeViolations();
    {
        const ScopedRealtime audioThread;
        // Through a volatile pointer, so the compiler cannot elide the pair.
        void* (*volatile allocate) (size_t) = std::malloc;
        std::free (allocate (64));
    }
    EXPECT_GE (realtimeViolations(), 1);
    resetRealtimeViolations();
}
