// The standalone application: JUCE's standalone window around the plug-in, plus a dummy audio
// device for machines with no sound card, the desktop's scale and a clean quit when the session
// ends (SIGTERM).

#include "DesktopScale.h"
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

/** Makes every window of the application follow the desktop's scale, whole (title bar, editor,
    dialogs, the selector's list), drawn at the screen's resolution.

    JUCE scales a standalone window by the display's scale, which it takes from the desktop's
    Gdk/WindowScalingFactor only where a window manager publishes the work area (its XRandR path);
    elsewhere it finds 1, and it never reads GDK_SCALE or a fractional Xft/DPI. The global scale
    makes up the difference between what the desktop asks for and what JUCE found, so that the two
    never multiply: a desktop at 2 that JUCE already honours gets a global scale of 1. */
void followDesktopScale()
{
    const auto wanted = DesktopScale::read();

    if (! wanted.has_value())
        return;

    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    const auto found = display != nullptr && display->scale > 0.0 ? display->scale / desktop.getGlobalScaleFactor() : 1.0;

    const auto makeUp = (float) (*wanted / found);

    if (juce::approximatelyEqual (makeUp, 1.0f))
        return;

    desktop.setGlobalScaleFactor (makeUp);

    // Says which of the two read the desktop's scale, for whoever wonders why a window is the
    // size it is.
    std::fprintf (stderr, "Tarnhollow: drawn at the desktop's scale %g, of which JUCE found %g\n", *wanted, found);
}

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
        followDesktopScale();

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
