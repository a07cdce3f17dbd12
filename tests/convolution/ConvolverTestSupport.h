#pragma once

#include "PartitionedConvolver.h"

#include <functional>
#include <utility>
#include <vector>

namespace tarnhollow::testing
{

using Channels = std::vector<std::vector<float>>;

/** Random impulses of random height, about one every `spacing` samples on each channel: a
    signal whose exact convolution is cheap to compute in double precision anywhere in a long run,
    while every block the engine sees still carries signal. */
struct SparseSignal
{
    struct Impulse
    {
        int at;
        double height;
    };

    std::vector<std::vector<Impulse>> channels;
    int length = 0;

    SparseSignal (int numChannels, int length, int spacing, unsigned seed);

    Channels render() const;

    /** The exact convolution of channel c with `response` over [begin, end), in double. */
    std::vector<double> convolved (int c, const std::vector<float>& response, int begin, int end) const;
};

/** Calls the engine with successive block sizes from `blocks` (cycled) until `input` is used up. */
Channels runInBlocks (convolution::PartitionedConvolver& engine, const Channels& input, const std::vector<int>& blocks);

/** Windows of output worth comparing for an engine's partitioning: the start, each level's first
    tap and first partition boundary, and the end of the run. Sorted, merged, within [0, runLength). */
std::vector<std::pair<int, int>> windowsToCompare (const convolution::Partitioning& partitioning, int runLength);

} // namespace tarnhollow::testing
