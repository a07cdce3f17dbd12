#include "PluginProcessor.h"

#include <cmath>

namespace
{
/** JUCE reads "nan", "inf" and overflowing numbers such as "1e999" as non-finite floats, and a
    NaN would pass straight through the parameter's range limits. Such a value is replaced by the
    parameter's current value, so a damaged project can never put a parameter out of range. */
void replaceNonFiniteValues (juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* child : root.getChildIterator())
    {
        if (! child->hasAttribute ("value"))
            continue;

        const auto id = child->getStringAttribute ("id");
        auto* current = parameters.getRawParameterValue (id);

        if (current == nullptr)
            continue;

        const auto value = (float) juce::var (child->getStringAttribute ("value"));

        if (! std::isfinite (value))
            child->setAttribute ("value", (double) current->load());
    }
}
} // namespace

void TarnhollowAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnhollowAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    replaceNonFiniteValues (*xml, parameters);
    parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
