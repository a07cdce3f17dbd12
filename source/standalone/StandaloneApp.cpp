// The standalone application: our window around the plug-in (StandaloneWindow: JACK that survives
// a server restart, a dummy device for machines with no sound card), the desktop's scale, a clean
// quit when the session ends (SIGTERM), and a command line that is answered before JUCE starts.

#include "DesktopScale.h"
#include "StandaloneWindow.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "XDisplay.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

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

        window = std::make_unique<tarnhollow::StandaloneWindow> (getApplicationName(), *appProperties.getUserSettings());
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
            window->getHost().savePluginState();

        quit();
    }

private:
    void timerCallback() override
    {
        if (terminationRequested.exchange (false))
            systemRequestedQuit();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<tarnhollow::StandaloneWindow> window;
};

void printHelp()
{
    std::printf ("Usage: tarnhollow [--help | --version]\n"
                 "%s %s, a lo-fi convolution reverb, in a window of its own.\n"
                 "\n"
                 "It plays through JACK when a JACK server runs, else through ALSA, else through a\n"
                 "silent dummy device (Options > Audio/MIDI Settings chooses), and needs an X display.\n"
                 "When the JACK server stops it plays on silently and returns to JACK, with the same\n"
                 "connections, once a server runs again.\n"
                 "\n"
                 "  --help      show this and exit\n"
                 "  --version   print the version and exit\n"
                 "\n"
                 "Its settings and the reverb's state are kept in ~/.config/%s.settings.\n",
                 JucePlugin_Name, JucePlugin_VersionString, JucePlugin_Name);
}

/** What the command line asks for that needs no window: an exit status once answered, or nothing
    when the application should start. */
std::optional<int> answerCommandLine (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        const auto* argument = argv[i];

        if (std::strcmp (argument, "--help") == 0 || std::strcmp (argument, "-h") == 0)
        {
            printHelp();
            return 0;
        }

        if (std::strcmp (argument, "--version") == 0)
        {
            std::printf ("%s %s\n", JucePlugin_Name, JucePlugin_VersionString);
            return 0;
        }

        std::fprintf (stderr, "tarnhollow: unknown argument '%s' (tarnhollow --help lists the options)\n", argument);
        return 2;
    }

    return std::nullopt;
}

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new TarnhollowStandaloneApp(); }

int main (int argc, char* argv[])
{
    if (const auto status = answerCommandLine (argc, argv))
        return *status;

    // JUCE crashes when it cannot open the X display (none set, or one where no server lets us
    // in: an ssh session, a text console, a mistyped DISPLAY), so it is tried first.
    switch (XDisplay::probe())
    {
        case XDisplay::Found::usable:
            break;

        case XDisplay::Found::noLibrary:
            std::fprintf (stderr, "tarnhollow: libX11.so.6 could not be loaded: install the X11 client library (libx11-6)\n");
            return 1;

        case XDisplay::Found::none:
            std::fprintf (stderr, "tarnhollow: no X display: set DISPLAY or run it from a desktop session\n");

            if (const auto name = XDisplay::name(); ! name.empty())
                std::fprintf (stderr, "tarnhollow: (DISPLAY is '%s', where no X server let it in)\n", name.c_str());

            return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
