#include "ConvolverTestSupport.h"
#include "PartitionedConvolver.h"
#include "RealtimeHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace tarnhollow;
using namespace tarnhollow::testing;
using convolution::PartitionedConvolver;

namespace
{
Channels noise (int numChannels, int length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    Channels result ((size_t)numChannels, std::vector<float> ((size_t)length));
    for (auto& c : result)
        for (auto& x : c)
            x = value (random);
    return result;
}

Channels impulse (int numChannels, int length)
{
    Channels result ((size_t)numChannels, std::vector<float> ((size_t)length, 0.0f));
    for (auto& c : result)
        c[0] = 1.0f;
    return result;
}

bool load (PartitionedConvolver& engine, const Channels& response)
{
    std::vector<const float*> pointers;
    for (const auto& c : response)
        pointers.push_back (c.data());
    return engine.load (pointers.data(), (int)pointers.size(), (int)response.front().size());
}

double largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t count)
{
    double worst = 0.0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max (worst, std::abs ((double)a[i] - (double)b[i]));
    return worst;
}
} // namespace

//==================================================================================================
// An impulse at sample 0 must bring the response back from sample 0: no latency at any block size,
// each input channel through its own response channel, a mono response on both.
struct LatencyCase
{
    const char* name;
    int responseChannels;
    int responseLength;
    int block;
};

class ZeroLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (ZeroLatency, AnImpulseGivesTheResponseFromSampleZero)
{
    const auto& param = GetParam();
    const auto response = noise (param.responseChannels, param.responseLength, 5u);
    const int run = param.responseLength + 3000;

    PartitionedConvolver engine;
    engine.prepare (param.block, 2);
    ASSERT_TRUE (load (engine, response));
    EXPECT_EQ (engine.getLatency(), 0);

    const auto output = runInBlocks (engine, impulse (2, run), {param.block});

    for (int c = 0; c < 2; ++c)
    {
        const auto& taps = response[(size_t)std::min (c, param.responseChannels - 1)];
        auto expected = taps;
        expected.resize ((size_t)run, 0.0f);
        EXPECT_LE (largestDifference (output[(size_t)c], expected, (size_t)run), 1e-6) << "channel " << c;
        // A step that a call brings whole goes through the transforms: the first tap to rounding.
        EXPECT_NEAR (output[(size_t)c][0], taps[0], 1e-6 * std::abs (taps[0]))
            << "channel " << c << ": the first sample comes out at once";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ZeroLatency,
                          ::testing::Values (LatencyCase{"mono_block_1", 1, 5000, 1},
                                             LatencyCase{"mono_block_64", 1, 40000, 64},
                                             LatencyCase{"stereo_block_64", 2, 40000, 64},
                                             LatencyCase{"stereo_block_1000", 2, 40000, 1000},
                                             LatencyCase{"stereo_block_8192", 2, 70000, 8192},
                                             // Shorter than the block, and shorter than the direct head.
                                             LatencyCase{"shorter_than_block", 2, 300, 512},
                                             LatencyCase{"shorter_than_head", 1, 5, 64},
                                             LatencyCase{"single_tap", 2, 1, 64}),
                          [] (const ::testing::TestParamInfo<LatencyCase>& latencyCase)
                          { return std::string (latencyCase.param.name); });

//==================================================================================================
TEST (Reset, LeavesTheEngineAsIfNewWhereverItStopped)
{
    const auto response = noise (2, 60000, 11u);
    const auto before = noise (2, 45321, 12u); // stops in the middle of every level's period
    const auto after = noise (2, 70000, 13u);

    PartitionedConvolver fresh, used;
    for (auto* engine : {&fresh, &used})
    {
        engine->prepare (64, 2);
        ASSERT_TRUE (load (*engine, response));
    }

    runInBlocks (used, before, {64, 37, 512});
    used.reset();

    const auto expected = runInBlocks (fresh, after, {100});
    const auto actual = runInBlocks (used, after, {100});
    EXPECT_EQ (actual, expected);
}

TEST (Reset, SilencesTheTailAtOnce)
{
    PartitionedConvolver engine;
    engine.prepare (128, 2);
    ASSERT_TRUE (load (engine, noise (2, 100000, 21u)));

    runInBlocks (engine, noise (2, 30000, 22u), {128});
    engine.reset();

    const auto output = runInBlocks (engine, Channels (2, std::vector<float> (120000, 0.0f)), {128});
    for (const auto& c : output)
        EXPECT_TRUE (std::all_of (c.begin(), c.end(), [] (float x)
                                  { return x == 0.0f; }));
}

//==================================================================================================
// process() and reset() on the audio thread: no heap, no lock, whatever the block sizes, for
// partitionings with and without four-step levels.
TEST (RealTime, ProcessAndResetNeitherAllocateNorLock)
{
    struct Engine
    {
        int responseLength, preparedFor;
    };

    const auto input = noise (2, 8192, 32u);
    std::vector<float> left (8192), right (8192);
    float* out[2] = {left.data(), right.data()};
    const float* in[2] = {input[0].data(), input[1].data()};
    const int sizes[] = {1, 64, 8192, 3, 256, 4096, 100, 8192, 8192, 8192, 17};

    for (const auto& [length, preparedFor] : {Engine{421596, 64}, Engine{300000, 256}, Engine{2313, 64},
                                              Engine{50000, 1}, Engine{200000, 8192}})
    {
        PartitionedConvolver engine;
        engine.prepare (preparedFor, 2);
        ASSERT_TRUE (load (engine, noise (2, length, 31u)));

        std::uint64_t allocations = 0, frees = 0, locks = 0;
        {
            RealtimeWatch watch;
            for (int pass = 0; pass < 12; ++pass)
            {
                for (int n : sizes)
                    engine.process (in, out, 2, n);
                if (pass == 6)
                    engine.reset();
            }
            allocations = watch.allocations();
            frees = watch.frees();
            locks = watch.locks();
        }

        EXPECT_EQ (allocations, 0u) << length << " taps prepared for " << preparedFor;
        EXPECT_EQ (frees, 0u) << length << " taps prepared for " << preparedFor;
        EXPECT_EQ (locks, 0u) << length << " taps prepared for " << preparedFor;
    }
}

TEST (RealTime, TheWatchSeesAllocationsAndLocks)
{
    RealtimeWatch watch;
    auto* p = new std::vector<float> (100);
    delete p;
    std::mutex m;
    m.lock();
    m.unlock();
    EXPECT_GE (watch.allocations(), 1u);
    EXPECT_GE (watch.frees(), 1u);
    EXPECT_GE (watch.locks(), 1u);
}

//==================================================================================================
TEST (Channels, ExtraOutputsCopyChannelZeroAndMissingInputsAreSilent)
{
    const auto response = noise (2, 3000, 41u);
    const auto input = noise (3, 5000, 42u);

    PartitionedConvolver stereo, mono;
    stereo.prepare (64, 2);
    mono.prepare (64, 1);
    ASSERT_TRUE (load (stereo, response));
    ASSERT_TRUE (load (mono, response));

    // Three channels into a stereo engine: the third is channel 0's output (as JUCE's engine does).
    const auto three = runInBlocks (stereo, input, {64});
    EXPECT_EQ (three[2], three[0]);

    // One channel into a stereo engine is channel 0 of a mono engine.
    const auto one = runInBlocks (mono, Channels{input[0]}, {64});
    stereo.reset();
    const auto oneOfTwo = runInBlocks (stereo, Channels{input[0]}, {64});
    EXPECT_EQ (oneOfTwo[0], one[0]);
}

TEST (Loading, UnusableResponsesAreRefusedAndGiveSilence)
{
    PartitionedConvolver engine;
    engine.prepare (64, 2);

    std::vector<float> taps (100, 0.5f);
    const float* one[1] = {taps.data()};
    const float* three[3] = {taps.data(), taps.data(), taps.data()};
    const float* missing[2] = {taps.data(), nullptr};

    EXPECT_FALSE (engine.load (one, 1, 0));
    EXPECT_FALSE (engine.load (three, 3, 100));
    EXPECT_FALSE (engine.load (missing, 2, 100));
    EXPECT_FALSE (engine.load (nullptr, 1, 100));

    const auto output = runInBlocks (engine, noise (2, 1000, 51u), {64});
    for (const auto& c : output)
        EXPECT_TRUE (std::all_of (c.begin(), c.end(), [] (float x)
                                  { return x == 0.0f; }));

    EXPECT_TRUE (engine.load (one, 1, 100));
}

TEST (Loading, APartitioningThatBreaksTheTimingIsRefused)
{
    std::vector<float> taps (20000, 0.25f);
    const float* one[1] = {taps.data()};

    PartitionedConvolver engine;
    engine.prepare (64, 1);

    // A 4096-tap level starting 1984 taps in would need its window before the block that fills it.
    convolution::Partitioning early;
    early.headLength = 64;
    early.levels = {{64, 14, 64, false}, {512, 2, 960, false}, {4096, 5, 1984, true}};
    EXPECT_FALSE (engine.load (one, 1, 20000, early));

    // Too short for the response.
    early.levels.back().offset = 1984;
    early.levels.pop_back();
    EXPECT_FALSE (engine.load (one, 1, 20000, early));

    EXPECT_TRUE (engine.load (one, 1, 20000, convolution::makePartitioning (20000, 64, {64, 512, 4096})));
}
