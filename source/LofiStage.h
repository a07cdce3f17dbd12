#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The lo-fi stage's arithmetic, free of the processor so it can be checked on plain buffers.
    The processor owns the state (phase, hold values, filter) and passes it in. */

/** Coefficients and per-channel state of the 8 kHz low-pass (transposed direct form II). */
struct LofiFilter
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1[2] {}, s2[2] {};
};

/** Rounds to steps of 1/128, halves away from zero. */
float bitCrush (float x) noexcept;

/** Second-order Butterworth low-pass at 8 kHz by the bilinear transform, designed in double
    precision. Below about 17.8 kHz the corner would come so close to Nyquist that the filter
    rings or blows up, so there it drops to 0.45 x the sample rate instead. The state is cleared. */
void designLofiFilter (LofiFilter& filter, double sampleRate) noexcept;

/** The flutter's deepest excursion: the pre-delay grows by up to this much. */
inline constexpr float maxFlutterDepthSeconds = 0.02f;

/** Flutter: a slow sine that lengthens the pre-delay by 0 to depth seconds. */
struct FlutterSettings
{
    float depth = 0.0f;     // seconds
    float increment = 0.0f; // radians per sample
};

FlutterSettings flutterForBlock (float flutterAmount, float sampleRate) noexcept;

/** The extra delay in seconds for this sample; advances the phase by one sample. */
float nextFlutterOffset (float& phase, const FlutterSettings& settings) noexcept;

/** tanh saturation of channels [0, numChannels) when the drive is above 0.01 dB. */
void applyPreamp (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float preampDb) noexcept;

/** Sample-and-hold every 8 samples, bit reduction and low-pass, in place on lofiBuffer. */
void runLofiPath (juce::AudioBuffer<float>& lofiBuffer, int numChannels, int numSamples,
                  float (&holdValue)[2], int (&holdCounter)[2], LofiFilter& filter,
                  float (*crusher) (float)) noexcept;

/** Linear crossfade of the block towards the processed lo-fi copy. */
void mixLofi (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& lofiBuffer,
              int numChannels, int numSamples, float lofiMix) noexcept;

/** Uniform noise in [-amount x 0.02, amount x 0.02); both generators share one seed, so the noise
    sits in the centre of the stereo image. */
void addNoise (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float noiseAmount,
               juce::Random& noiseL, juce::Random& noiseR) noexcept;
