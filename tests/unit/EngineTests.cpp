// The engines' partitioning changes only the cost: same output, zero latency.
#include "ImpulseShaping.h"
#include "SpaceCatalogue.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Engine = juce::dsp::Convolution;

juce::AudioBuffer<float> response (int space)
{
    const auto* e = SpaceCatalogue::irEntry (space);
    auto r = *readImpulse (e->data, (size_t) e->size);
    normalisePeak (r);
    return r;
}

/** Loads the response and waits until the engine plays it, with its internal fade finished.
    The engine is prepared for engineBlock (the processor's larger block) or the host's block. */
void load (Engine& engine, const juce::AudioBuffer<float>& r, double rate, int block, int engineBlock = 0)
{
    engine.prepare ({ rate, (juce::uint32) (engineBlock > 0 ? engineBlock : block), 2 });
    auto copy = r;
    engine.loadImpulseResponse (std::move (copy), rate, Engine::Stereo::yes, Engine::Trim::no, Engine::Normalise::yes);

    juce::AudioBuffer<float> silence (2, block);
    ASSERT_TRUE (waitFor ([&]
    {
        silence.clear();
        juce::dsp::AudioBlock<float> b (silence);
        engine.process (juce::dsp::ProcessContextReplacing<float> (b));
        return engine.getCurrentIRSize() == r.getNumSamples();
    }));

    for (int i = 0; i < (int) (0.1 * rate) / block + 1; ++i)
    {
        silence.clear();
        juce::dsp::AudioBlock<float> b (silence);
        engine.process (juce::dsp::ProcessContextReplacing<float> (b));
    }

    engine.reset();
}

/** Output samples of the exact convolution (in double precision) of the input with the response
    as JUCE scales it when normalising: 0.125 over the root of the larger channel energy. */
std::vector<double> exactAt (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& r,
                             int channel, const std::vector<int>& positions)
{
    // Summed in float, in order, as JUCE sums it: over a long response the rounding of that sum
    // moves the scale by parts in 10^4, far more than the convolution's own error.
    float energy = 0.0f;
    for (int ch = 0; ch < r.getNumChannels(); ++ch)
    {
        float sum = 0.0f;
        for (int i = 0; i < r.getNumSamples(); ++i)
            sum = sum + r.getSample (ch, i) * r.getSample (ch, i);
        energy = std::max (energy, sum);
    }

    const double scale = (double) (0.125f / std::sqrt (energy));
    const auto* h = r.getReadPointer (std::min (channel, r.getNumChannels() - 1));
    const auto* x = input.getReadPointer (channel);
    std::vector<double> y;

    for (int n : positions)
    {
        double sum = 0.0;
        for (int k = 0; k <= n && k < r.getNumSamples(); ++k)
            sum += (double) h[k] * x[n - k];
        y.push_back (sum * scale);
    }

    return y;
}

juce::AudioBuffer<float> run (Engine& engine, const juce::AudioBuffer<float>& input, int block)
{
    auto out = input;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, out.getNumSamples() - start);
        juce::dsp::AudioBlock<float> b (out.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        engine.process (juce::dsp::ProcessContextReplacing<float> (b));
    }
    return out;
}
} // namespace

TEST (Engines, NonUniformPartitionsGiveTheUniformEnginesOutputForEverySpace)
{
    const double rate = 48000.0;
    juce::Random random (11);
    juce::AudioBuffer<float> input (2, 24000); // past the largest head, into the tail's blocks
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    for (int block : { 64, 512 })
        for (int space = 0; space < SpaceCatalogue::numSpaces; ++space)
        {
            SCOPED_TRACE (TarnhollowAudioProcessor::spaceNames[space] + " in blocks of " + juce::String (block));
            const auto r = response (space);
            // Uniform at the host's block is JUCE's default; partitioned is built as the processor
            // builds it, for a larger block than the host's.
            const auto engineBlock = convolutionBlockSize ((juce::uint32) block);
            Engine uniform;
            Engine partitioned (Engine::NonUniform { convolutionHeadSize (engineBlock) });
            load (uniform, r, rate, block);
            load (partitioned, r, rate, block, (int) engineBlock);

            const auto a = run (uniform, input, block);
            const auto b = run (partitioned, input, block);

            float peak = 0.0f, worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < a.getNumSamples(); ++i)
                {
                    peak = std::max (peak, std::abs (a.getSample (ch, i)));
                    worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                }

            EXPECT_LE (worst, 1.0e-6f * peak);

            // Both agree with the exact result too, whichever FFT computes them: through the head,
            // the hand-over to the tail and well into the tail's blocks.
            std::vector<int> positions;
            for (int i = 0; i < 64; ++i)
                positions.push_back (i);
            for (int i = 64; i < input.getNumSamples(); i += 173)
                positions.push_back (i);

            double worstExact = 0.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto exact = exactAt (input, r, ch, positions);
                for (size_t j = 0; j < positions.size(); ++j)
                    worstExact = std::max (worstExact, std::abs (exact[j] - (double) b.getSample (ch, positions[j])));
            }

            EXPECT_LE (worstExact, 1.0e-6 * peak);
        }
}

TEST (Engines, ZeroLatencyAnImpulseComesOutAtTheFirstSampleOfTheResponse)
{
    for (int block : { 32, 64, 512, 4096 })
    {
        SCOPED_TRACE (block);
        auto r = response (27);
        r.setSample (0, 0, 0.75f); // make the response's first sample unmistakable
        r.setSample (1, 0, -0.5f);

        const auto engineBlock = convolutionBlockSize ((juce::uint32) block);
        Engine partitioned (Engine::NonUniform { convolutionHeadSize (engineBlock) });
        load (partitioned, r, 48000.0, block, (int) engineBlock);
        EXPECT_EQ (partitioned.getLatency(), 0);

        juce::AudioBuffer<float> impulse (2, 8192);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        const auto out = run (partitioned, impulse, block);

        // JUCE scales the response by one gain; the output is that scaled response from sample 0.
        const float gain = out.getSample (0, 0) / 0.75f;
        EXPECT_GT (gain, 0.0f);
        EXPECT_NEAR (out.getSample (1, 0), -0.5f * gain, 1.0e-6f);
        for (int i = 1; i < r.getNumSamples(); i += 97)
            EXPECT_NEAR (out.getSample (0, i), r.getSample (0, i) * gain, 1.0e-5f) << "sample " << i;
    }
}

TEST (Engines, BlockAndHeadSizesFollowTheHostsBlockSize)
{
    struct Case { juce::uint32 hostBlock, engineBlock; int head; };
    for (auto c : { Case { 1, 256, 8192 }, Case { 32, 256, 8192 }, Case { 64, 256, 8192 }, Case { 256, 256, 8192 },
                    Case { 300, 300, 16384 }, Case { 512, 512, 16384 }, Case { 4096, 4096, 16384 },
                    Case { 20000, 20000, 32768 }, Case { 1u << 30, 1u << 30, 1 << 20 } })
    {
        EXPECT_EQ (convolutionBlockSize (c.hostBlock), c.engineBlock) << c.hostBlock;
        EXPECT_EQ (convolutionHeadSize (convolutionBlockSize (c.hostBlock)), c.head) << c.hostBlock;
    }

    const auto spec = convolutionSpec ({ 44100.0, 64, 2 });
    EXPECT_EQ (spec.sampleRate, 44100.0);
    EXPECT_EQ (spec.maximumBlockSize, 256u);
    EXPECT_EQ (spec.numChannels, 2u);
}
