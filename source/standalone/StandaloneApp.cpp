// The standalone application: JUCE's standalone window around the plug-in, plus a dummy audio
// device for machines with no sound card and a clean quit when the session ends (SIGTERM).

#include "DummyAudioDevice.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace
{
std::atomic<bool> terminationRequested { false };

extern "C" void onTerminationSignal (int) { terminationRequested = true; }

class TarnhollowStandaloneApp final : public juce::JUCEApplication,
                                      private juce::Timer
{
public:
    TarnhollowStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        options.osxLibrarySubFolder = "Application Support";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        std::signal (SIGTERM, onTerminationSignal);

        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);

        // Always offered in the audio settings; opened when JACK and ALSA gave no device.
        auto& devices = window->getDeviceManager();
        devices.addAudioDeviceType (std::make_unique<DummyAudioDeviceType>());

        if (devices.getCurrentAudioDevice() == nullptr)
        {
            devices.setCurrentAudioDeviceType (DummyAudioDeviceType::typeName, true);
            std::fprintf (stderr, "Tarnhollow: no sound card found, running on the dummy device\n");
        }

        window->setVisible (true);
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        quit();
    }

private:
    void timerCallback() override
    {
        if (terminationRequested.exchange (false))
            systemRequestedQuit();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new TarnhollowStandaloneApp(); }
