#pragma once

#include <vector>

namespace tarnhollow::convolution
{

/** How a response is cut up: the first headLength taps are convolved directly (so the output
    has no latency), then each level convolves `count` consecutive partitions of `size` taps
    starting at tap `offset`, through transforms of 2 * size samples.

    The engine runs every level's work in steps of headLength samples. A level's work for one
    input block is spread over the steps of the following block, so its first tap must lie at
    least 2 * size - headLength taps in: the first level (size == headLength) right after the
    head, each larger one once the smaller ones cover that far. */
struct Partitioning
{
    struct Level
    {
        int size = 0;
        int count = 0;
        int offset = 0;
        bool split = false; ///< transforms run as four-step batches spread over the period
    };

    int headLength = 0;
    std::vector<Level> levels;
    double costPerSample = 0.0; ///< the cost model's estimate, instructions per sample and channel

    /** Taps covered (the response length rounded up to the last partition). */
    int coveredLength() const noexcept;
};

/** Instructions of each kind of work, counted with callgrind on this engine's own kernels and
    plans (benchmarks/convolver-callgrind.sh cost-model; AVX2 kernels, Debian's FFTW 3.3.10). */
struct CostModel
{
    double directPerTap = 0.0;         ///< the head's direct convolution, per tap and sample
    double multiplyPerBin = 0.0;       ///< complex multiply-accumulate, per bin and partition
    double perPointOfWholeLevel = 0.0; ///< copies, (de)interleaving, accumulation, per sample
    double perPointOfSplitLevel = 0.0; ///< the same with the column-major window
    double perStep = 0.0;              ///< fixed cost of a step (every headLength samples)
    double perLevelStep = 0.0;         ///< fixed cost of a level in each step
    double wholeTransformPair[17]{};   ///< forward + backward whole transform for partitions of 2^i
    double splitTransformPair[17]{};   ///< the same as four-step batches

    double transformPair (int partitionSize, bool split) const noexcept;

    static const CostModel& measured() noexcept;
};

/** Whether a level's transforms run as four-step batches: when a whole transform would be too
    large a step next to the mean work of a step with this head. */
bool runsSplit (int partitionSize, int headLength) noexcept;

/** The partitioning of least estimated cost for a response of the given length processed in
    blocks of (about) blockSize samples. blockSize only bounds the head: the engine accepts any
    block size from call to call. */
Partitioning choosePartitioning (int responseLength, int blockSize, const CostModel& model = CostModel::measured());

/** The partitioning with a given head and the level sizes in `sizes` (each a power of two,
    increasing, the first equal to the head), counts set as small as the rule above allows; the
    last level takes the rest of the response. Empty levels when the sizes do not fit. */
Partitioning makePartitioning (int responseLength, int headLength, const std::vector<int>& sizes,
                               const CostModel& model = CostModel::measured());

} // namespace tarnhollow::convolution
