// The engine against the one it replaces: juce::dsp::Convolution set up and loaded as
// ImpulseLoader.cpp loads it today (non-uniform head, Stereo::yes, Trim::no, Normalise::yes, the
// response given at the engine's rate), fed the same input.

#include "ConvolverTestSupport.h"
#include "PartitionedConvolver.h"
#include "ResponsePreparation.h"
#include "WavFile.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnhollow;
using namespace tarnhollow::testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// As ImpulseLoader.cpp's warmUpEngine: JUCE builds on its own thread and fades in over 50 ms;
// drive it with silence until its response is in and faded, then clear it.
void warmUp (juce::dsp::Convolution& engine, int responseLength)
{
    juce::AudioBuffer<float> silence (2, block);
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    auto runSilence = [&]
    {
        silence.clear();
        juce::dsp::AudioBlock<float> audio (silence);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio));
    };

    while (engine.getCurrentIRSize() != responseLength && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
    {
        runSilence();
        juce::Thread::sleep (1);
    }

    for (int done = 0; done <= (int)std::ceil (0.05 * rate); done += block)
        runSilence();

    engine.reset();
}

Channels runJuce (const Channels& peakNormalised, const Channels& input)
{
    juce::AudioBuffer<float> response ((int)peakNormalised.size(), (int)peakNormalised.front().size());
    for (int c = 0; c < response.getNumChannels(); ++c)
        response.copyFrom (c, 0, peakNormalised[(size_t)c].data(), response.getNumSamples());

    // Today's loader: head 8192 for engines prepared at 256.
    juce::dsp::Convolution engine (juce::dsp::Convolution::NonUniform{8192});
    engine.prepare ({rate, (juce::uint32)block, 2});
    engine.loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::yes,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    warmUp (engine, (int)peakNormalised.front().size());

    const int total = (int)input.front().size();
    Channels output (2, std::vector<float> ((size_t)total));
    juce::AudioBuffer<float> buffer (2, block);

    for (int done = 0; done + block <= total; done += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(size_t)c].data() + done, block);

        juce::dsp::AudioBlock<float> audio (buffer);
        engine.process (juce::dsp::ProcessContextReplacing<float> (audio));

        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + block, output[(size_t)c].data() + done);
    }

    return output;
}
} // namespace

class TodaysEngine : public ::testing::TestWithParam<std::string>
{
};

TEST_P (TodaysEngine, SoundsTheSameWithinAMillionthOfThePeak)
{
    auto wav = readWav (impulsePath (GetParam()));
    normalisePeak (wav.channels);

    const int run = std::min (wav.length(), 60000) + 8 * block;
    const SparseSignal signal (2, run / block * block, 29, 77u);
    const auto input = signal.render();

    const auto expected = runJuce (wav.channels, input);

    std::vector<const float*> pointers;
    for (const auto& c : wav.channels)
        pointers.push_back (c.data());
    const auto prepared = convolution::prepareLikeJuceConvolution (pointers.data(), (int)pointers.size(), wav.length());

    convolution::PartitionedConvolver engine;
    engine.prepare (block, 2);
    ASSERT_TRUE (engine.load (prepared.pointers().data(), prepared.numChannels(), prepared.length()));
    const auto actual = runInBlocks (engine, input, {block});

    double peak = 0.0, worst = 0.0;
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t n = 0; n < expected[c].size(); ++n)
        {
            peak = std::max (peak, std::abs ((double)expected[c][n]));
            worst = std::max (worst, std::abs ((double)expected[c][n] - (double)actual[c][n]));
        }
    }

    EXPECT_GT (peak, 0.0);
    EXPECT_LE (worst, 1e-6 * peak);
}

INSTANTIATE_TEST_SUITE_P (Spaces, TodaysEngine, ::testing::ValuesIn (impulseNames()),
                          [] (const ::testing::TestParamInfo<std::string>& space)
                          { return space.param; });
