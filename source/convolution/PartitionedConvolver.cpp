/*
 * Convolves one or two channels with a response cut into a head and levels of equal partitions, by
 * overlap-save. Loading checks the cut, transforms each partition once and plans each level's
 * steps; processing then takes samples in pieces that never cross a step of `head` samples, and
 * ends each full step with a tick. With levels present, a step arriving in one piece goes through
 * the first level's transform, head included; otherwise the head is convolved directly. Larger
 * levels read past input from the history ring, spread their work over a period's ticks and add
 * results to the output ring ahead of time. prepare must come before load, and `position` ties
 * rings and periods together.
 */
#include "PartitionedConvolver.h"

#include "FftPlans.h"
#include "Kernels.h"

#include <algorithm>
#include <cstring>

namespace tarnhollow::convolution
{

namespace
{
// Instruction counts of the steps, from the cost model's measurements, used only to spread a
// level's steps evenly over the ticks of its period. Of a four-step pair, the real transforms
// down the columns (with their twiddles) take about four fifths, the rows the rest.
constexpr double copyCostPerFloat = 0.25;
// These two price the transposing moves of a split level, copyWindow and accumulate, which cost
// more than the straight copies of a whole one.
constexpr double scatterCostPerFloat = 1.0;
constexpr double gatherCostPerSample = 1.5;
constexpr double binCost = 1.4;
// Each share is for one direction: of a pair costing 1000, the columns take 400 forward and 400
// backward, the rows 100 and 100.
constexpr double columnShareOfSplitPair = 0.4;
constexpr double rowShareOfSplitPair = 0.1;

// No step is made smaller than this: below it, the bookkeeping of a step outweighs its work.
constexpr double smallestStepCost = 1500.0;

constexpr bool isPowerOfTwo (int n) noexcept { return n > 0 && (n & (n - 1)) == 0; }

// The multiply kernel takes sixteen bins at a time, so strides are padded: 65 becomes 80, and 80
// stays 80.
int roundUp16 (int n) noexcept { return (n + 15) & ~15; }

// Ring sizes come from here so that positions can be wrapped with a mask: 260 gives 512, and
// anything up to 1 gives 1.
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

fftwf_complex* asComplex (float* p) noexcept { return reinterpret_cast<fftwf_complex*> (p); }

// Checks the rules the rest of the class relies on without testing them again: power-of-two sizes,
// and levels that follow the head and one another without gap or overlap.
bool isUsable (const Partitioning& p, int length) noexcept
{
    if (!isPowerOfTwo (p.headLength) || p.headLength < 8 || p.headLength > 4096)
        return false;

    // The first level starts where the head ends, so the offset bound below reads head >= 2 * size
    // - head and its size can only equal the head's. processWholeStep and tickFirstLevel rely on
    // that when they use windows of 2 * head samples.
    int offset = p.headLength;
    for (const auto& level : p.levels)
    {
        // The lower bound on the offset is a deadline. A period starting at P has its last tick at
        // P + size - head, and its output begins at P - size + offset, which must not be earlier.
        // With head 64 and size 256 the offset must be at least 448: the last tick and the first
        // output sample both fall at P + 192.
        if (!isPowerOfTwo (level.size) || level.size < p.headLength || level.size > 65536 || level.count < 1 || level.offset != offset || level.offset < 2 * level.size - p.headLength || (level.split && 2 * level.size < TransformPlans::splitThreshold))
            return false;

        offset += level.count * level.size;
    }

    // A cut that ends before the response does is refused; one that reaches further is filled up
    // with zeros in buildLevels.
    return p.coveredLength() >= length;
}
} // namespace

PartitionedConvolver::PartitionedConvolver() = default;
PartitionedConvolver::~PartitionedConvolver() = default;

// Drops any loaded response, so until load succeeds again process writes silence. The block size
// only guides choosePartitioning; process itself takes blocks of any length.
void PartitionedConvolver::prepare (int maximumBlockSizeToUse, int numChannelsToUse)
{
    numChannels = std::clamp (numChannelsToUse, 1, 2);
    maximumBlockSize = std::max (1, maximumBlockSizeToUse);
    loaded = false;
    levels.clear();
    channels.clear();
    responseLength = 0;
}

bool PartitionedConvolver::load (const float* const* response, int numResponseChannelsToUse, int length)
{
    // The other overload rejects such a length, but still drops the old response first, so both
    // overloads fail in the same state.
    if (length < 1)
        return load (response, numResponseChannelsToUse, length, Partitioning{});

    return load (response, numResponseChannelsToUse, length, choosePartitioning (length, maximumBlockSize));
}

// The old response goes before the new one is checked, so a false return leaves nothing loaded.
// The caller's samples are read only during the call: reversed head taps and spectra are what is
// kept.
bool PartitionedConvolver::load (const float* const* response, int numResponseChannelsToUse, int length,
                                 const Partitioning& partitioningToUse)
{
    loaded = false;
    levels.clear();
    channels.clear();
    responseLength = 0;

    // prepare leaves numChannels at 1 or 2, so a zero here means it has not run.
    if (numChannels == 0 || response == nullptr || numResponseChannelsToUse < 1 || numResponseChannelsToUse > 2 || length < 1 || !isUsable (partitioningToUse, length))
        return false;

    for (int rc = 0; rc < numResponseChannelsToUse; ++rc)
        if (response[rc] == nullptr)
            return false;

    partitioning = partitioningToUse;
    responseLength = length;
    numResponseChannels = numResponseChannelsToUse;
    head = partitioning.headLength;
    headTaps = std::min (head, length);

    // Reversed so that convolveDirect can walk taps and input forward together: taps 5, 3, 1 are
    // stored as 1, 3, 5, and the 5 meets the newest sample. Each response channel has room for
    // `head` taps, even if the response is shorter.
    headTapsReversed.allocate ((std::size_t) (numResponseChannels * head));
    for (int rc = 0; rc < numResponseChannels; ++rc)
        for (int j = 0; j < headTaps; ++j)
            headTapsReversed.data()[rc * head + j] = response[rc][headTaps - 1 - j];

    int largestLevel = 0, furthestOutput = 0;
    for (const auto& level : partitioning.levels)
    {
        largestLevel = std::max (largestLevel, level.size);
        furthestOutput = std::max (furthestOutput, level.offset + level.size);
    }

    // The history keeps a level's window (two partitions) readable until the end of the period
    // that copies it; the output ring holds what the levels add up to a window ahead.
    const int historySize = partitioning.levels.empty() ? 0 : nextPowerOfTwo (3 * largestLevel + head);
    // With head 64 and one level of a single 64-tap partition at offset 64, the history needs 3 *
    // 64 + 64 = 256 floats and this ring 128 + 64 = 192, rounded up to 256.
    const int outputRingSize = partitioning.levels.empty() ? 0 : nextPowerOfTwo (furthestOutput + head);
    // Without levels both masks are 0, which process reads as having no rings to touch.
    historyMask = std::max (0, historySize - 1);
    outputRingMask = std::max (0, outputRingSize - 1);

    channels.resize ((size_t)numChannels);
    for (auto& ch : channels)
    {
        ch.history.allocate ((std::size_t)historySize);
        // Holds the head - 1 samples before a step, followed by the step itself.
        ch.headInput.allocate ((std::size_t) (2 * head));
        ch.scratch.allocate ((std::size_t)head);
    }

    outputRing.allocate ((std::size_t) (numChannels * outputRingSize));
    // Input for a channel the caller does not pass. One step's length is enough, because no piece
    // is longer.
    silence.allocate ((std::size_t)head);

    buildLevels (response, numResponseChannels);

    // Fresh buffers are zero already (and touched, so the audio thread meets no page faults);
    // only the workspace the response went through needs clearing.
    for (auto& level : levels)
    {
        level.channels[0].time.clear();
        level.channels[0].freq.clear();
    }
    resetSchedule();
    loaded = true;
    return true;
}

// Needs partitioning, responseLength, numChannels and head to be set already. Channel 0's time and
// freq buffers serve as workspace for the response's transforms.
void PartitionedConvolver::buildLevels (const float* const* response, int numResponseChannelsToUse)
{
    levels.resize (partitioning.levels.size());

    for (size_t i = 0; i < levels.size(); ++i)
    {
        auto& level = levels[i];
        level.shape = partitioning.levels[i];
        level.plans = transformPlans (2 * level.shape.size);

        const int n = level.shape.size;
        const int bins = level.shape.split ? level.plans->splitBins() : level.plans->wholeBins();
        level.binStride = roundUp16 (bins);
        level.stepsPerPeriod = n / head;

        const auto spectrumFloats = (std::size_t) (2 * level.binStride);

        level.channels.resize ((size_t)numChannels);
        for (auto& ch : level.channels)
        {
            // A window of 2n samples against n taps leaves the second half of each circular
            // convolution free of wrap-around, and only that half is ever output.
            ch.time.allocate ((std::size_t) (2 * n));
            ch.freq.allocate (spectrumFloats);
            // A ring with one input spectrum per partition: level.slot marks the newest, and older
            // windows lie behind it.
            ch.spectra.allocate (spectrumFloats * (std::size_t)level.shape.count);
            ch.sum.allocate (spectrumFloats);
        }

        level.responseSpectra.allocate (spectrumFloats * (std::size_t) (level.shape.count * numResponseChannelsToUse));

        if (i == 0)
            headSpectra.allocate (spectrumFloats * (std::size_t)numResponseChannelsToUse);

        // Each partition's spectrum, scaled by 1 / (2n) so that forward and backward transforms
        // together leave the convolution at unit gain.
        auto& work = level.channels[0];
        const float scale = 1.0f / (float)(2 * n);

        for (int rc = 0; rc < numResponseChannelsToUse; ++rc)
        {
            // Partition -1 of the first level is the head.
            for (int j = i == 0 ? -1 : 0; j < level.shape.count; ++j)
            {
                // The clear keeps the second half of the window zero, as overlap-save needs, and
                // stops a short last partition from keeping taps of the one before.
                work.time.clear();
                const int first = level.shape.offset + j * n;
                // With 1000 taps and n = 64, the partition starting at 960 gets 40 of them and one
                // starting at 1024 gets none, which leaves its spectrum zero.
                const int available = std::clamp (responseLength - first, 0, n);

                if (level.shape.split)
                {
                    const auto& plans = *level.plans;
                    // Column-major, as the window is copied: tap r * columns + c at c * length + r.
                    for (int r = 0; r * plans.columns < available; ++r)
                        for (int c = 0; c < plans.columns && r * plans.columns + c < available; ++c)
                            work.time.data()[c * plans.columnLength + r] = response[rc][first + r * plans.columns + c];

                    splitForwardColumns (plans, work.time.data(), work.freq.data(), 0, plans.columns);
                    splitForwardRows (plans, work.freq.data(), 0, plans.rowsKept());
                }
                else
                {
                    std::copy (response[rc] + first, response[rc] + first + available, work.time.data());
                    fftwf_execute_dft_r2c (level.plans->wholeForward, work.time.data(), asComplex (work.freq.data()));
                }

                float* re = j < 0 ? headSpectra.data() + spectrumFloats * (std::size_t)rc
                                  : level.responseSpectra.data() + spectrumFloats * (std::size_t) (rc * level.shape.count + j);
                float* im = re + level.binStride;
                kernels::deinterleave (work.freq.data(), re, im, bins);

                for (int k = 0; k < bins; ++k)
                {
                    re[k] *= scale;
                    im[k] *= scale;
                }
            }
        }

        buildSchedule (level);
    }
}

// Lists one period's work as steps and fixes how many must be done after each tick. The order of
// the list matters, as time and freq each serve the forward transform and then the backward one: a
// step run early would read or overwrite another stage's data.
void PartitionedConvolver::buildSchedule (Level& level) const
{
    const int n = level.shape.size;
    const int bins = level.shape.split ? level.plans->splitBins() : level.plans->wholeBins();
    const int ticks = level.stepsPerPeriod;

    level.steps.clear();
    std::vector<double> costs;

    const auto add = [&] (Step::Kind kind, int begin, int end, double cost)
    {
        // A piece is listed for each channel before the next piece follows, so the channels move
        // through the stages together.
        for (int c = 0; c < numChannels; ++c)
        {
            level.steps.push_back ({kind, (std::uint8_t)c, begin, end});
            costs.push_back (cost);
        }
    };

    // Ranges in pieces of about one tick's share of the work, never smaller than a step is worth.
    const auto addInPieces = [&] (Step::Kind kind, int total, int unit, double costPerUnit, double share)
    {
        const double wanted = std::max (share, smallestStepCost);
        // Rounded down to whole units, but never below one. At 1500 wanted and 1.4 per bin, 1071
        // bins fit, which makes pieces of 66 * 16 = 1056; a range of 4097 bins then becomes three
        // of those and a last one of 929.
        int piece = std::max (unit, (int)(wanted / costPerUnit) / unit * unit);
        for (int begin = 0; begin < total; begin += piece)
        {
            const int end = std::min (total, begin + piece);
            add (kind, begin, end, costPerUnit * (end - begin));
        }
    };

    const auto& plans = *level.plans;
    const auto& model = CostModel::measured();
    const double pair = model.transformPair (n, level.shape.split);
    const double multiplyCost = model.multiplyPerBin * level.shape.count;
    // This estimate only sets the size of the pieces. The spread over the ticks further down uses
    // the summed costs of the steps actually listed.
    const double total = numChannels * (pair + multiplyCost * level.binStride + 3.0 * binCost * bins + (level.shape.split ? model.perPointOfSplitLevel : model.perPointOfWholeLevel) * n);
    const double share = total / ticks / numChannels;

    if (level.shape.split)
    {
        const int length = plans.columnLength;
        const double columnCost = columnShareOfSplitPair * pair / plans.columns;
        const double rowCost = rowShareOfSplitPair * pair / plans.rowsKept();

        // Counted in rows of the window, each plans.columns samples long; the unit of 8 matches
        // the transpose kernel's blocks.
        addInPieces (Step::Kind::copyWindow, length, 8, scatterCostPerFloat * plans.columns, share);
        addInPieces (Step::Kind::forwardColumns, plans.columns, plans.columnBatch, columnCost, share);
        addInPieces (Step::Kind::forwardRows, plans.rowsKept(), plans.rowBatch, rowCost, share);
        addInPieces (Step::Kind::deinterleave, bins, 16, binCost, share);
        // Covers the padded stride, not just the bins, because multiplyPartitions needs ranges in
        // multiples of 16. The interleave that follows passes on the real bins only.
        addInPieces (Step::Kind::multiply, level.binStride, 16, multiplyCost, share);
        addInPieces (Step::Kind::interleave, bins, 16, binCost, share);
        addInPieces (Step::Kind::backwardRows, plans.rowsKept(), plans.rowBatch, rowCost, share);
        addInPieces (Step::Kind::backwardColumns, plans.columns, plans.columnBatch, columnCost, share);
        // Half the rows, since only the second half of the window is output.
        addInPieces (Step::Kind::accumulate, length / 2, 8, gatherCostPerSample * plans.columns, share);
    }
    else
    {
        addInPieces (Step::Kind::copyWindow, 2 * n, 16, copyCostPerFloat, share);
        // A whole transform cannot be cut, so it is a single step however far its cost exceeds a
        // tick's share.
        add (Step::Kind::forwardWhole, 0, 0, pair / 2.0);
        addInPieces (Step::Kind::deinterleave, bins, 16, binCost, share);
        addInPieces (Step::Kind::multiply, level.binStride, 16, multiplyCost, share);
        addInPieces (Step::Kind::interleave, bins, 16, binCost, share);
        add (Step::Kind::backwardWhole, 0, 0, pair / 2.0);
        addInPieces (Step::Kind::accumulate, n, 16, copyCostPerFloat * 2.0, share);
    }

    // Each step runs in the tick where the work before it reaches its share of the period, so
    // every tick carries about the same load; the last tick finishes whatever is left.
    double sumOfCosts = 0.0;
    for (auto c : costs)
        sumOfCosts += c;

    level.stepsDoneAfterTick.assign ((size_t)ticks, 0);
    double before = 0.0;
    for (size_t i = 0; i < level.steps.size(); ++i)
    {
        // With costs 2, 1, 1 and four ticks, the steps have 0, 2 and 3 of 4 behind them and fall
        // in ticks 0, 2 and 3, so the table becomes 1, 1, 2, 3. Its last entry is always the full
        // number of steps, so a period finishes within its own ticks.
        const int tick = std::min (ticks - 1, (int)(before / sumOfCosts * ticks));
        for (int t = tick; t < ticks; ++t)
            level.stepsDoneAfterTick[(size_t)t] = (int)i + 1;
        before += costs[i];
    }
}

// Forgets the signal but keeps the response's taps, spectra and schedules.
void PartitionedConvolver::clearState() noexcept
{
    for (auto& ch : channels)
    {
        ch.history.clear();
        ch.headInput.clear();
        ch.scratch.clear();
    }

    outputRing.clear();

    for (auto& level : levels)
    {
        for (auto& ch : level.channels)
        {
            ch.time.clear();
            ch.freq.clear();
            ch.spectra.clear();
            // The first step after a reset reads the first level's sum before any tick has written
            // it, so it has to be zero.
            ch.sum.clear();
        }
    }

    resetSchedule();
}

// Puts each level in the state of a finished period: with tickInPeriod at its limit and no step
// left, a larger level stays idle until `position` first reaches a multiple of its size.
void PartitionedConvolver::resetSchedule() noexcept
{
    for (auto& level : levels)
    {
        level.slot = 0;
        level.nextStep = (int)level.steps.size();
        level.tickInPeriod = level.stepsPerPeriod;
        level.periodStart = 0;
    }

    position = 0;
    stepSpectrumDone = false;
}

void PartitionedConvolver::reset() noexcept
{
    if (loaded)
        clearState();
}

// Each piece's input is copied into the object's own buffers before its output is written, so
// output[c] may be the same buffer as input[c].
void PartitionedConvolver::process (const float* const* input, float* const* output, int numIo, int numSamples) noexcept
{
    if (numIo <= 0 || numSamples <= 0)
        return;

    if (!loaded)
    {
        for (int c = 0; c < numIo; ++c)
            std::memset (output[c], 0, sizeof (float) * (size_t)numSamples);
        return;
    }

    int done = 0;
    const bool wholeSteps = !levels.empty();

    while (done < numSamples)
    {
        const int inStep = (int)(position & (head - 1));
        // Pieces stop at step boundaries. With head 64, 40 samples already in the step and a block
        // of 100, they are 24, 64 and 12 long.
        const int m = std::min (head - inStep, numSamples - done);

        // A piece of full length can only start at a step boundary, so inStep is 0 here.
        if (wholeSteps && m == head)
        {
            // Channels the caller does not pass are still run, on silence and into scratch, so
            // their history and tails stay in time with the others.
            for (int c = 0; c < numChannels; ++c)
                processWholeStep (c, c < numIo ? input[c] + done : silence.data(),
                                  c < numIo ? output[c] + done : channels[(size_t)c].scratch.data());

            // The tick after this piece will find the window's spectrum in its slot and need not
            // transform it again.
            stepSpectrumDone = true;
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto& ch = channels[(size_t)c];
                const float* x = c < numIo ? input[c] + done : silence.data();

                // Only the first piece of a step does this, and before the ring is read below,
                // since it adds the first level's share there.
                if (wholeSteps && inStep == 0)
                    beginDirectStep (c);

                if (historyMask > 0)
                {
                    const int at = (int)(position & historyMask);
                    const int first = std::min (m, historyMask + 1 - at);
                    std::memcpy (ch.history.data() + at, x, sizeof (float) * (size_t)first);
                    std::memcpy (ch.history.data(), x + first, sizeof (float) * (size_t)(m - first));
                }

                // With head 64 the step starts at index 63. Going back headTaps - 1 samples, at
                // most 63, thus never leaves the buffer.
                float* stepInput = ch.headInput.data() + (head - 1) + inStep;
                std::memcpy (stepInput, x, sizeof (float) * (size_t)m);

                // A response with one channel serves both signal channels.
                const int rc = std::min (c, numResponseChannels - 1);
                kernels::convolveDirect (stepInput - (headTaps - 1), headTapsReversed.data() + rc * head, headTaps,
                                         ch.scratch.data(), m);

                if (outputRingMask > 0)
                {
                    float* ring = outputRing.data() + (size_t)c * (size_t)(outputRingMask + 1);
                    const int at = (int)(position & outputRingMask);
                    const int first = std::min (m, outputRingMask + 1 - at);
                    kernels::add (ch.scratch.data(), ring + at, first);
                    kernels::add (ch.scratch.data() + first, ring, m - first);
                    // Cleared once read, because the levels add to these places again when the
                    // ring comes round.
                    std::memset (ring + at, 0, sizeof (float) * (size_t)first);
                    std::memset (ring, 0, sizeof (float) * (size_t)(m - first));
                }

                if (c < numIo)
                    std::memcpy (output[c] + done, ch.scratch.data(), sizeof (float) * (size_t)m);
            }
        }

        position += m;
        done += m;

        if (inStep + m == head)
        {
            // Without levels the direct head keeps its own input; with them, a step convolved
            // directly reads what it needs from the history when it begins.
            if (!wholeSteps)
                for (auto& ch : channels)
                    std::memmove (ch.headInput.data(), ch.headInput.data() + head, sizeof (float) * (size_t)(head - 1));

            // `position` already stands at the end of the step here, and the tick's window and
            // period arithmetic counts on that.
            tick();
        }
    }

    // Outputs beyond the prepared channels repeat the first one; their inputs are not used.
    for (int c = numChannels; c < numIo; ++c)
        std::memcpy (output[c], output[0], sizeof (float) * (size_t)numSamples);
}

void PartitionedConvolver::copyFromHistory (const float* history, std::int64_t from, float* destination, int count) const noexcept
{
    // The mask also wraps positions before the start: in a ring of 256, -64 becomes 192, where a
    // cleared history holds zeros. A copy of 128 from there takes 64 floats up to the end and 64
    // from the beginning.
    const int at = (int)(from & historyMask);
    const int first = std::min (count, historyMask + 1 - at);
    kernels::copy (destination, history + at, first);
    kernels::copy (destination + first, history, count - first);
}

// Produces a step's output with one forward and one backward transform for head and first level
// together. It runs before `position` advances and relies on the sum the previous tick left
// behind.
void PartitionedConvolver::processWholeStep (int c, const float* x, float* out) noexcept
{
    auto& ch = channels[(size_t)c];
    auto& level = levels.front();
    auto& work = level.channels[(size_t)c];
    const auto spectrumFloats = (std::size_t) (2 * level.binStride);
    const int bins = level.plans->wholeBins();

    {
        const int at = (int)(position & historyMask);
        const int first = std::min (head, historyMask + 1 - at);
        kernels::copy (ch.history.data() + at, x, first);
        kernels::copy (ch.history.data(), x + first, head - first);
    }

    // The window of the step just taken in and the one before: its spectrum goes where the
    // first level's next tick will look for it.
    copyFromHistory (ch.history.data(), position - head, work.time.data(), 2 * head);
    fftwf_execute_dft_r2c (level.plans->wholeForward, work.time.data(), asComplex (work.freq.data()));

    // level.slot itself stays put: tickFirstLevel advances it to this same slot right after the
    // step.
    const int slot = level.slot + 1 == level.shape.count ? 0 : level.slot + 1;
    float* re = work.spectra.data() + spectrumFloats * (std::size_t)slot;
    kernels::deinterleave (work.freq.data(), re, re + level.binStride, bins);

    // The older partitions' sum (the last tick's) plus this window through the head's taps.
    const int rc = std::min (c, numResponseChannels - 1);
    kernels::multiplyAddInterleave (work.sum.data(), re, headSpectra.data() + spectrumFloats * (std::size_t)rc,
                                    level.binStride, work.freq.data(), bins);
    fftwf_execute_dft_c2r (level.plans->wholeBackward, asComplex (work.freq.data()), work.time.data());

    // The larger levels' share waits in the ring.
    float* ring = outputRing.data() + (size_t)c * (size_t)(outputRingMask + 1);
    const int at = (int)(position & outputRingMask);
    const int first = std::min (head, outputRingMask + 1 - at);
    // Only the second half of the inverse transform is valid output; the first is spoilt by
    // wrap-around.
    kernels::addAndClear (out, work.time.data() + head, ring + at, first);
    kernels::addAndClear (out + first, work.time.data() + head + first, ring, head - first);
}

// Prepares a step that arrives in parts. The sum from the last tick is transformed back at once
// for all `head` samples, so later pieces of the step find their share in the ring.
void PartitionedConvolver::beginDirectStep (int c) noexcept
{
    auto& ch = channels[(size_t)c];
    auto& level = levels.front();
    auto& work = level.channels[(size_t)c];

    // The older partitions' share of this step, into the ring before the direct head adds to it.
    kernels::interleave (work.sum.data(), work.sum.data() + level.binStride, work.freq.data(), level.plans->wholeBins());
    fftwf_execute_dft_c2r (level.plans->wholeBackward, asComplex (work.freq.data()), work.time.data());

    float* ring = outputRing.data() + (size_t)c * (size_t)(outputRingMask + 1);
    const int at = (int)(position & outputRingMask);
    const int first = std::min (head, outputRingMask + 1 - at);
    kernels::add (ring + at, work.time.data() + head, first);
    kernels::add (ring, work.time.data() + head + first, head - first);

    // Steps processed whole never write headInput, so its past samples are fetched anew from the
    // history.
    copyFromHistory (ch.history.data(), position - (head - 1), ch.headInput.data(), head - 1);
}

// Done in one go instead of being spread, because the very next sample may need this sum. Its
// first partition starts `head` taps in, so it yields exactly the coming step's output.
void PartitionedConvolver::tickFirstLevel() noexcept
{
    auto& level = levels.front();
    level.slot = level.slot + 1 == level.shape.count ? 0 : level.slot + 1;
    const auto spectrumFloats = (std::size_t) (2 * level.binStride);
    const int bins = level.plans->wholeBins();

    for (int c = 0; c < numChannels; ++c)
    {
        auto& work = level.channels[(size_t)c];
        float* re = work.spectra.data() + spectrumFloats * (std::size_t)level.slot;

        if (!stepSpectrumDone)
        {
            // `position` has advanced past the step, so this is the same window that
            // processWholeStep takes from position - head.
            copyFromHistory (channels[(size_t)c].history.data(), position - 2 * head, work.time.data(), 2 * head);
            fftwf_execute_dft_r2c (level.plans->wholeForward, work.time.data(), asComplex (work.freq.data()));
            kernels::deinterleave (work.freq.data(), re, re + level.binStride, bins);
        }

        const int rc = std::min (c, numResponseChannels - 1);
        kernels::multiplyPartitions (work.sum.data(), work.spectra.data(), level.slot, level.shape.count,
                                     level.responseSpectra.data() + spectrumFloats * (std::size_t) (rc * level.shape.count),
                                     level.binStride, 0, level.binStride);
    }

    // Valid for one tick only: the next step may arrive in parts and leave no spectrum.
    stepSpectrumDone = false;
}

void PartitionedConvolver::tick() noexcept
{
    if (levels.empty())
        return;

    tickFirstLevel();

    for (size_t i = 1; i < levels.size(); ++i)
    {
        auto& level = levels[i];
        // With head 64 and size 256, the ticks at 256, 320, 384 and 448 work on one window, and
        // the one at 512 starts the next. The table's last entry has emptied the old list by then,
        // so setting nextStep back drops nothing.
        if (position % level.shape.size == 0)
        {
            level.periodStart = position;
            level.tickInPeriod = 0;
            level.nextStep = 0;
            level.slot = level.slot + 1 == level.shape.count ? 0 : level.slot + 1;
        }

        if (level.tickInPeriod < level.stepsPerPeriod)
        {
            const int target = level.stepsDoneAfterTick[(size_t)level.tickInPeriod++];

            while (level.nextStep < target)
                runStep (level, level.steps[(size_t)level.nextStep++]);
        }
    }
}

// Carries out one piece of a level's period. Windows and output places are worked out from
// periodStart, not `position`, because input keeps arriving while the steps run.
void PartitionedConvolver::runStep (Level& level, const Step& step) noexcept
{
    auto& ch = level.channels[step.channel];
    const int n = level.shape.size;
    const auto spectrumFloats = (std::size_t) (2 * level.binStride);

    switch (step.kind)
    {
    case Step::Kind::copyWindow:
    {
        const float* history = channels[step.channel].history.data();

        if (level.shape.split)
        {
            // Rows of the window go down the columns: sample r * columns + c to c * length + r.
            const auto& plans = *level.plans;
            kernels::rowsToColumns (history, historyMask, level.periodStart - 2 * n, plans.columns, step.begin, step.end,
                                    ch.time.data(), plans.columnLength);
            break;
        }

        const int count = step.end - step.begin;
        const int at = (int)((level.periodStart - 2 * n + step.begin) & historyMask);
        const int first = std::min (count, historyMask + 1 - at);
        kernels::copy (ch.time.data() + step.begin, history + at, first);
        kernels::copy (ch.time.data() + step.begin + first, history, count - first);
        break;
    }

    case Step::Kind::forwardWhole:
        fftwf_execute_dft_r2c (level.plans->wholeForward, ch.time.data(), asComplex (ch.freq.data()));
        break;

    case Step::Kind::forwardColumns:
        splitForwardColumns (*level.plans, ch.time.data(), ch.freq.data(), step.begin, step.end);
        break;

    case Step::Kind::forwardRows:
        splitForwardRows (*level.plans, ch.freq.data(), step.begin, step.end);
        break;

    case Step::Kind::deinterleave:
    {
        // Overwrites the oldest window's spectrum, which the sum no longer needs.
        float* re = ch.spectra.data() + spectrumFloats * (std::size_t)level.slot;
        kernels::deinterleave (ch.freq.data() + 2 * step.begin, re + step.begin, re + level.binStride + step.begin,
                               step.end - step.begin);
        break;
    }

    case Step::Kind::multiply:
    {
        const int rc = std::min ((int)step.channel, numResponseChannels - 1);
        kernels::multiplyPartitions (ch.sum.data(), ch.spectra.data(), level.slot, level.shape.count,
                                     level.responseSpectra.data() + spectrumFloats * (std::size_t) (rc * level.shape.count),
                                     level.binStride, step.begin, step.end);
        break;
    }

    case Step::Kind::interleave:
        kernels::interleave (ch.sum.data() + step.begin, ch.sum.data() + level.binStride + step.begin,
                             ch.freq.data() + 2 * step.begin, step.end - step.begin);
        break;

    case Step::Kind::backwardRows:
        splitBackwardRows (*level.plans, ch.freq.data(), step.begin, step.end);
        break;

    case Step::Kind::backwardColumns:
        splitBackwardColumns (*level.plans, ch.freq.data(), ch.time.data(), step.begin, step.end);
        break;

    case Step::Kind::backwardWhole:
        fftwf_execute_dft_c2r (level.plans->wholeBackward, asComplex (ch.freq.data()), ch.time.data());
        break;

    case Step::Kind::accumulate:
    {
        // The newest partition's outputs start `offset - n` samples after the block that
        // completed the period's window: the second half of the inverse transform.
        float* ring = outputRing.data() + (size_t)step.channel * (size_t)(outputRingMask + 1);
        // Partition j pairs a window j * n samples older with taps j * n further on, so all
        // products belong at this one place and share a single inverse transform. With periodStart
        // 512, n 256 and offset 448, it is 704.
        const auto start = level.periodStart - n + level.shape.offset;

        if (level.shape.split)
        {
            const auto& plans = *level.plans;
            // Starting half a column down skips the first half of the window, because time lies
            // column by column with successive samples across the columns.
            kernels::columnsToRowsAdd (ch.time.data() + plans.columnLength / 2, plans.columnLength, plans.columns,
                                       step.begin, step.end, ring, outputRingMask, start);
            break;
        }

        const int count = step.end - step.begin;
        const int at = (int)((start + step.begin) & outputRingMask);
        const int first = std::min (count, outputRingMask + 1 - at);
        const float* y = ch.time.data() + n + step.begin;
        kernels::add (ring + at, y, first);
        kernels::add (ring, y + first, count - first);
        break;
    }
    }
}

} // namespace tarnhollow::convolution
