#include "ImpulseShaping.h"
#include "PluginProcessor.h"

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

//==================================================================================================
bool TarnhollowAudioProcessor::copySpecForLoading (juce::dsp::ProcessSpec& out)
{
    const juce::SpinLock::ScopedLockType lock (convLock);
    out = spec;
    return out.sampleRate > 0.0 && out.maximumBlockSize > 0 && out.numChannels > 0;
}

std::unique_ptr<TarnhollowAudioProcessor::Engine> TarnhollowAudioProcessor::loadIRSync (int index)
{
    const auto* entry = SpaceCatalogue::irEntry (index);

    if (entry == nullptr)
        return {};

    // Before the first prepareToPlay there is no rate or block size to build an engine for.
    juce::dsp::ProcessSpec specCopy;
    if (! copySpecForLoading (specCopy))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (entry->data, (size_t) entry->size, false)));

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        return {};

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> response ((int) reader->numChannels, frames);
    reader->read (&response, 0, frames, 0, true, true);
    reader.reset();

    shapeImpulseToLength (response, lengthFraction.load (std::memory_order_relaxed));
    normalisePeak (response);

    auto engine = std::make_unique<Engine>();
    engine->prepare (specCopy);
    engine->loadImpulseResponse (std::move (response), specCopy.sampleRate, Engine::Stereo::yes,
                                 Engine::Trim::no, Engine::Normalise::yes);
    return engine;
}
