#include "EmbeddedEditor.h"

#include <stdexcept>

EmbeddedEditor::EmbeddedEditor (std::unique_ptr<juce::AudioProcessorEditor> editorToShow, float scale)
    : editor (std::move (editorToShow))
{
    if (editor == nullptr)
        throw std::runtime_error ("no editor");

    editor->setOpaque (true);
    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    setScale (scale);
}

// (Closing with the selector's list open is the editor's own business.)
EmbeddedEditor::~EmbeddedEditor() = default;

void EmbeddedEditor::embedIn (void* parentWindow)
{
    // Put in place once: a JUCE window that a host reparents after the fact keeps its own idea of
    // its place and draws itself off to the side.
    if (! window.isOnDesktop())
        window.addToDesktop (0, parentWindow);

    window.setVisible (true);
}

void EmbeddedEditor::setVisible (bool shown)
{
    window.setVisible (shown);
}

void EmbeddedEditor::setScale (float scale)
{
    editor->setScaleFactor (juce::jlimit (smallestScale, largestScale, scale));
    const auto scaled = window.getLocalArea (editor.get(), editor->getLocalBounds());
    window.setSize (scaled.getWidth(), scaled.getHeight());

    // The repaint the new transform asked for was clipped to the window's old size, and X's report
    // of the newly uncovered part can arrive before JUCE has the new size: draw it all.
    window.repaint();
}
