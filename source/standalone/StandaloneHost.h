#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

namespace tarnhollow
{
/** The plug-in played through the machine's audio devices, in place of JUCE's standalone holder:
    its device types are ours from the start (JACK that survives a server restart, ALSA, the dummy
    device), so a saved choice of any of them is honoured, and it keeps playing when the JACK server
    goes away: on the dummy device, with a notice, until a server is there again, when it returns to
    JACK with the connections it had. A device the user chooses in the settings ends that.

    The settings keep JUCE's keys (audioSetup, shouldMuteInput, filterState, lastStateFile), so a
    settings file written by earlier versions is read as it was.

    Message thread only, except the audio callback. */
class StandaloneHost final : private juce::AudioIODeviceCallback,
                             private juce::ChangeListener,
                             private juce::Value::Listener,
                             private juce::Timer
{
public:
    explicit StandaloneHost (juce::PropertySet& settings);
    ~StandaloneHost() override;

    juce::AudioProcessor& getProcessor() { return *processor; }
    juce::AudioDeviceManager& getDeviceManager() { return deviceManager; }

    /** True while the input is muted, as it is until the user says otherwise: speakers feeding a
        microphone would howl through the reverb. Saved as the user sets it. */
    juce::Value& inputMuted() { return muteInput; }
    bool hasFeedbackRisk() const { return feedbackRisk; }

    /** One line on the device the application plays through, when it is not the one chosen (the
        JACK server stopped or is not running); empty otherwise. */
    const juce::String& getDeviceNotice() const { return deviceNotice; }
    std::function<void()> onDeviceNoticeChanged;

    void savePluginState();
    void saveAudioDeviceState();
    void resetToDefaultState();
    void askUserToSaveState();
    void askUserToLoadState();
    void showAudioSettings();

private:
    enum class JackState { notInUse, playing, waitingForServer };

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;
    void timerCallback() override;

    void fallBackToDummy (const juce::String& notice);
    void tryJackAgain();
    void setDeviceNotice (const juce::String& notice);
    juce::String chosenSetup() const;
    juce::File lastStateFile() const;

    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessor> processor;

    class DeviceManager final : public juce::AudioDeviceManager
    {
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
    };

    DeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    int numInputs = 0, numOutputs = 0;
    bool feedbackRisk = false;

    juce::Value muteInput;
    std::atomic<bool> inputIsMuted { true };
    juce::AudioBuffer<float> silence;
    std::vector<const float*> silentInputs;

    JackState jack = JackState::notInUse;
    juce::String setupWhenFallingBack; // the user's choice as it stood; another one ends the wait
    std::unique_ptr<juce::XmlElement> jackSetup;
    int ticksSinceProbe = 0;
    juce::String deviceNotice;

    std::unique_ptr<juce::FileChooser> stateFileChooser;
};
} // namespace tarnhollow
