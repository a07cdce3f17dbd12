#include "ImpulseShaping.h"
#include "PluginProcessor.h"
#include "ResponsePreparation.h"

#include <cmath>

bool TarnhollowAudioProcessor::copySpecForLoading (juce::dsp::ProcessSpec& out)
{
    const juce::SpinLock::ScopedLockType lock (specLock);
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
    return makeEngine (response, (int) specCopy.maximumBlockSize, (int) juce::jmin (specCopy.numChannels, 2u));
}

std::unique_ptr<tarnhollow::convolution::PartitionedConvolver>
    makeEngine (const juce::AudioBuffer<float>& response, int maximumBlockSize, int numChannels)
{
    namespace conv = tarnhollow::convolution;

    if (maximumBlockSize <= 0 || numChannels < 1 || numChannels > 2)
        return {};

    // The spaces were voiced through an engine that scaled every response like this; keeping the
    // scale keeps every saved project's level.
    const auto prepared = conv::prepareLikeJuceConvolution (response.getArrayOfReadPointers(),
                                                            response.getNumChannels(), response.getNumSamples());

    // The engine plays its response from the first sample after load(): no background thread, no
    // placeholder, no fade of its own; the hand-over's crossfade covers a change of space.
    auto engine = std::make_unique<conv::PartitionedConvolver>();
    engine->prepare (maximumBlockSize, numChannels);

    if (! engine->load (prepared.pointers().data(), prepared.numChannels(), prepared.length()))
        return {};

    return engine;
}
