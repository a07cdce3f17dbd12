#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <optional>

/** Cuts a response to a fraction of its length with a linear fade of at most 2048 samples.
    The fraction is limited to [0.1, 1]. Returns the number of samples kept before the fade. */
int shapeImpulseToLength (juce::AudioBuffer<float>& response, float lengthFraction);

/** Scales all channels by one gain so that the loudest sample is exactly +-1.0; a silent
    response is left alone. */
void normalisePeak (juce::AudioBuffer<float>& response);

/** Decodes an embedded WAV file, every channel, every frame; nothing when no format accepts it. */
std::optional<juce::AudioBuffer<float>> readImpulse (const void* data, size_t size);

/** The block size the engines are prepared for, at least the host's largest block. */
juce::uint32 convolutionBlockSize (juce::uint32 hostMaximumBlockSize) noexcept;

/** The head size of the non-uniformly partitioned engine prepared for the given block size. */
int convolutionHeadSize (juce::uint32 engineBlockSize) noexcept;

/** The host's processing spec as the engines are prepared with it. */
juce::dsp::ProcessSpec convolutionSpec (juce::dsp::ProcessSpec hostSpec) noexcept;

/** Blocks until a freshly loaded engine plays its response rather than JUCE's placeholder. */
void warmUpEngine (juce::dsp::Convolution& engine, const juce::dsp::ProcessSpec& spec, int responseLength);
