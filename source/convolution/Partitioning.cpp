#include "Partitioning.h"

#include "FftPlans.h"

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

// A whole transform is one indivisible step; above this it runs as four-step batches so that no
// step holds a large transform. Sixteen heads keeps a whole transform pair within the mean work
// of a few steps (measured at head 64: a 1024-point pair costs about three steps' work).
bool runsSplit (int size, int head) noexcept
{
    return 2 * size >= TransformPlans::splitThreshold && size > 8 * head;
}

double levelCost (const Partitioning::Level& level, int head, const CostModel& model) noexcept
{
    const auto n = (double) level.size;
    const int l = log2Of (level.size);
    const double transforms = level.split ? model.splitTransformPair[l] : model.wholeTransformPair[l];

    return transforms / n
           + model.perPointOfLevel
           + model.multiplyPerBin * (double) level.count * (n + 1.0) / n
           + model.perLevelStep / (double) head;
}
} // namespace

int Partitioning::coveredLength() const noexcept
{
    if (levels.empty())
        return headLength;

    const auto& last = levels.back();
    return last.offset + last.count * last.size;
}

const CostModel& CostModel::measured() noexcept
{
    static const CostModel model = []
    {
        CostModel m;
        m.directPerTap = 0.55;
        m.multiplyPerBin = 1.1;
        m.perPointOfLevel = 12.0;
        m.perStep = 150.0;
        m.perLevelStep = 60.0;

        for (int i = 3; i <= 16; ++i)
        {
            const double n = (double) (1 << i);
            m.wholeTransformPair[i] = 2.0 * 1.3 * n * (double) i;
            m.splitTransformPair[i] = 2.0 * 1.6 * n * (double) i + 2.0 * 4.0 * n;
        }
        return m;
    }();

    return model;
}

Partitioning makePartitioning (int responseLength, int headLength, const std::vector<int>& sizes, const CostModel& model)
{
    Partitioning p;
    p.headLength = headLength;
    p.costPerSample = model.directPerTap * (double) std::min (headLength, responseLength)
                      + model.perStep / (double) headLength;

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
    }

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
