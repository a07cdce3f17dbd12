#include "ClapProcessorLink.h"
#include "PluginProcessor.h"

#include <cstring>
#include <stdexcept>

namespace tarnhollow::clap
{
namespace
{
// Set while this link itself changes parameters, on the thread that changes them: the listener
// then knows the change is the host's (or a restored state's), not the user's in the editor.
thread_local bool changingFromHost = false;

struct HostChange
{
    HostChange() noexcept { changingFromHost = true; }
    ~HostChange() { changingFromHost = false; }
};

// The envelope of the processor's saved block: its magic number and length.
constexpr std::uint32_t stateMagic = 0x21324356;
constexpr size_t stateHeaderBytes = 8;
} // namespace

ProcessorLink::ProcessorLink (EditListener& listener)
    : editListener (listener), processor (std::make_unique<TarnhollowAudioProcessor>())
{
    // Stereo in and out always: a host's mono input is spread over both channels before it gets
    // here, which is what the processor does with the VST3's mono input bus.
    processor->setPlayConfigDetails (2, 2, 44100.0, 1024);

    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (p->getParameterIndex() < numParameters)
                parameters[(size_t) p->getParameterIndex()] = ranged;

    for (int i = 0; i < numParameters; ++i)
        if (parameters[(size_t) i] == nullptr || parameters[(size_t) i]->paramID != parameterSpecs[(size_t) i].key)
            throw std::logic_error ("the processor's parameters are not the table's");

    for (auto* p : parameters)
        p->addListener (this);
}

ProcessorLink::~ProcessorLink()
{
    for (auto* p : parameters)
        p->removeListener (this);
}

//==================================================================================================
void ProcessorLink::setParameter (int index, double value) noexcept
{
    if (index < 0 || index >= numParameters)
        return;

    auto* p = parameters[(size_t) index];
    const float normalised = p->convertTo0to1 ((float) value);

    if (normalised == p->getValue())
        return;

    const HostChange fromHost;
    p->setValueNotifyingHost (normalised);
}

double ProcessorLink::getParameter (int index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return 0.0;

    auto* p = parameters[(size_t) index];
    return (double) p->convertFrom0to1 (p->getValue());
}

void ProcessorLink::parameterValueChanged (int index, float normalised)
{
    if (! changingFromHost && index >= 0 && index < numParameters)
        editListener.parameterEdited (index, (double) parameters[(size_t) index]->convertFrom0to1 (normalised));
}

void ProcessorLink::parameterGestureChanged (int index, bool starting)
{
    if (! changingFromHost && index >= 0 && index < numParameters)
        editListener.gestureChanged (index, starting);
}

//==================================================================================================
void ProcessorLink::prepare (double sampleRate, int maxBlock)
{
    processor->setPlayConfigDetails (2, 2, sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);
}

void ProcessorLink::release()
{
    processor->releaseResources();
}

void ProcessorLink::process (float* const* channels, int numSamples, bool offline) noexcept
{
    processor->setNonRealtime (offline);
    juce::AudioBuffer<float> block (channels, 2, numSamples);
    processor->processBlock (block, noMidi);
}

//==================================================================================================
juce::MemoryBlock ProcessorLink::save()
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return block;
}

bool ProcessorLink::load (const void* data, size_t size)
{
    if (data == nullptr || size <= stateHeaderBytes || size > (size_t) std::numeric_limits<int>::max()
        || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return false;

    const HostChange fromHost;
    processor->setStateInformation (data, (int) size);
    return true;
}

double ProcessorLink::tailSeconds() const
{
    return processor->getTailLengthSeconds();
}

std::unique_ptr<juce::AudioProcessorEditor> ProcessorLink::createEditor()
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditor());
}
} // namespace tarnhollow::clap
