// The engines the processor builds sound like the engine every project was voiced with
// (juce::dsp::Convolution, uniformly partitioned, normalising its response) and like the exact
// convolution, with zero latency, at the host's block sizes.
#include "ImpulseShaping.h"
#include "SpaceCatalogue.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using JuceEngine = juce::dsp::Convolution;

juce::AudioBuffer<float> response (int space)
{
    const auto* e = SpaceCatalogue::irEntry (space);
    auto r = *readImpulse (e->data, (size_t) e->size);
    normalisePeak (r);
    return r;
}

/** JUCE's engine loaded as the loader used to load it; waits until it plays the response with its
    own fade-in over, then clears it. */
void loadJuce (JuceEngine& engine, const juce::AudioBuffer<float>& r, double rate, int block)
{
    engine.prepare ({ rate, (juce::uint32) block, 2 });
    auto copy = r;
    engine.loadImpulseResponse (std::move (copy), rate, JuceEngine::Stereo::yes, JuceEngine::Trim::no,
                                JuceEngine::Normalise::yes);

    juce::AudioBuffer<float> silence (2, block);
    auto runSilence = [&]
    {
        silence.clear();
        juce::dsp::AudioBlock<float> b (silence);
        engine.process (juce::dsp::ProcessContextReplacing<float> (b));
    };

    ASSERT_TRUE (waitFor ([&] { runSilence(); return engine.getCurrentIRSize() == r.getNumSamples(); }));

    for (int i = 0; i < (int) (0.1 * rate) / block + 1; ++i)
        runSilence();

    engine.reset();
}

juce::AudioBuffer<float> runJuce (JuceEngine& engine, const juce::AudioBuffer<float>& input, int block)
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

juce::AudioBuffer<float> runOurs (TarnhollowAudioProcessor::Engine& engine, const juce::AudioBuffer<float>& input,
                                  int block)
{
    juce::AudioBuffer<float> out (input.getNumChannels(), input.getNumSamples());
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, out.getNumSamples() - start);
        const float* in[2] = { input.getReadPointer (0, start), input.getReadPointer (1, start) };
        float* o[2] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
        engine.process (in, o, 2, n);
    }
    return out;
}

/** The gain a response is heard at: 0.125 over the root of the larger channel energy. The energy
    is summed in float, in order, as JUCE sums it: over a long response the rounding of that sum
    moves the scale by parts in 10^4, far more than the convolution's own error. */
float heardGain (const juce::AudioBuffer<float>& r)
{
    float energy = 0.0f;
    for (int ch = 0; ch < r.getNumChannels(); ++ch)
    {
        float sum = 0.0f;
        for (int i = 0; i < r.getNumSamples(); ++i)
            sum = sum + r.getSample (ch, i) * r.getSample (ch, i);
        energy = std::max (energy, sum);
    }
    return 0.125f / std::sqrt (energy);
}

/** Output samples of the exact convolution (in double precision) of the input with the response
    as it is heard. */
std::vector<double> exactAt (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& r,
                             int channel, const std::vector<int>& positions)
{
    const double scale = (double) heardGain (r);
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

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float& peakOfA)
{
    float worst = 0.0f;
    peakOfA = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            peakOfA = std::max (peakOfA, std::abs (a.getSample (ch, i)));
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        }
    return worst;
}
} // namespace

TEST (Engines, EverySpaceSoundsAsBeforeAndAsTheExactConvolution)
{
    const double rate = 48000.0;
    juce::Random random (11);
    juce::AudioBuffer<float> input (2, 40000); // through the head and into the larger partitions
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    std::vector<int> positions;
    for (int i = 0; i < 96; ++i)
        positions.push_back (i);
    for (int i = 96; i < input.getNumSamples(); i += 211)
        positions.push_back (i);

    for (int block : { 64, 512 })
    {
        TarnhollowAudioProcessor p;
        prepare (p, rate, block);

        for (int space = 0; space < SpaceCatalogue::numSpaces; ++space)
        {
            SCOPED_TRACE (TarnhollowAudioProcessor::spaceNames[space] + " in blocks of " + juce::String (block));
            const auto r = response (space);

            auto ours = p.loadIRSync (space);
            ASSERT_NE (ours, nullptr);
            EXPECT_EQ (ours->getLatency(), 0);
            const auto b = runOurs (*ours, input, block);

            JuceEngine before;
            loadJuce (before, r, rate, block);
            const auto a = runJuce (before, input, block);

            float peak = 0.0f;
            const float difference = largestDifference (a, b, peak);
            EXPECT_GT (peak, 0.01f);
            EXPECT_LE (difference, 1.0e-6f * peak);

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
}

TEST (Engines, AnImpulseComesOutAtTheFirstSampleAtEveryHostBlock)
{
    // A block of one sample, the smallest and largest blocks hosts use, and one between.
    for (int block : { 1, 64, 333, 4096 })
    {
        SCOPED_TRACE (block);
        TarnhollowAudioProcessor p;
        prepare (p, 48000.0, block);

        auto engine = p.loadIRSync (27);
        ASSERT_NE (engine, nullptr);

        const auto r = response (27);
        const float gain = heardGain (r);

        juce::AudioBuffer<float> impulse (2, 8192);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        const auto out = runOurs (*engine, impulse, block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < r.getNumSamples(); i += 7)
                ASSERT_NEAR (out.getSample (ch, i), r.getSample (ch, i) * gain, 1.0e-6f) << "channel " << ch << " sample " << i;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = r.getNumSamples(); i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), 0.0f, 1.0e-7f) << "channel " << ch << " sample " << i;
    }
}
