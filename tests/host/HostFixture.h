#pragma once

#include "platform/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host would. */
namespace HostFixture
{
juce::File bundle();

/** The description a host's scan gives, or a failed test's message. */
juce::PluginDescription describe();

/** A new instance, prepared at the given rate and block size unless told otherwise. */
std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate = 48000.0, int blockSize = 512);

/** The VST3 parameter number a host stores for a parameter ID. */
juce::String vst3ParameterNumber (const juce::String& id);

/** A host parameter by its ID ("reverb", ...); nullptr when the host does not see it. */
juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& id);

/** Turns the message loop until the condition holds or the time is up. */
bool pumpUntil (const std::function<bool()>& condition, int milliseconds);

/** Turns the message loop for a while, delivering whatever is posted meanwhile. */
void pumpFor (int milliseconds);

/** What a host keeps of the plug-in in a project: the component's block, as the plug-in wrote it
    (JUCE's hosting wraps it with the controller's in its own XML). */
juce::MemoryBlock componentBlock (juce::AudioPluginInstance& instance);

/** The answer to an impulse after a fixed number of settling blocks: the flutter's phase moves with
    every block, so two instances compared must have played the same number. */
inline juce::AudioBuffer<float> impulseAnswerAfterBlocks (juce::AudioPluginInstance& instance, int block, int length)
{
    juce::AudioBuffer<float> silence (2, block);
    juce::MidiBuffer midi;

    // Long enough, in real time, for an engine built in the background to have faded in.
    for (int i = 0; i < 300; ++i)
    {
        silence.clear();
        instance.processBlock (silence, midi);
        juce::Thread::sleep (3);
    }

    juce::AudioBuffer<float> heard (2, length);
    heard.clear();
    heard.setSample (0, 0, 1.0f);
    heard.setSample (1, 0, 1.0f);

    for (int start = 0; start < length; start += block)
    {
        juce::AudioBuffer<float> chunk (heard.getArrayOfWritePointers(), 2, start, block);
        instance.processBlock (chunk, midi);
    }

    return heard;
}
} // namespace HostFixture
