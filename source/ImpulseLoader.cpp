#include "ImpulseShaping.h"
#include "PluginProcessor.h"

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

    auto decoded = readImpulse (entry->data, (size_t) entry->size);

    if (! decoded)
        return {};

    auto response = std::move (*decoded);
    shapeImpulseToLength (response, lengthFraction.load (std::memory_order_relaxed));
    normalisePeak (response);

    auto engine = std::make_unique<Engine>();
    engine->prepare (specCopy);
    engine->loadImpulseResponse (std::move (response), specCopy.sampleRate, Engine::Stereo::yes,
                                 Engine::Trim::no, Engine::Normalise::yes);
    return engine;
}
