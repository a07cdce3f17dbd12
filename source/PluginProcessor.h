#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "EngineHandOver.h"
#include "LofiStage.h"
#include "PreDelay.h"
#include "SpaceCatalogue.h"

#include <array>
#include <cstdint>
#include <atomic>
#include <memory>
#include <thread>

/** The plug-in's processor: parameters, signal chain and impulse-response loading; its engines
    travel between threads through an EngineHandOver.

    Its member functions are spread over one file per stage of the data's way through it:
    PluginProcessor.cpp (lifecycle, host answers, parameters), SavedState.cpp, SignalChain.cpp
    and ImpulseLoader.cpp.
*/
class TarnhollowAudioProcessor : public juce::AudioProcessor,
                                 public juce::AudioProcessorValueTreeState::Listener
{
public:
    using Engine = EngineHandOver::Engine;

    TarnhollowAudioProcessor();
    ~TarnhollowAudioProcessor() override;

    //==============================================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** A new value of "space" from any thread: built and faded in at once on the message thread
        while prepared, otherwise recorded for the request service. Allocates nothing unless it
        builds, so a host's audio thread may call it. */
    void spaceChanged (float newValue);

    //==============================================================================================
    /** Decodes, shapes and normalises one space's response and returns an engine prepared for the
        current processing spec; empty when the index is out of range, the data cannot be decoded
        or the processor has never been prepared. Never call it on the audio thread. */
    std::unique_ptr<Engine> loadIRSync (int index);

    /** Shapes the four scratch buffers to numChannels x numSamples, reusing their memory. */
    void resizeScratch (int numChannels, int numSamples);

    /** The names of the 30 spaces, in catalogue order (the choices of "space"). */
    static const juce::StringArray spaceNames;

    //==============================================================================================
    juce::AudioProcessorValueTreeState parameters;

    /** The engines and their requests: tests and diagnostics look here, hosts never do. */
    EngineHandOver& engineHandOver() noexcept { return handOver; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (TarnhollowAudioProcessor)

    // The test and benchmark programs look into the hand-over state; nothing else does.
    friend struct TarnhollowProcessorProbe;

    void processChunk (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    bool copySpecForLoading (juce::dsp::ProcessSpec& out);

    /** Remembers which thread is JUCE's message thread; never call it on the audio thread. */
    void noteMessageThread();

    float (*bitCrusher) (float) = &bitCrush;

    /** Where the audio thread reads each parameter's value: looked up by ID once, not per block. */
    struct Values
    {
        std::atomic<float>*reverb, *lofi, *input, *predelay, *length, *width, *preamp, *noise, *flutter, *output,
            *space;
    } values {};

    LofiFilter lofiFilter;
    float holdValue[2] {};
    int holdCounter[2] {};

    int loadedSpace = -1;

    juce::SmoothedValue<float> inputGain { 1.0f };
    juce::SmoothedValue<float> outputGain { 1.0f };

    PreDelay preDelayLine;
    float flutterPhase = 0.0f;

    juce::dsp::ProcessSpec spec {};
    // Guards spec against a prepareToPlay on one thread while another builds an engine; the audio
    // thread never takes it.
    juce::SpinLock specLock;

    std::atomic<float> lengthFraction { 1.0f };
    double lastLengthFraction = 1.0;

    std::atomic<bool> prepared { false };
    std::atomic<juce::Thread::ThreadID> messageThreadId { nullptr };

    NoiseGenerator noiseL, noiseR;

    juce::AudioBuffer<float> dryBuffer, lofiBuffer, wetA, wetB;

    // The longest chunk the chain runs at once: what the engines and scratch buffers were prepared
    // for. A longer host block is split, so nothing grows on the audio thread.
    int chunkCapacity = 0;

    // Last member: its request service builds through loadIRSync, so it stops before the rest goes.
    EngineHandOver handOver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnhollowAudioProcessor)
};
