#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "LofiStage.h"
#include "SpaceCatalogue.h"

#include <array>
#include <cstdint>
#include <atomic>
#include <memory>
#include <thread>

/** The plug-in's processor: parameters, signal chain, impulse-response loading and the hand-over
    of convolution engines between the message, loader and audio threads.

    Its member functions are spread over one file per stage of the data's way through it:
    PluginProcessor.cpp (lifecycle, host answers, parameters), SavedState.cpp, SignalChain.cpp,
    ImpulseLoader.cpp and EngineHandOver.cpp.
*/
class TarnhollowAudioProcessor : public juce::AudioProcessor,
                                 public juce::AudioProcessorValueTreeState::Listener
{
public:
    using Engine = juce::dsp::Convolution;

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

    //==============================================================================================
    /** Decodes, shapes and normalises one space's response and returns an engine prepared for the
        current processing spec; empty when the index is out of range, the data cannot be decoded
        or the processor has never been prepared. Never call it on the audio thread. */
    std::unique_ptr<Engine> loadIRSync (int index);

    /** Starts the background loader for one space. Message thread only. */
    void requestIR (int spaceIndex);

    /** Makes the given engine the current one: at once, or with the 20 ms crossfade. */
    void swapInNewConv (std::unique_ptr<Engine> newEngine, bool immediate);

    /** Shapes the four scratch buffers to numChannels x numSamples, reusing their memory. */
    void resizeScratch (int numChannels, int numSamples);

    /** The names of the 30 spaces, in catalogue order (the choices of "space"). */
    static const juce::StringArray spaceNames;

    //==============================================================================================
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<int> requestedSpace { -1 };
    std::atomic<bool> loadInProgress { false };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (TarnhollowAudioProcessor)

    // The test and benchmark programs look into the hand-over state; nothing else does.
    friend struct TarnhollowProcessorProbe;

    void runConvolutionStage (juce::AudioBuffer<float>& block, int numChannels, int numSamples);
    static void loaderTask (juce::WeakReference<TarnhollowAudioProcessor> processor, int index,
                            std::uint32_t switchesAtRequest);
    bool copySpecForLoading (juce::dsp::ProcessSpec& out);

    float (*bitCrusher) (float) = &bitCrush;

    LofiFilter lofiFilter;
    float holdValue[2] {};
    int holdCounter[2] {};

    int loadedSpace = -1;

    juce::SmoothedValue<float> inputGain { 1.0f };
    juce::SmoothedValue<float> outputGain { 1.0f };

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> preDelayLine { 96000 };
    float flutterPhase = 0.0f;

    juce::dsp::ProcessSpec spec {};

    std::atomic<float> lengthFraction { 1.0f };
    double lastLengthFraction = 1.0;

    std::array<std::unique_ptr<Engine>, 2> convs;
    std::atomic<int> activeConv { 0 };
    juce::SmoothedValue<float> crossfade { 0.0f };

    std::atomic<bool> pendingReady { false };
    std::unique_ptr<Engine> pendingConv;
    juce::SpinLock convLock;

    bool prepared = false;

    juce::Random noiseL, noiseR;

    std::thread loaderThread;
    std::atomic<bool> cancelLoad { false };

    // Counts immediate switches, so a background engine that finishes after one can tell that it
    // has been overtaken.
    std::atomic<std::uint32_t> immediateSwitches { 0 };

    juce::AudioBuffer<float> dryBuffer, lofiBuffer, wetA, wetB;

    // Benchmarks try other head sizes of the engines' partitioning: 0 uses the built-in choice,
    // a negative size JUCE's uniform partitioning.
    int headSizeOverride = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnhollowAudioProcessor)
};
