/*
 * Scans the built bundle for its one plug-in, creates instances from a fresh scan each time, and
 * finds their parameters and saved state the way a host stores them. Failures are recorded without
 * stopping the test, so callers must check for a null instance themselves.
 */
#include "HostFixture.h"

#include <gtest/gtest.h>

juce::File HostFixture::bundle()
{
    return juce::File (TARNHOLLOW_VST3_BUNDLE);
}

juce::PluginDescription HostFixture::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());

    if (found.size() != 1)
    {
        ADD_FAILURE() << "the host found " << found.size() << " plug-ins in " << bundle().getFullPathName();
        return {};
    }

    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostFixture::instantiate (double sampleRate, int blockSize)
{
    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());

    juce::String error;
    auto instance = manager.createPluginInstance (describe(), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "the host could not create the plug-in: " << error;

    return instance;
}

juce::String HostFixture::vst3ParameterNumber (const juce::String& id)
{
    // The wrapper keys each parameter by a 31-bit hash of its ID string.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* HostFixture::parameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto number = vst3ParameterNumber (id);

    for (auto* p : instance.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == number)
                return p;

    return nullptr;
}

bool HostFixture::pumpUntil (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of zero. The thread sleeps only when no message was dispatched, so a backlog is worked
    // off without pauses.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        if (! tarnhollow::dispatchNextMessage())
            juce::Thread::sleep (1);
    }

    return true;
}

void HostFixture::pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

juce::MemoryBlock HostFixture::componentBlock (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostBlock, component;
    instance.getStateInformation (hostBlock);

    // A block that is not JUCE's XML, or has no IComponent element, leaves the result empty.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize()))
        if (auto* part = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (part->getAllSubText());

    return component;
}
