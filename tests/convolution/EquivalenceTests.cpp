#include "ConvolverTestSupport.h"
#include "PartitionedConvolver.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tarnhollow;
using namespace tarnhollow::testing;

namespace
{
struct BlockPattern
{
    const char* name;
    int preparedFor;
    std::vector<int> blocks;
};

const std::vector<BlockPattern>& blockPatterns()
{
    static const std::vector<BlockPattern> patterns{
        {"block 1", 1, {1}},
        {"block 64", 64, {64}},
        {"block 512", 512, {512}},
        {"block 4096", 4096, {4096}},
        // Every remainder against the engine's steps, the largest block and single samples.
        {"changing blocks", 512, {1, 64, 511, 8192, 3, 4096, 128, 17, 1000, 2, 300, 7000, 255}},
    };
    return patterns;
}

// Far enough for every level's first partitions on the longest spaces (the largest level of the
// longest starts about 130000 taps in), short enough to keep the suite quick.
constexpr int longestRun = 150000;

struct Comparison
{
    double worstError = 0.0;
    double peak = 0.0;
    int worstAt = -1;
};

Comparison compare (const Channels& output, const SparseSignal& signal, const Channels& response,
                    const std::vector<std::pair<int, int>>& windows)
{
    Comparison result;
    for (const auto& [begin, end] : windows)
    {
        for (int c = 0; c < (int)output.size(); ++c)
        {
            const auto& taps = response[(size_t)std::min (c, (int)response.size() - 1)];
            const auto exact = signal.convolved (c, taps, begin, end);

            for (int n = begin; n < end; ++n)
            {
                const double want = exact[(size_t)(n - begin)];
                const double error = std::abs ((double)output[(size_t)c][(size_t)n] - want);
                result.peak = std::max (result.peak, std::abs (want));
                if (error > result.worstError)
                {
                    result.worstError = error;
                    result.worstAt = n;
                }
            }
        }
    }
    return result;
}

Channels loadAndRun (convolution::PartitionedConvolver& engine, const Channels& response, const Channels& input,
                     const BlockPattern& pattern)
{
    engine.prepare (pattern.preparedFor, (int)input.size());
    std::vector<const float*> taps;
    for (const auto& c : response)
        taps.push_back (c.data());

    if (!engine.load (taps.data(), (int)taps.size(), (int)response.front().size()))
        return {};

    return runInBlocks (engine, input, pattern.blocks);
}
} // namespace

class EverySpace : public ::testing::TestWithParam<std::string>
{
};

TEST_P (EverySpace, MatchesTheExactConvolutionAtEveryBlockPattern)
{
    const auto response = engineResponse (GetParam());
    const int run = std::min ((int)response.front().size(), longestRun) + 1024;
    const SparseSignal signal (2, run, 37, 1234u);
    const auto input = signal.render();

    for (const auto& pattern : blockPatterns())
    {
        SCOPED_TRACE (pattern.name);
        convolution::PartitionedConvolver engine;
        const auto output = loadAndRun (engine, response, input, pattern);
        ASSERT_FALSE (output.empty());

        const auto result = compare (output, signal, response, windowsToCompare (engine.getPartitioning(), run));
        EXPECT_GT (result.peak, 0.0);
        EXPECT_LE (result.worstError, 1e-6 * result.peak) << "worst at sample " << result.worstAt;
    }
}

INSTANTIATE_TEST_SUITE_P (Spaces, EverySpace, ::testing::ValuesIn (impulseNames()),
                          [] (const ::testing::TestParamInfo<std::string>& space)
                          { return space.param; });

TEST (EverySpaceList, HoldsTheThirtySpaces)
{
    EXPECT_EQ (impulseNames().size(), 30u);
}

// The default suite stops at longestRun; the longest space once more, through its last
// partitions and past its end, with changing blocks.
TEST (LongestSpace, MatchesTheExactConvolutionThroughItsLastPartitions)
{
    const auto response = engineResponse ("Abandoned_Shipyard");
    const int length = (int)response.front().size();
    const int run = length + 2048;
    const SparseSignal signal (2, run, 301, 99u);
    const auto input = signal.render();

    convolution::PartitionedConvolver engine;
    const auto output = loadAndRun (engine, response, input, blockPatterns().back());
    ASSERT_FALSE (output.empty());

    auto windows = windowsToCompare (engine.getPartitioning(), run);
    windows.push_back ({length - 1024, length + 1024});

    const auto result = compare (output, signal, response, windows);
    EXPECT_LE (result.worstError, 1e-6 * result.peak) << "worst at sample " << result.worstAt;
}
