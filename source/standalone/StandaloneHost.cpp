/*
 * Runs the plug-in's processor on an audio device and keeps it running when the JACK server stops.
 * Each audio block goes through the mute check to a player, which calls the processor. A small
 * state machine (playing, waiting for the server, not in use) is driven by a timer, which notices
 * a lost server and probes for a new one, and by change messages from the device manager, which
 * reveal a choice made by the user. Falling back and returning are not recorded as the user's
 * choice, so the saved audio setup stays theirs. The settings also hold the plug-in's state, the
 * mute and the last state file.
 */
#include "StandaloneHost.h"

#include "DummyAudioDevice.h"
#include "JackAudioDevice.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <cstdio>

namespace tarnhollow
{
namespace
{
// How often the device is looked at, and how many looks between two asks whether a JACK server is
// there again: a restarted server is played through within about a second.
constexpr int checkIntervalMs = 250;
constexpr int checksPerProbe = 4;

/** The audio settings: JUCE's device selector, and the input's mute under it. */
class AudioSettings final : public juce::Component
{
public:
    // The host's device manager and mute value are used by reference, so both must outlive this
    // component.
    AudioSettings (juce::AudioDeviceManager& devices, int maxInputs, int maxOutputs, juce::Value& muted, bool showMute)
        : selector (devices, 0, maxInputs, 0, maxOutputs, true, false, true, false),
          muteButton ("Mute audio input (speakers near a microphone would feed back)")
    {
        // An opaque component has to cover its whole area, which is what the fill in paint() does.
        setOpaque (true);
        addAndMakeVisible (selector);

        // Shares the host's value instead of copying it, so a click on the button reaches
        // StandaloneHost::valueChanged.
        muteButton.getToggleStateValue().referTo (muted);
        addAndMakeVisible (muteButton);
        muteButton.setVisible (showMute);

        // Comes last because it triggers resized(), which needs the button's visibility to be
        // decided.
        setSize (520, 420);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto area = getLocalBounds();

        // The strip comes off the top only when the button shows, else the selector gets the whole
        // area. With an item height of 24 the strip is 32 high and the button in it 24, with 16
        // free at either side.
        if (muteButton.isVisible())
            muteButton.setBounds (area.removeFromTop (selector.getItemHeight() + 8).reduced (16, 4));

        selector.setBounds (area);
    }

private:
    juce::AudioDeviceSelectorComponent selector;
    juce::ToggleButton muteButton;
};

/** An instance of the plug-in that knows it runs in the standalone application. */
std::unique_ptr<juce::AudioProcessor> makeStandaloneProcessor()
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    // The AudioProcessor constructor picks this type up, so it must be set before
    // createPluginFilter() and put back after it, or a processor created later would count as
    // standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

void showError (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::WarningIcon)
                                                           .withTitle (title).withMessage (message).withButton ("OK"),
                                  nullptr);
}

// One line of text for a setup, so that two setups can be compared as strings; no setup gives an
// empty string.
juce::String describe (const juce::XmlElement* setup)
{
    return setup != nullptr ? setup->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}
} // namespace

void StandaloneHost::DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // In the order of preference when nothing was chosen: the first with a device is opened.
    types.add (new JackAudioDeviceType());

    // The factory returns null where JUCE has no ALSA support built in; the array owns what is
    // added.
    if (auto* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add (alsa);

    types.add (new DummyAudioDeviceType());
}

StandaloneHost::StandaloneHost (juce::PropertySet& settingsToUse) : settings (settingsToUse)
{
    processor = makeStandaloneProcessor();
    // Done before the channel counts are read: only the main buses are fed from the device.
    processor->disableNonMainBuses();
    // Provisional values, until the player prepares the processor with the device's own rate and
    // block size.
    processor->setRateAndBufferSizeDetails (44100, 512);

    numInputs = processor->getMainBusNumInputChannels();
    numOutputs = processor->getMainBusNumOutputChannels();
    feedbackRisk = numInputs > 0 && numOutputs > 0;

    // Muted unless the settings say otherwise. The flag is set by hand here because the listener
    // hears of later changes only.
    muteInput = settings.getBoolValue ("shouldMuteInput", true);
    inputIsMuted = (bool) muteInput.getValue();
    muteInput.addListener (this);

    // Added before a device is opened, so that audioDeviceAboutToStart has sized the silent
    // buffers before the first block. The player has no processor yet, so nothing of the plug-in
    // runs while its state is restored below.
    deviceManager.addAudioCallback (this);
    const auto saved = settings.getXmlValue ("audioSetup");
    deviceManager.initialise (numInputs, numOutputs, saved.get(), true);

    if (const auto data = settings.getValue ("filterState"); data.isNotEmpty())
    {
        juce::MemoryBlock state;

        // Text that does not decode, or decodes to nothing, leaves the processor in its default
        // state.
        if (state.fromBase64Encoding (data) && state.getSize() > 0)
            processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    // From here on the audio thread may call the processor, so its state is restored before this.
    player.setProcessor (processor.get());

    const auto* device = deviceManager.getCurrentAudioDevice();
    // The explicit choice, not what is open now: null when nothing was ever chosen, and still the
    // JACK setup when JACK was chosen but could not be opened. Comparing it with the open device
    // tells those cases apart.
    const auto chosen = deviceManager.createStateXml();

    if (chosen != nullptr && chosen->getStringAttribute ("deviceType") == JackAudioDeviceType::typeName
        && (device == nullptr || device->getTypeName() != JackAudioDeviceType::typeName))
    {
        fallBackToDummy ("No JACK server is running: Tarnhollow plays silently until one starts (or choose a device in Settings).");
    }
    else if (device == nullptr || device->getTypeName() == DummyAudioDeviceType::typeName)
    {
        if (device == nullptr)
            deviceManager.setCurrentAudioDeviceType (DummyAudioDeviceType::typeName, false);

        if (chosen == nullptr)
            std::fprintf (stderr, "Tarnhollow: no sound card found, running on the dummy device\n");
    }

    if (auto* current = deviceManager.getCurrentAudioDevice(); current != nullptr && current->getTypeName() == JackAudioDeviceType::typeName)
        jack = JackState::playing;

    // Both callbacks act on the JACK state, so they start only once it is settled.
    deviceManager.addChangeListener (this);
    startTimer (checkIntervalMs);
}

StandaloneHost::~StandaloneHost()
{
    // The order matters: callbacks that could switch devices end first, the setup is saved while
    // the manager still has it, and the player lets go of the processor before that is destroyed.
    stopTimer();
    deviceManager.removeChangeListener (this);
    saveAudioDeviceState();
    player.setProcessor (nullptr);
    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();
    processor = nullptr;
}

//==================================================================================================
void StandaloneHost::audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns, float* const* outputs,
                                                       int numOuts, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext& context)
{
    // Runs on the audio thread, so it only reads the atomic flag and swaps pointers to buffers
    // prepared earlier. The swap is made when the block fits them: prepared for 2 channels of 512
    // samples, it takes up to 2 inputs and 512 samples.
    if (inputIsMuted.load() && numIns > 0 && numIns <= (int) silentInputs.size() && numSamples <= silence.getNumSamples())
        inputs = silentInputs.data();

    player.audioDeviceIOCallbackWithContext (inputs, numIns, outputs, numOuts, numSamples, context);
}

void StandaloneHost::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // At least one channel and one sample, so a device without inputs still gives valid buffers.
    // The pointers are taken after setSize(), which may move the memory, and everything is ready
    // before the player is told.
    const auto channels = std::max (1, device->getActiveInputChannels().countNumberOfSetBits());
    silence.setSize (channels, std::max (1, device->getCurrentBufferSizeSamples()));
    silence.clear();
    silentInputs.assign ((size_t) channels, nullptr);

    for (int i = 0; i < channels; ++i)
        silentInputs[(size_t) i] = silence.getReadPointer (i);

    player.audioDeviceAboutToStart (device);
}

void StandaloneHost::audioDeviceStopped() { player.audioDeviceStopped(); }

void StandaloneHost::valueChanged (juce::Value&)
{
    // Copies the value into the atomic flag, since the audio thread must not read a juce::Value.
    inputIsMuted = (bool) muteInput.getValue();
    settings.setValue ("shouldMuteInput", inputIsMuted.load());
}

//==================================================================================================
juce::String StandaloneHost::chosenSetup() const
{
    const auto setup = deviceManager.createStateXml();
    return describe (setup.get());
}

void StandaloneHost::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The user chose a device in the settings while the application waited for JACK: their
    // choice stands, and is what the next start opens.
    if (jack == JackState::waitingForServer && chosenSetup() != setupWhenFallingBack)
    {
        jack = JackState::notInUse;
        jackSetup = nullptr;
        setDeviceNotice ({});
    }

    // While waiting, the open device is the dummy one; deriving the state from it would give
    // notInUse and end the probing. After the block above has ended the wait, this finds the state
    // that fits the user's new device.
    if (jack != JackState::waitingForServer)
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        jack = device != nullptr && device->getTypeName() == JackAudioDeviceType::typeName ? JackState::playing
                                                                                          : JackState::notInUse;
    }
}

void StandaloneHost::timerCallback()
{
    if (jack == JackState::playing && JackAudioDeviceType::serverHasGone (deviceManager.getCurrentAudioDevice()))
    {
        fallBackToDummy ("The JACK server stopped: Tarnhollow plays silently until it is back (or choose a device in Settings).");
        return;
    }

    // The counter advances only while waiting: with a tick each 250 ms, the fourth one probes,
    // about a second after the last.
    if (jack == JackState::waitingForServer && ++ticksSinceProbe >= checksPerProbe)
    {
        ticksSinceProbe = 0;
        tryJackAgain();
    }
}

void StandaloneHost::fallBackToDummy (const juce::String& notice)
{
    // The JACK setup to return to: the user's, else the one JACK was playing with.
    jackSetup = deviceManager.createStateXml();

    // Null here means that JACK was opened by default and not by choice; tryJackAgain then opens
    // it by type alone.
    if (jackSetup != nullptr && jackSetup->getStringAttribute ("deviceType") != JackAudioDeviceType::typeName)
        jackSetup = nullptr;

    // Closed first: JUCE waits a second and a half before replacing an open device by another type.
    deviceManager.closeAudioDevice();
    deviceManager.setCurrentAudioDeviceType (DummyAudioDeviceType::typeName, false);

    jack = JackState::waitingForServer;
    ticksSinceProbe = 0;
    // Change messages arrive later, so changeListenerCallback compares with this to tell our own
    // switch from the user's. If nothing was chosen, both are empty and the wait goes on; picking
    // an ALSA device makes them differ and ends it.
    setupWhenFallingBack = chosenSetup();

    std::fprintf (stderr, "Tarnhollow: %s\n", notice.toRawUTF8());
    setDeviceNotice (notice);
}

void StandaloneHost::tryJackAgain()
{
    auto* jackType = [this]() -> juce::AudioIODeviceType*
    {
        for (auto* type : deviceManager.getAvailableDeviceTypes())
            if (type->getTypeName() == JackAudioDeviceType::typeName)
                return type;

        return nullptr;
    }();

    if (jackType == nullptr)
        return;

    // The names are those of the last scan, so a server started since then shows up only after a
    // new one. With no names in either direction the dummy device is left running.
    jackType->scanForDevices();

    if (jackType->getDeviceNames (false).isEmpty() && jackType->getDeviceNames (true).isEmpty())
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    deviceManager.closeAudioDevice();

    // The last argument is false so that a failure does not open some default device instead; it
    // is handled below.
    if (jackSetup != nullptr)
        deviceManager.initialise (numInputs, numOutputs, jackSetup.get(), false);
    else
        deviceManager.setCurrentAudioDeviceType (JackAudioDeviceType::typeName, false);

    auto* device = deviceManager.getCurrentAudioDevice();

    // An open device is not enough: it must be of the JACK type and playing before the wait ends.
    if (device == nullptr || device->getTypeName() != JackAudioDeviceType::typeName || ! device->isPlaying())
    {
        // The server is there but would not take the client yet: silent on the dummy device again.
        deviceManager.closeAudioDevice();
        deviceManager.setCurrentAudioDeviceType (DummyAudioDeviceType::typeName, false);
        // Taken again because initialise() may have changed the recorded setup, which would look
        // like a user's choice. The state stays waitingForServer and jackSetup is kept, so the
        // next probe tries again.
        setupWhenFallingBack = chosenSetup();
        return;
    }

    jack = JackState::playing;
    jackSetup = nullptr;
    std::fprintf (stderr, "Tarnhollow: the JACK server is back: playing through JACK again (%.0f ms to reconnect)\n",
                  juce::Time::getMillisecondCounterHiRes() - started);
    setDeviceNotice ({});
}

void StandaloneHost::setDeviceNotice (const juce::String& notice)
{
    // The callback runs only on a real change; an empty notice clears the one shown.
    if (notice == deviceNotice)
        return;

    deviceNotice = notice;

    if (onDeviceNoticeChanged != nullptr)
        onDeviceNoticeChanged();
}

//==================================================================================================
void StandaloneHost::savePluginState()
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    settings.setValue ("filterState", state.toBase64Encoding());
}

void StandaloneHost::saveAudioDeviceState()
{
    // The user's choice, never the dummy device the application fell back to on its own.
    if (const auto chosen = deviceManager.createStateXml())
        settings.setValue ("audioSetup", chosen.get());

    // The mute is stored even when no device was ever chosen and audioSetup is left as it was.
    settings.setValue ("shouldMuteInput", inputIsMuted.load());
}

void StandaloneHost::resetToDefaultState()
{
    // A new instance's state, taken into this one: the editor stays open.
    auto fresh = makeStandaloneProcessor();
    juce::MemoryBlock state;
    fresh->getStateInformation (state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // The stored state goes too, until savePluginState() writes the current one.
    settings.removeValue ("filterState");
}

juce::File StandaloneHost::lastStateFile() const
{
    // A missing setting gives an invalid File, for which the documents folder stands in.
    const juce::File last (settings.getValue ("lastStateFile"));
    return last != juce::File() ? last : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void StandaloneHost::askUserToSaveState()
{
    // Kept in a member because launchAsync() returns at once and the chooser must live until the
    // user answers.
    stateFileChooser = std::make_unique<juce::FileChooser> ("Save current state", lastStateFile());
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (flags, [this] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();

        // The result is an empty File when the user cancels. The state is fetched after this, so
        // what is saved is the sound at the time of the answer, not when the dialog opened.
        if (file == juce::File())
            return;

        settings.setValue ("lastStateFile", file.getFullPathName());
        juce::MemoryBlock state;
        processor->getStateInformation (state);

        if (! file.replaceWithData (state.getData(), state.getSize()))
            showError ("Error whilst saving", "Could not write " + file.getFullPathName());
    });
}

void StandaloneHost::askUserToLoadState()
{
    stateFileChooser = std::make_unique<juce::FileChooser> ("Load a saved state", lastStateFile());
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (flags, [this] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();

        if (file == juce::File())
            return;

        settings.setValue ("lastStateFile", file.getFullPathName());
        juce::MemoryBlock state;

        // Only a file that was read reaches the processor; on failure it keeps its current state.
        if (file.loadFileAsData (state))
            processor->setStateInformation (state.getData(), (int) state.getSize());
        else
            showError ("Error whilst loading", "Could not read " + file.getFullPathName());
    });
}

void StandaloneHost::showAudioSettings()
{
    juce::DialogWindow::LaunchOptions options;
    // The dialog owns the component and launchAsync() does not wait for it to close, so this host
    // must outlive the dialog. The mute is offered only where the plug-in has both inputs and
    // outputs.
    options.content.setOwned (new AudioSettings (deviceManager, numInputs, numOutputs, muteInput, feedbackRisk));
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}
} // namespace tarnhollow
