#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <optional>

namespace tarnhollow::convolution
{
class PartitionedConvolver;
}

/** Cuts a response to a fraction of its length with a linear fade of at most 2048 samples.
    The fraction is limited to [0.1, 1]. Returns the number of samples kept before the fade. */
int shapeImpulseToLength (juce::AudioBuffer<float>& response, float lengthFraction);

/** Scales all channels by one gain so that the loudest sample is exactly +-1.0; a silent
    response is left alone. */
void normalisePeak (juce::AudioBuffer<float>& response);

/** Decodes an embedded WAV file, every channel, every frame; nothing when no format accepts it. */
std::optional<juce::AudioBuffer<float>> readImpulse (const void* data, size_t size);

/** An engine playing `response` as the processor hears it: its first two channels, scaled by
    0.125 over the root of the larger channel's energy (the level the mix was voiced with), at the
    rate it was decoded at. `maximumBlockSize` is the host's largest block, which the engine's
    partitioning is chosen for; `numChannels` (1 or 2) the channels it convolves. Never call it on
    the audio thread; nothing when the arguments are unusable. */
std::unique_ptr<tarnhollow::convolution::PartitionedConvolver>
    makeEngine (const juce::AudioBuffer<float>& response, int maximumBlockSize, int numChannels);
