#pragma once

#include "EditorProbe.h"
#include "TestHelpers.h"
#include "platform/MessageLoop.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

/** Turns the message loop until the condition holds or the time is up. */
inline bool pumpUntil (const std::function<bool()>& condition, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        if (! tarnhollow::dispatchNextMessage())
            juce::Thread::sleep (1);
    }

    return true;
}

/** Turns the message loop for a while, delivering whatever is posted meanwhile. */
inline void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

/** The photo of a space, decoded straight from the embedded resources; null when not embedded. */
inline juce::Image embeddedPhoto (int spaceIndex)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (SpaceCatalogue::photoResourceName (spaceIndex).toRawUTF8(), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

/** Same size and the same pixels on a 64 x 64 grid (a full compare of 1024 x 1024 photos is
    slow and adds nothing: every photo differs from every other almost everywhere). */
inline bool samePicture (const juce::Image& a, const juce::Image& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();

    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); y += juce::jmax (1, a.getHeight() / 64))
        for (int x = 0; x < a.getWidth(); x += juce::jmax (1, a.getWidth() / 64))
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** A processor and, once opened, an editor on it. */
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        pumpFor (10); // let posted updates meet the closed editor
    }

    TarnhollowAudioProcessorEditor& open()
    {
        editor = std::make_unique<TarnhollowAudioProcessorEditor> (*processor);
        return *editor;
    }

    TarnhollowEditorProbe probe() { return { *editor }; }

    std::unique_ptr<TarnhollowAudioProcessor> processor = std::make_unique<TarnhollowAudioProcessor>();
    std::unique_ptr<TarnhollowAudioProcessorEditor> editor;
};
