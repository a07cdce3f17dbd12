#include "ConvolverTestSupport.h"

#include <algorithm>
#include <random>

namespace tarnhollow::testing
{

SparseSignal::SparseSignal (int numChannels, int lengthToUse, int spacing, unsigned seed)
    : length (lengthToUse)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> gap (1, 2 * spacing - 1);
    std::uniform_real_distribution<double> height (-1.0, 1.0);

    channels.resize ((size_t)numChannels);
    for (auto& impulses : channels)
        for (int at = gap (random) - 1; at < length; at += gap (random))
            impulses.push_back ({at, (double)(float)height (random)});
}

Channels SparseSignal::render() const
{
    Channels result (channels.size(), std::vector<float> ((size_t)length, 0.0f));
    for (size_t c = 0; c < channels.size(); ++c)
        for (const auto& impulse : channels[c])
            result[c][(size_t)impulse.at] = (float)impulse.height;
    return result;
}

std::vector<double> SparseSignal::convolved (int c, const std::vector<float>& response, int begin, int end) const
{
    std::vector<double> y ((size_t)(end - begin), 0.0);
    const int taps = (int)response.size();

    for (const auto& impulse : channels[(size_t)c])
    {
        if (impulse.at >= end || impulse.at + taps <= begin)
            continue;

        const int from = std::max (begin, impulse.at), to = std::min (end, impulse.at + taps);
        for (int n = from; n < to; ++n)
            y[(size_t)(n - begin)] += impulse.height * (double)response[(size_t)(n - impulse.at)];
    }

    return y;
}

Channels runInBlocks (convolution::PartitionedConvolver& engine, const Channels& input, const std::vector<int>& blocks)
{
    Channels output (input.size(), std::vector<float> (input.front().size()));
    const int total = (int)input.front().size();
    std::vector<const float*> in (input.size());
    std::vector<float*> out (input.size());

    size_t next = 0;
    for (int done = 0; done < total;)
    {
        const int n = std::min (blocks[next++ % blocks.size()], total - done);
        for (size_t c = 0; c < input.size(); ++c)
        {
            in[c] = input[c].data() + done;
            out[c] = output[c].data() + done;
        }
        engine.process (in.data(), out.data(), (int)input.size(), n);
        done += n;
    }

    return output;
}

std::vector<std::pair<int, int>> windowsToCompare (const convolution::Partitioning& partitioning, int runLength)
{
    constexpr int around = 192;
    std::vector<std::pair<int, int>> windows{{0, 3 * partitioning.headLength + 2 * around}};

    for (const auto& level : partitioning.levels)
        for (int edge : {level.offset, level.offset + level.size})
            windows.push_back ({edge - around, edge + around});

    windows.push_back ({runLength - 2 * around, runLength});

    for (auto& w : windows)
        w = {std::clamp (w.first, 0, runLength), std::clamp (w.second, 0, runLength)};

    std::sort (windows.begin(), windows.end());

    std::vector<std::pair<int, int>> merged;
    for (const auto& w : windows)
    {
        if (w.first >= w.second)
            continue;
        if (!merged.empty() && w.first <= merged.back().second)
            merged.back().second = std::max (merged.back().second, w.second);
        else
            merged.push_back (w);
    }

    return merged;
}

} // namespace tarnhollow::testing
