#pragma once

#include "StandaloneHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarnhollow
{
/** The standalone application's window: the editor under a title bar with an Options menu (audio
    settings, saving and loading the state, the default state), and above the editor one line for
    each thing the user should act on: the muted input, and a device that is not the one chosen.
    It keeps its place on the screen in the settings (windowX, windowY, as JUCE's window did). */
class StandaloneWindow final : public juce::DocumentWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet& settings);
    ~StandaloneWindow() override;

    StandaloneHost& getHost() { return *host; }

    void closeButtonPressed() override;
    void resized() override;

private:
    class Content;

    void showOptionsMenu();

    juce::PropertySet& settings;
    std::unique_ptr<StandaloneHost> host;
    juce::TextButton optionsButton { "Options" };
};
} // namespace tarnhollow
