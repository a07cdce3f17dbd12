#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

/** The lo-fi stage's arithmetic, free of the processor so it can be checked on plain buffers.
    The processor owns the state (phase, hold values, filter) and passes it in. */

/** Coefficients and per-channel state of the 8 kHz low-pass (transposed direct form II). */
struct LofiFilter
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1[2] {}, s2[2] {};
    bool idle = false; ///< skipped while the lo-fi share is zero
};

/** The filter at rest and nothing held, as after designLofiFilter and preparation. */
void restartLofi (LofiFilter& filter, float (&holdValue)[2], int (&holdCounter)[2]) noexcept;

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

/** The pre-delay in samples for each of numSamples instants, baseSeconds plus the flutter's
    offset, as nextFlutterOffset gives it to within a ten-millionth of the depth; advances the
    phase by numSamples. */
void flutterDelaySamples (float& phase, const FlutterSettings& settings, float baseSeconds, double sampleRate,
                          float* delays, int numSamples) noexcept;

/** tanh saturation of channels [0, numChannels) when the drive is above 0.01 dB. */
void applyPreamp (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float preampDb) noexcept;

/** Sample-and-hold every 8 samples, bit reduction and low-pass, in place on lofiBuffer. */
void runLofiPath (juce::AudioBuffer<float>& lofiBuffer, int numChannels, int numSamples,
                  float (&holdValue)[2], int (&holdCounter)[2], LofiFilter& filter,
                  float (*crusher) (float)) noexcept;

/** runLofiPath on a copy of the block, then mixLofi into it; both channels in one pass where their
    holds run in step, with the same results. lofiBuffer is scratch. */
void runLofiPathAndMix (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& lofiBuffer, int numChannels,
                        int numSamples, float (&holdValue)[2], int (&holdCounter)[2], LofiFilter& filter,
                        float (*crusher) (float), float lofiMix) noexcept;

/** Linear crossfade of the block towards the processed lo-fi copy. */
void mixLofi (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& lofiBuffer,
              int numChannels, int numSamples, float lofiMix) noexcept;

/** The noise's generator: juce::Random's sequence for the same seed (the noise every project was
    made with), inline, so a sample costs a multiply-add instead of a call. */
struct NoiseGenerator
{
    juce::int64 seed = 0;

    void setSeed (juce::int64 newSeed) noexcept { seed = newSeed; }

    float nextFloat() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed * 0x5deece66dULL) + 11) & 0xffffffffffffULL);
        const float result = (float) (juce::uint32) (int) (seed >> 16) / 4294967296.0f;
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }
};

/** Uniform noise in [-amount x 0.02, amount x 0.02); both generators share one seed, so the noise
    sits in the centre of the stereo image. */
void addNoise (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float noiseAmount,
               NoiseGenerator& noiseL, NoiseGenerator& noiseR) noexcept;
