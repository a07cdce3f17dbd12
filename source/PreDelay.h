#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Reads the pre-delay's ring (interleaved pairs, `mask` + 1 of them) for numSamples samples from
    writeIndex on, delays[i] (1 to the ring's reach) behind sample i, interpolated as PreDelay does;
    right may be null. Defined beside the flutter, in LofiStage.cpp, and built for AVX2 as well. */
void readPreDelayRing (const float* ring, int mask, int writeIndex, const float* delays, float* left, float* right,
                       int numSamples) noexcept;

/** The stereo pre-delay with flutter: a delay of at least one sample, read by linear
    interpolation, whose length may change every sample.

    It gives what juce::dsp::DelayLine<float, Linear> gave the chain (read before write, the delay
    clamped to the maximum, interpolated between the sample `floor (delay)` back and the one
    before it) to the bit, at a fraction of the cost: a power-of-two ring read and written inline,
    where the JUCE class spent a function call, a modulo and a vector lookup per sample and
    channel. Delays below one sample read one sample back (the parameter's floor, 1 ms, is many
    samples at any real rate); the JUCE class would have read the far end of its buffer there. */
class PreDelay
{
public:
    /** Allocates; never call it on the audio thread. Clears the line, which always holds two
        lanes (a mono chain uses the first). */
    void prepare (int maximumDelaySamples)
    {
        maxDelay = juce::jmax (1, maximumDelaySamples);
        int size = 1;
        while (size < maxDelay + 2)
            size <<= 1;
        mask = size - 1;
        ring.assign ((size_t) size, Frame {});
        writeIndex = 0;
    }

    void reset() noexcept
    {
        std::fill (ring.begin(), ring.end(), Frame {});
        writeIndex = 0;
    }

    int getMaximumDelayInSamples() const noexcept { return maxDelay; }

    /** Replaces numSamples of each channel (one or two) by the line's output: the input times
        its gain (gains[i], or `gain` where gains is null) goes in, and comes out delays[i]
        samples later. The delays are clamped to the line's range in place. */
    void process (float* const* x, int numChannels, int numSamples, float* delays, const float* gains,
                  float gain) noexcept
    {
        // In a pass of its own, which vectorises, rather than two branches per sample below.
        const float longest = (float) maxDelay;
        for (int i = 0; i < numSamples; ++i)
            delays[i] = std::min (longest, std::max (1.0f, delays[i]));

        // As in processSteady: the block first, then every read at once, where the ring leaves room.
        if (numSamples + maxDelay + 1 <= mask + 1)
        {
            float* right = numChannels > 1 ? x[1] : nullptr;
            writeBlock (x[0], right, numSamples, gains, gain);
            readPreDelayRing (reinterpret_cast<const float*> (ring.data()), mask, writeIndex, delays, x[0], right,
                              numSamples);
            writeIndex = (writeIndex + numSamples) & mask;
            return;
        }

        if (numChannels > 1)
            gains != nullptr ? run<true, true> (x, numSamples, delays, gains, gain)
                             : run<true, false> (x, numSamples, delays, gains, gain);
        else
            gains != nullptr ? run<false, true> (x, numSamples, delays, gains, gain)
                             : run<false, false> (x, numSamples, delays, gains, gain);
    }

    /** process() where every one of the delays is the same, at a fraction of its cost: the block
        goes into the ring first and comes out in runs the compiler vectorises. */
    void processSteady (float* const* x, int numChannels, int numSamples, float* delays, const float* gains,
                        float gain) noexcept
    {
        if (numSamples <= 0)
            return;

        const float clamped = std::min ((float) maxDelay, std::max (1.0f, delays[0]));
        const int whole = (int) clamped;
        const float fraction = clamped - (float) whole;
        const int size = mask + 1;

        // Writing the whole block before reading gives what reading before each write gives as
        // long as no write lands where an earlier sample still reads.
        if (numSamples + whole + 1 > size)
        {
            process (x, numChannels, numSamples, delays, gains, gain);
            return;
        }

        float* left = x[0];
        float* right = numChannels > 1 ? x[1] : nullptr;
        float* r = reinterpret_cast<float*> (ring.data());
        const int w = writeIndex;
        writeBlock (left, right, numSamples, gains, gain);

        for (int i = 0; i < numSamples;)
        {
            const int p = (w + i - whole) & mask;

            if (p == 0)
            {
                // The older sample sits at the far end of the ring.
                const float* a = r, *b = r + 2 * mask;
                left[i] = a[0] + fraction * (b[0] - a[0]);
                if (right != nullptr)
                    right[i] = a[1] + fraction * (b[1] - a[1]);
                ++i;
                continue;
            }

            const int run = std::min (numSamples - i, size - p);
            const float* a = r + 2 * p;
            const float* b = a - 2;

            if (right != nullptr)
                for (int k = 0; k < run; ++k)
                {
                    left[i + k] = a[2 * k] + fraction * (b[2 * k] - a[2 * k]);
                    right[i + k] = a[2 * k + 1] + fraction * (b[2 * k + 1] - a[2 * k + 1]);
                }
            else
                for (int k = 0; k < run; ++k)
                    left[i + k] = a[2 * k] + fraction * (b[2 * k] - a[2 * k]);

            i += run;
        }

        writeIndex = (w + numSamples) & mask;
    }

private:
    /** The block into the ring from writeIndex on (writeIndex stays). */
    void writeBlock (const float* left, const float* right, int numSamples, const float* gains, float gain) noexcept
    {
        float* r = reinterpret_cast<float*> (ring.data());
        const int size = mask + 1;

        for (int i = 0, at = writeIndex; i < numSamples;)
        {
            const int run = std::min (numSamples - i, size - at);
            float* to = r + 2 * at;

            // One loop per case, so that each vectorises.
            if (right != nullptr && gains == nullptr)
                for (int k = 0; k < run; ++k)
                {
                    to[2 * k] = left[i + k] * gain;
                    to[2 * k + 1] = right[i + k] * gain;
                }
            else if (right != nullptr)
                for (int k = 0; k < run; ++k)
                {
                    to[2 * k] = left[i + k] * gains[i + k];
                    to[2 * k + 1] = right[i + k] * gains[i + k];
                }
            else
                for (int k = 0; k < run; ++k)
                {
                    to[2 * k] = left[i + k] * (gains != nullptr ? gains[i + k] : gain);
                    to[2 * k + 1] = 0.0f;
                }

            i += run;
            at = 0;
        }
    }

    // Left and right side by side: one load, one interpolation and one store serve both.
    using Frame = float __attribute__ ((vector_size (8)));

    template <bool stereo, bool ramped>
    void run (float* const* x, int numSamples, const float* delays, const float* gains, float gain) noexcept
    {
        Frame* r = ring.data();
        float* left = x[0];
        float* right = stereo ? x[1] : nullptr;
        int w = writeIndex;

        for (int i = 0; i < numSamples; ++i)
        {
            const float g = ramped ? gains[i] : gain;
            const float delay = delays[i];
            const int whole = (int) delay;
            const float fraction = delay - (float) whole;
            const int newer = (w - whole) & mask;
            const int older = (newer - 1) & mask;

            const Frame a = r[newer], b = r[older];
            r[w] = Frame { left[i] * g, stereo ? right[i] * g : 0.0f };
            const Frame out = a + fraction * (b - a);
            left[i] = out[0];
            if (stereo)
                right[i] = out[1];

            w = (w + 1) & mask;
        }

        writeIndex = w;
    }

    std::vector<Frame> ring;
    int mask = 0;
    int writeIndex = 0;
    int maxDelay = 1;
};
