#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in's editor in a window that goes into a host's own (the LV2 UI's, the CLAP editor's
    X11 parent), drawn at the host's scale: that many screen pixels per editor pixel, the artwork,
    photo and text at the screen's resolution, as JUCE's VST3 wrapper draws it at the host's content
    scale (a transform on the editor inside a plain window). Fixed in size: 800 x 600 times the
    scale. Made, used and destroyed on JUCE's message thread. */
class EmbeddedEditor
{
public:
    /** A host's scale outside these is taken for a mistake and limited to them. */
    static constexpr float smallestScale = 0.5f, largestScale = 4.0f;

    EmbeddedEditor (std::unique_ptr<juce::AudioProcessorEditor> editor, float scale);
    ~EmbeddedEditor();

    /** Puts the window into the host's window (an X11 window ID) and shows it. */
    void embedIn (void* parentWindow);

    void setVisible (bool shown);

    /** Draws the editor at this scale and fits the window to it. */
    void setScale (float scale);

    void* windowHandle() const { return window.getWindowHandle(); }
    int width() const { return window.getWidth(); }
    int height() const { return window.getHeight(); }

private:
    /** The window that goes into the host's: the editor, scaled by a transform, fills it. */
    class ScaledWindow final : public juce::Component
    {
    public:
        // Painted only where a fractional scale leaves a sliver between the scaled editor's edge
        // and the window's whole pixels.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    // The editor goes before its window.
    ScaledWindow window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
