/*
 * Lets tests look inside a processor without changing it. A probe holds only a reference, so each
 * call reads the value of that moment and the processor must outlive the probe. Questions about
 * engines take a new snapshot each time, so two calls in a row can differ if the hand-over moves
 * on between them.
 */
#pragma once

#include "PluginProcessor.h"

/** Read access to the processor's private state for tests; the processor befriends it. The
    engines are the hand-over's, seen through its own snapshot. */
struct TarnhollowProcessorProbe
{
    TarnhollowAudioProcessor& p;

    bool prepared() const { return p.prepared.load(); }
    int loadedSpace() const { return p.loadedSpace; }
    EngineHandOver::Snapshot engines() const { return p.engineHandOver().snapshot(); }
    const TarnhollowAudioProcessor::Engine* current() const { return engines().current; }
    const TarnhollowAudioProcessor::Engine* outgoing() const { return engines().outgoing; }
    const TarnhollowAudioProcessor::Engine* pending() const { return engines().pending; }
    bool pendingReady() const { return pending() != nullptr; }
    bool crossfading() const { return engines().crossfading; }
    const juce::dsp::ProcessSpec& spec() const { return p.spec; }
    float lengthFraction() const { return p.lengthFraction.load(); }
    const juce::SmoothedValue<float>& inputGain() const { return p.inputGain; }
    const juce::SmoothedValue<float>& outputGain() const { return p.outputGain; }
    int maxPreDelay() const { return p.preDelayLine.getMaximumDelayInSamples(); }
    /* Index 0 is the dry buffer, 1 the lofi buffer, 2 wetA and 3 wetB. The index is not checked,
       so it must lie in that range. */
    const juce::AudioBuffer<float>& scratch (int which) const
    {
        const juce::AudioBuffer<float>* all[] = { &p.dryBuffer, &p.lofiBuffer, &p.wetA, &p.wetB };
        return *all[which];
    }
    const LofiFilter& lofiFilter() const { return p.lofiFilter; }
    float flutterPhase() const { return p.flutterPhase; }
    bool loaderRunning() const { return p.engineHandOver().isLoading(); }
};
