#include "Partitioning.h"

#include <gtest/gtest.h>

using namespace tarnhollow::convolution;

namespace
{
struct Case
{
    int length;
    int block;
};
} // namespace

class ChosenPartitioning : public ::testing::TestWithParam<Case>
{
};

// Whatever the cost model prefers, the engine's timing rules must hold: levels follow each other
// without gaps, each starts late enough for its work to be spread over its period, the response
// is covered, and the head is no longer than the block (or the smallest head).
TEST_P (ChosenPartitioning, KeepsTheTimingRulesAndCoversTheResponse)
{
    const auto [length, block] = GetParam();
    const auto p = choosePartitioning (length, block);

    ASSERT_GT (p.headLength, 0);
    EXPECT_LE (p.headLength, std::max (16, block));
    EXPECT_GE (p.coveredLength(), length);

    int offset = p.headLength;
    for (const auto& level : p.levels)
    {
        EXPECT_EQ (level.offset, offset);
        EXPECT_GE (level.offset, 2 * level.size - p.headLength);
        EXPECT_EQ (level.size % p.headLength, 0);
        EXPECT_GE (level.count, 1);
        offset += level.count * level.size;
    }

    // No level starts beyond the response: it would cost work and convolve nothing.
    if (!p.levels.empty())
    {
        EXPECT_LT (p.levels.back().offset, length);
    }
}

INSTANTIATE_TEST_SUITE_P (Lengths, ChosenPartitioning,
                          ::testing::Values (Case{1, 64}, Case{64, 64}, Case{65, 64}, Case{2313, 64},
                                             Case{2313, 1024}, Case{188953, 64}, Case{188953, 1},
                                             Case{421596, 64}, Case{421596, 512}, Case{421596, 8192},
                                             Case{2000000, 256}));

TEST (ChosenPartitioning, ShortResponsesCostLessThanLongOnes)
{
    // The cost follows the length: a 0.05 s space must not pay for the structure of an 8 s one.
    const double shortest = choosePartitioning (2313, 512).costPerSample;
    const double middle = choosePartitioning (188953, 512).costPerSample;
    const double longest = choosePartitioning (421596, 512).costPerSample;
    EXPECT_LT (shortest, middle);
    EXPECT_LT (middle, longest);
}

TEST (MakePartitioning, CountsAreTheSmallestTheTimingAllows)
{
    // 64-tap head; 64-tap level from 64: a 512-tap level may start at 2 * 512 - 64 = 960, so the
    // first level takes (960 - 64) / 64 = 14 partitions.
    const auto p = makePartitioning (10000, 64, {64, 512});
    ASSERT_EQ (p.levels.size(), 2u);
    EXPECT_EQ (p.levels[0].count, 14);
    EXPECT_EQ (p.levels[1].offset, 960);
    EXPECT_EQ (p.levels[1].count, (10000 - 960 + 511) / 512);

    // Sizes that leave nothing for the last level are no partitioning at all.
    EXPECT_TRUE (makePartitioning (900, 64, {64, 512}).levels.empty());
}
