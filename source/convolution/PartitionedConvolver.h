#pragma once

#include "AlignedBuffer.h"
#include "Partitioning.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnhollow::convolution
{

struct TransformPlans;

/** Zero-latency convolution of one or two channels with a mono or stereo response, by
    non-uniformly partitioned overlap-save in the frequency domain behind a directly convolved
    head.

    Threads: prepare() and load() allocate, plan and transform the response; call them off the
    audio thread, before the engine is handed to it. process() and reset() neither allocate nor
    lock nor wait, and every call costs about the same for a given block size: the work of the
    larger partitions is spread in steps over the samples of their period. */
class PartitionedConvolver
{
public:
    PartitionedConvolver();
    ~PartitionedConvolver();

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** Sets the number of channels convolved (1 or 2) and the block size the partitioning is
        chosen for (the host's largest block). Any block size works afterwards; this one only
        guides the cost model. Drops the loaded response. */
    void prepare (int maximumBlockSize, int numChannels);

    /** Partitions and transforms a response: numResponseChannels (1 or 2) arrays of `length`
        samples at the engine's rate, already prepared as the plug-in wants it heard (see
        ResponsePreparation.h). Channel c is convolved with response channel c, or with channel 0
        of a mono response. Clears the tails. Returns false (and holds no response, so
        process() gives silence) when the arguments are unusable. */
    bool load (const float* const* response, int numResponseChannels, int length);

    /** Same as load() with a partitioning of the caller's choosing (benchmarks and tests). */
    bool load (const float* const* response, int numResponseChannels, int length, const Partitioning& partitioning);

    /** Convolves numSamples (any count) of numChannels channels; input and output may be the
        same arrays. Channels beyond the prepared ones get a copy of channel 0's output (as
        juce::dsp::Convolution does); prepared channels the caller does not pass hear silence. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    /** Clears every tail and pending partial block, as if the input had been silent forever. */
    void reset() noexcept;

    int getLatency() const noexcept { return 0; }
    int getResponseLength() const noexcept { return responseLength; }
    int getNumChannels() const noexcept { return numChannels; }
    const Partitioning& getPartitioning() const noexcept { return partitioning; }

private:
    struct Step
    {
        enum class Kind : std::uint8_t
        {
            copyWindow,
            forwardWhole,
            forwardColumns,
            forwardRows,
            deinterleave,
            multiply,
            interleave,
            backwardWhole,
            backwardColumns,
            backwardRows,
            accumulate
        };

        Kind kind;
        std::uint8_t channel;
        int begin, end;
    };

    struct Level
    {
        Partitioning::Level shape;
        std::shared_ptr<const TransformPlans> plans; ///< held for as long as the engine lives
        int binStride = 0; ///< floats per real or imaginary half of a spectrum (size + 1, padded)
        int stepsPerPeriod = 0;

        std::vector<Step> steps;
        std::vector<int> stepsDoneAfterTick; ///< cumulative, one entry per tick of the period

        AlignedBuffer responseSpectra; ///< [response channel][partition][re | im][bin]

        struct Channel
        {
            AlignedBuffer time;    ///< the input window, then the inverse transform's input
            AlignedBuffer freq;    ///< the forward transform's output, then the output block
            AlignedBuffer spectra; ///< [partition slot][re | im][bin], the newest at `slot`
            AlignedBuffer sum;     ///< [re | im][bin]
        };
        std::vector<Channel> channels;

        int slot = 0;
        int nextStep = 0;
        int tickInPeriod = 0;
        std::int64_t periodStart = 0;
    };

    struct Channel
    {
        AlignedBuffer history;   ///< ring of input samples, for the levels' windows
        AlignedBuffer headInput; ///< the last headLength - 1 samples, then the current step's
        AlignedBuffer scratch;   ///< one step of output
    };

    void buildLevels (const float* const* response, int numResponseChannels);
    void buildSchedule (Level& level) const;
    void clearState() noexcept;
    void resetSchedule() noexcept;
    void tick() noexcept;
    void tickFirstLevel() noexcept;
    void runStep (Level& level, const Step& step) noexcept;
    void copyFromHistory (const float* history, std::int64_t from, float* destination, int count) const noexcept;
    void processWholeStep (int channel, const float* x, float* out) noexcept;
    void beginDirectStep (int channel) noexcept;

    Partitioning partitioning;
    int numChannels = 0;
    int maximumBlockSize = 0;
    int responseLength = 0;
    int numResponseChannels = 0;
    bool loaded = false;

    int head = 0;                   ///< step length and the period of the tick
    int headTaps = 0;               ///< taps convolved directly: min (head, response length)
    AlignedBuffer headTapsReversed; ///< [response channel][tap], last tap first

    /** With levels, the head's taps are also the first level's partition 0 (its spectra here,
        [response channel][re | im][bin]): a step that a call brings whole is convolved in the
        frequency domain through the transform the first level needs anyway, and only a step
        split between calls is convolved directly. */
    AlignedBuffer headSpectra;
    bool stepSpectrumDone = false; ///< the first level's spectrum of the step just ended is in place

    std::vector<Channel> channels;
    std::vector<Level> levels;

    AlignedBuffer outputRing; ///< [channel][sample]: the levels' output, added to the head's
    int outputRingMask = 0;
    int historyMask = 0;
    AlignedBuffer silence;

    std::int64_t position = 0; ///< samples taken in since the last reset
};

} // namespace tarnhollow::convolution
