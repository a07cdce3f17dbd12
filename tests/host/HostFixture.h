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
} // namespace HostFixture
