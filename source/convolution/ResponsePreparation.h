#pragma once

#include <vector>

namespace tarnhollow::convolution
{

/** A response ready for PartitionedConvolver::load: one or two channels of equal length. */
struct PreparedResponse
{
    std::vector<std::vector<float>> channels;

    int length() const noexcept { return channels.empty() ? 0 : (int)channels.front().size(); }
    int numChannels() const noexcept { return (int)channels.size(); }
    std::vector<const float*> pointers() const;
};

/** What juce::dsp::Convolution::loadImpulseResponse (buffer, rate, Stereo::yes, Trim::no,
    Normalise::yes) does to a response already at the engine's sample rate (JUCE 7.0.5,
    juce_Convolution.cpp): keeps the first two channels (a response with no channels or no
    samples becomes a single unit impulse), then scales every channel by one factor,
    0.125 / sqrt (the largest of the channels' sums of squares), or 1 when that sum is below
    1e-8. The sums are taken in single precision in sample order, as JUCE takes them, so the
    factor is JUCE's to the bit.

    It does not resample: JUCE resamples (ResamplingAudioSource) only when the rate given with
    the response differs from the engine's, which a caller keeps doing before this if it needs it. */
PreparedResponse prepareLikeJuceConvolution (const float* const* channels, int numChannels, int numSamples);

/** The factor above for the given channels. */
float juceNormalisationFactor (const float* const* channels, int numChannels, int numSamples) noexcept;

} // namespace tarnhollow::convolution
