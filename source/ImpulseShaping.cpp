#include "ImpulseShaping.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int maxFadeSamples = 2048;
constexpr float shortestLengthFraction = 0.1f;
} // namespace

int shapeImpulseToLength (juce::AudioBuffer<float>& response, float lengthFraction)
{
    // NaN would slip through both limits, so it counts as the full length.
    float f = std::isnan (lengthFraction) ? 1.0f : juce::jmin (lengthFraction, 1.0f);
    if (f < shortestLengthFraction)
        f = shortestLengthFraction;

    const int total = response.getNumSamples();
    const int keepSamples = (int) std::round ((float) total * f);
    const int rest = total - keepSamples;
    const int fadeSamples = juce::jmin (rest, maxFadeSamples);

    if (response.getNumChannels() >= 1 && rest >= 1)
    {
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
        {
            auto* x = response.getWritePointer (ch, keepSamples);

            for (int j = 0; j < fadeSamples; ++j)
                x[j] *= 1.0f - (float) j / (float) fadeSamples;
        }
    }

    response.setSize (response.getNumChannels(), keepSamples + fadeSamples, true, false, true);
    return keepSamples;
}

void normalisePeak (juce::AudioBuffer<float>& response)
{
    if (response.hasBeenCleared())
        return;

    float peak = 0.0f;

    for (int ch = 0; ch < response.getNumChannels(); ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (response.getReadPointer (ch),
                                                                       response.getNumSamples());
        peak = juce::jmax (peak, -range.getStart(), range.getEnd());
    }

    if (! (peak > 0.0f))
        return;

    // 1 / peak can miss by one unit in the last place, which would leave the loudest sample at
    // 0.99999994; nudge the gain until the peak lands on exactly 1.
    float gain = 1.0f / peak;

    for (int attempt = 0; attempt < 4 && peak * gain != 1.0f; ++attempt)
        gain = std::nextafter (gain, peak * gain < 1.0f ? std::numeric_limits<float>::max() : 0.0f);

    for (int ch = 0; ch < response.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (response.getWritePointer (ch), gain, response.getNumSamples());
}

std::optional<juce::AudioBuffer<float>> readImpulse (const void* data, size_t size)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (data, size, false)));

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        return std::nullopt;

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> response ((int) reader->numChannels, frames);
    reader->read (&response, 0, frames, 0, true, true);
    return response;
}
