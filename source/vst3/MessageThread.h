// What the VST3 front needs of JUCE's message thread, declared without JUCE so that the factory
// and the host-call guard need no JUCE header. The message thread is the host's UI thread once the
// host has given the plug-in its run loop, and JUCE's own plug-in message thread before that.
#pragma once

namespace tarnhollow::vst3
{
/** Hands deliver (context) to JUCE's message thread; drop (context) follows once the message is
    gone, delivered or not (a message loop that shuts down discards what it still holds). */
void postToMessageThread (void (*deliver) (void*), void (*drop) (void*), void* context);

/** Called with every instance the factory makes: once JUCE is up, registers the exit step that
    stops JUCE's message and timer threads before the module's statics are destroyed
    (platform/ExitStep.h). */
void stopJuceThreadsAtExit();
} // namespace tarnhollow::vst3
