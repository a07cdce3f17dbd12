#pragma once

#include "PluginProcessor.h"

/** Read access to the processor's hand-over state for tests; the processor befriends it. */
struct TarnhollowProcessorProbe
{
    TarnhollowAudioProcessor& p;

    bool prepared() const { return p.prepared; }
    int loadedSpace() const { return p.loadedSpace; }
    int activeSlot() const { return p.activeConv.load(); }
    const TarnhollowAudioProcessor::Engine* engine (int slot) const { return p.convs[(size_t) slot].get(); }
    const TarnhollowAudioProcessor::Engine* current() const { return engine (activeSlot()); }
    const TarnhollowAudioProcessor::Engine* outgoing() const { return engine (1 - activeSlot()); }
    const TarnhollowAudioProcessor::Engine* pending() const { return p.pendingConv.get(); }
    bool pendingReady() const { return p.pendingReady.load(); }
    bool crossfading() const { return p.crossfade.isSmoothing(); }
    const juce::dsp::ProcessSpec& spec() const { return p.spec; }
    float lengthFraction() const { return p.lengthFraction.load(); }
    const juce::SmoothedValue<float>& inputGain() const { return p.inputGain; }
    const juce::SmoothedValue<float>& outputGain() const { return p.outputGain; }
    int maxPreDelay() const { return p.preDelayLine.getMaximumDelayInSamples(); }
    const juce::AudioBuffer<float>& scratch (int which) const
    {
        const juce::AudioBuffer<float>* all[] = { &p.dryBuffer, &p.lofiBuffer, &p.wetA, &p.wetB };
        return *all[which];
    }
    const LofiFilter& lofiFilter() const { return p.lofiFilter; }
    float flutterPhase() const { return p.flutterPhase; }
    void joinLoader()
    {
        if (p.loaderThread.joinable())
            p.loaderThread.join();
    }
    bool loaderRunning() const { return p.loaderThread.joinable(); }
    void setHeadSize (int samples) { p.headSizeOverride = samples; }
};
