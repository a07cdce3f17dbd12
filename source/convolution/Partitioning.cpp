#include "Partitioning.h"

#include "FftPlans.h"
#include "Kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnhollow::convolution
{

namespace
{
constexpr int smallestHead = 16;
constexpr int largestHead = 256;
constexpr int largestLevel = 65536;

int log2Of (int n) noexcept
{
    int l = 0;
    while ((1 << l) < n)
        ++l;
    return l;
}

double levelCost (const Partitioning::Level& level, int head, const CostModel& model) noexcept
{
    const auto n = (double)level.size;
    // A four-step spectrum pads each column's kept half to whole vectors: 2 * stride / length
    // bins a sample, 1.06 at the 128-sample columns most levels use.
    const double binsPerSample = level.split ? 1.0625 : (n + 1.0) / n;

    return model.transformPair (level.size, level.split) / n + (level.split ? model.perPointOfSplitLevel : model.perPointOfWholeLevel) + model.multiplyPerBin * (double)level.count * binsPerSample + model.perLevelStep / (double)head;
}
} // namespace

int Partitioning::coveredLength() const noexcept
{
    if (levels.empty())
        return headLength;

    const auto& last = levels.back();
    return last.offset + last.count * last.size;
}

bool runsSplit (int partitionSize, int headLength) noexcept
{
    // A whole transform pair at 16 heads costs about one mean step's work in this engine (head
    // 64: 27 k instructions a channel against 30 to 35 k a stereo step), so larger levels split.
    return 2 * partitionSize >= TransformPlans::splitThreshold && partitionSize > 16 * headLength;
}

double CostModel::transformPair (int partitionSize, bool split) const noexcept
{
    const int l = std::clamp (log2Of (partitionSize), 3, 16);
    return split ? splitTransformPair[l] : wholeTransformPair[l];
}

const CostModel& CostModel::measured() noexcept
{
    static const CostModel model = []
    {
        CostModel m;

        // The kernels' own figures differ by build; the baseline's were counted with the kernels
        // built alone for it (TARNHOLLOW_BASELINE_KERNELS), FFTW's transforms as they are.
        if (kernels::runsWideKernels())
        {
            m.directPerTap = 0.334;
            m.multiplyPerBin = 1.116;
            m.perPointOfWholeLevel = 4.9;
            m.perPointOfSplitLevel = 12.0;
        }
        else
        {
            m.directPerTap = 1.9;
            m.multiplyPerBin = 4.96;
            m.perPointOfWholeLevel = 15.1;
            m.perPointOfSplitLevel = 22.0;
        }

        m.perStep = 200.0;
        m.perLevelStep = 40.0;

        // Forward and backward, partitions of 8 to 65536 samples (transforms of 16 to 131072).
        const double whole[] = {802, 1704, 2815, 2914, 5072, 9632, 22859, 46311,
                                94012, 222690, 471578, 964454, 2138598, 4345479};
        const double split[] = {76905, 154757, 314178, 638477, 1123389, 2445085, 4843742};

        for (int i = 0; i < 14; ++i)
            m.wholeTransformPair[i + 3] = whole[i];
        for (int i = 0; i < 7; ++i)
            m.splitTransformPair[i + 10] = split[i];

        return m;
    }();

    return model;
}

Partitioning makePartitioning (int responseLength, int headLength, const std::vector<int>& sizes, const CostModel& model)
{
    Partitioning p;
    p.headLength = headLength;
    p.costPerSample = model.directPerTap * (double)std::min (headLength, responseLength) + model.perStep / (double)headLength;

    if (responseLength <= headLength)
        return p;

    int offset = headLength;

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        Partitioning::Level level;
        level.size = sizes[i];
        level.offset = offset;
        level.split = runsSplit (level.size, headLength);

        if (offset >= responseLength || offset < 2 * level.size - headLength)
        {
            p.levels.clear();
            p.costPerSample = std::numeric_limits<double>::infinity();
            return p;
        }

        if (i + 1 < sizes.size())
        {
            const int needed = 2 * sizes[i + 1] - headLength - offset;
            level.count = std::max (1, (needed + level.size - 1) / level.size);
        }
        else
        {
            level.count = (responseLength - offset + level.size - 1) / level.size;
        }

        offset += level.count * level.size;
        p.costPerSample += levelCost (level, headLength, model);
        p.levels.push_back (level);
    }

    if (offset < responseLength)
    {
        p.levels.clear();
        p.costPerSample = std::numeric_limits<double>::infinity();
        return p;
    }

    // Behind levels, a step that a call brings whole convolves the head through the first
    // level's transforms: one more partition to multiply instead of every tap directly.
    if (!p.levels.empty())
        p.costPerSample += model.multiplyPerBin * (double) (headLength + 1) / (double)headLength
                           - model.directPerTap * (double)headLength;

    return p;
}

Partitioning choosePartitioning (int responseLength, int blockSize, const CostModel& model)
{
    Partitioning best;
    best.costPerSample = std::numeric_limits<double>::infinity();

    // A head longer than the block would leave most callbacks idle and a few doing every level's
    // small transforms; shorter heads are tried as far as down to 16 taps.
    const int headLimit = std::clamp (blockSize, smallestHead, largestHead);

    for (int head = smallestHead; head <= headLimit; head *= 2)
    {
        if (responseLength <= head)
        {
            auto p = makePartitioning (responseLength, head, {}, model);
            if (p.costPerSample < best.costPerSample)
                best = p;
            continue;
        }

        std::vector<int> larger;
        for (int s = 2 * head; s <= largestLevel; s *= 2)
            larger.push_back (s);

        const auto subsets = 1u << larger.size();
        std::vector<int> sizes;

        for (unsigned mask = 0; mask < subsets; ++mask)
        {
            sizes.assign (1, head);
            for (size_t b = 0; b < larger.size(); ++b)
                if ((mask & (1u << b)) != 0)
                    sizes.push_back (larger[b]);

            auto p = makePartitioning (responseLength, head, sizes, model);
            if (p.costPerSample < best.costPerSample)
                best = std::move (p);
        }
    }

    return best;
}

} // namespace tarnhollow::convolution
