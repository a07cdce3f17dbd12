#include "LofiStage.h"

#include <cmath>

namespace
{
constexpr double piTimesCorner = 25132.741228718343; // pi x 8000 Hz
constexpr double cornerHz = 8000.0;
// Closer to Nyquist than this, the poles sit so near -1 that float coefficients ring or blow up.
constexpr double highestCornerShare = 0.45;
constexpr float twoPi = 6.2831855f;
constexpr float preampThresholdDb = 0.01f;
constexpr float filterFlushLevel = 1.0e-8f;
constexpr int holdPeriod = 8;
constexpr float noisePeak = 0.02f;
} // namespace

float bitCrush (float x) noexcept
{
    return std::round (x * 128.0f) / 128.0f;
}

void designLofiFilter (LofiFilter& filter, double sampleRate) noexcept
{
    const auto piFc = cornerHz <= highestCornerShare * sampleRate
                          ? piTimesCorner
                          : juce::MathConstants<double>::pi * highestCornerShare * sampleRate;
    const auto c = 1.0 / std::tan (piFc / sampleRate);
    const auto a0 = 1.0 + std::sqrt (2.0) * c + c * c;

    filter.b0 = (float) (1.0 / a0);
    filter.b1 = (float) (2.0 / a0);
    filter.b2 = (float) (1.0 / a0);
    filter.a1 = (float) (2.0 * (1.0 - c * c) / a0);
    filter.a2 = (float) ((1.0 - std::sqrt (2.0) * c + c * c) / a0);

    for (int ch = 0; ch < 2; ++ch)
        filter.s1[ch] = filter.s2[ch] = 0.0f;
}

FlutterSettings flutterForBlock (float flutterAmount, float sampleRate) noexcept
{
    const float rate = 0.1f + 3.4f * flutterAmount;
    return { flutterAmount * maxFlutterDepthSeconds, rate * twoPi / sampleRate };
}

float nextFlutterOffset (float& phase, const FlutterSettings& settings) noexcept
{
    const float s = sinf (phase);
    phase += settings.increment;

    if (phase > twoPi)
        phase -= twoPi;

    return (s * 0.5f + 0.5f) * settings.depth;
}

void applyPreamp (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float preampDb) noexcept
{
    if (! (preampDb > preampThresholdDb))
        return;

    const float drive = juce::Decibels::decibelsToGain (preampDb * 0.5f);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = block.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            x[i] = tanhf (x[i] * drive);
    }
}

void runLofiPath (juce::AudioBuffer<float>& lofiBuffer, int numChannels, int numSamples,
                  float (&holdValue)[2], int (&holdCounter)[2], LofiFilter& f,
                  float (*crusher) (float)) noexcept
{
    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
    {
        auto* x = lofiBuffer.getWritePointer (ch);
        float s1 = f.s1[ch], s2 = f.s2[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            if (holdCounter[ch] < 2)
            {
                holdValue[ch] = x[i];
                holdCounter[ch] = holdPeriod;
            }
            else
            {
                --holdCounter[ch];
            }

            const float q = crusher (holdValue[ch]);
            float y = f.b0 * q + s1;

            // Explicit flush: the filter's tail would otherwise crawl through denormals.
            if (y >= -filterFlushLevel && y <= filterFlushLevel)
                y = 0.0f;

            s1 = f.b1 * q - f.a1 * y + s2;
            s2 = f.b2 * q - f.a2 * y;
            x[i] = y;
        }

        f.s1[ch] = s1;
        f.s2[ch] = s2;
    }
}

void mixLofi (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& lofiBuffer,
              int numChannels, int numSamples, float lofiMix) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        block.applyGain (ch, 0, numSamples, 1.0f - lofiMix);
        lofiBuffer.applyGain (ch, 0, numSamples, lofiMix);
        block.addFrom (ch, 0, lofiBuffer, ch, 0, numSamples);
    }
}

void addNoise (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float noiseAmount,
               juce::Random& noiseL, juce::Random& noiseR) noexcept
{
    if (! (noiseAmount > 0.0001f))
        return;

    const float amplitude = noiseAmount * noisePeak;
    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += amplitude * (2.0f * noiseL.nextFloat() - 1.0f);

        if (right != nullptr)
            right[i] += amplitude * (2.0f * noiseR.nextFloat() - 1.0f);
    }
}
