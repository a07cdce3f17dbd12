// The plug-in's editor in a real window: the built bundle, loaded through JUCE's VST3 hosting,
// opens its view on an X display (Xvfb under ctest); the screen is photographed and measured.
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>

namespace
{
void pumpFor (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < end)
        if (! tarnhollow::dispatchNextMessage())
            juce::Thread::sleep (2);
}

juce::String run (const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess child;
    exitCode = -1;

    if (! child.start (command))
        return {};

    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    exitCode = (int) child.getExitCode();
    return output;
}

/** Every window on the display whose size is w x h, by its absolute top-left corner. */
juce::Array<juce::Point<int>> windowsOfSize (int w, int h)
{
    int exitCode = 0;
    const auto tree = run ({ "/usr/bin/xwininfo", "-root", "-tree" }, exitCode);
    EXPECT_EQ (exitCode, 0) << "xwininfo failed";

    // Lines end in "WxH+x+y  +absX+absY".
    juce::Array<juce::Point<int>> found;
    const auto size = juce::String (w) + "x" + juce::String (h) + "+";

    for (const auto& line : juce::StringArray::fromLines (tree))
    {
        const auto at = line.lastIndexOf (size);
        if (at < 0)
            continue;

        auto absolute = line.substring (at + size.length()).fromFirstOccurrenceOf ("+", false, false)
                            .fromFirstOccurrenceOf ("+", false, false);
        const auto x = absolute.upToFirstOccurrenceOf ("+", false, false).trim().getIntValue();
        const auto y = absolute.fromFirstOccurrenceOf ("+", false, false).trim().getIntValue();
        found.add ({ x, y });
    }

    return found;
}

juce::Image screenshot()
{
    const auto file = juce::File::createTempFile (".png");
    int exitCode = 0;
    run ({ "/usr/bin/import", "-window", "root", file.getFullPathName() }, exitCode);
    EXPECT_EQ (exitCode, 0) << "import failed";
    auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    return image;
}

float brightness (juce::Colour c)
{
    return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f;
}

juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            r += p.getRed();
            g += p.getGreen();
            b += p.getBlue();
        }

    const auto n = (double) area.getWidth() * area.getHeight();
    return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
}

/** The brightest pixel of an area: finds a thin white line without knowing its exact row. */
float peak (const juce::Image& image, juce::Rectangle<int> area)
{
    float best = 0.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, brightness (image.getPixelAt (x, y)));

    return best;
}
} // namespace

TEST (EditorWindow, OpensAt800By600WithTheGlowAndTheKnobsWhereTheLayoutPutsThem)
{
    auto instance = HostFixture::instantiate();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr) << "the plug-in offers no editor";
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 600);

    // A bare top-level window (no title bar or border) at a known place on the screen.
    const juce::Point<int> origin (120, 90);
    editor->setTopLeftPosition (origin);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpFor (2500);

    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getScreenPosition(), origin);

    // The X server's own view: the host's window and, inside it, the plug-in's view, both
    // 800 x 600 at the same place.
    const auto windows = windowsOfSize (800, 600);
    EXPECT_GE (windows.size(), 2) << "expected the host's window and the plug-in's view";
    for (const auto& at : windows)
        EXPECT_EQ (at, origin);

    const auto screen = screenshot();
    ASSERT_TRUE (screen.isValid());
    const auto window = screen.getClippedImage ({ origin.x, origin.y, 800, 600 }).createCopy();

    if (const auto* path = std::getenv ("TARNHOLLOW_EDITOR_SCREENSHOT"))
    {
        juce::File out (path);
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (window, stream);
    }

    // Outside the window the screen is not the editor's: the border is where the layout says.
    EXPECT_NE (screen.getPixelAt (origin.x + 400, origin.y - 1), window.getPixelAt (400, 0));

    // The artwork: dark at the top, a teal glow towards the lower middle (between the Width and
    // Preamp knobs, where no control sits).
    const auto top = meanColour (window, { 0, 100, 200, 70 });
    const auto glow = meanColour (window, { 360, 530, 80, 65 });
    EXPECT_LT (brightness (top), 25.0f) << top.toString();
    EXPECT_GT (brightness (glow), 60.0f) << glow.toString();
    EXPECT_GT ((int) glow.getGreen(), (int) glow.getRed() + 40) << glow.toString();
    EXPECT_GT ((int) glow.getBlue(), (int) glow.getRed() + 40) << glow.toString();

    // The large knobs: black discs centred at (144, 313) and (656, 313) inside white rims, the
    // reverb dot at twelve o'clock (50 %), the lo-fi dot at seven o'clock (0 %).
    for (const int cx : { 144, 656 })
    {
        EXPECT_LT (brightness (meanColour (window, { cx - 20, 293, 40, 40 })), 5.0f) << cx;
        EXPECT_GT (peak (window, { cx - 1, 213, 3, 3 }), 220.0f) << "rim top " << cx;
        EXPECT_GT (peak (window, { cx - 1, 410, 3, 3 }), 220.0f) << "rim bottom " << cx;
        EXPECT_GT (peak (window, { cx - 100, 312, 3, 3 }), 220.0f) << "rim left " << cx;
    }
    EXPECT_GT (brightness (window.getPixelAt (144, 235)), 220.0f) << "reverb dot";
    EXPECT_GT (brightness (window.getPixelAt (610, 376)), 220.0f) << "lo-fi dot";
    EXPECT_LT (brightness (window.getPixelAt (656, 235)), 20.0f) << "no lo-fi dot at the top";

    // The small knobs: a thin white ring 16 pixels around the centre, one per knob. The line is
    // one pixel wide and falls across two rows, so no pixel of it is pure white.
    for (const int x : { 67, 145, 224, 302, 459, 538, 616, 695 })
    {
        const int cx = x + 19, cy = 524 + 20;
        const auto around = brightness (meanColour (window, { cx - 30, cy - 30, 8, 8 }));
        EXPECT_GT (peak (window, { cx - 1, cy - 17, 3, 3 }), around + 60.0f) << "ring top at " << cx;
        EXPECT_GT (peak (window, { cx - 17, cy - 1, 3, 3 }), around + 60.0f) << "ring left at " << cx;
    }

    // Pixel for pixel, the window shows what the headless render of editor.Render.GoldenPicture
    // shows (the same default state, the same drawing code), within that test's tolerance.
    const auto golden = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN));
    ASSERT_TRUE (golden.isValid());
    int over = 0, largest = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
        {
            const auto a = window.getPixelAt (x, y), b = golden.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()));
            largest = juce::jmax (largest, d);
            over += d > 8 ? 1 : 0;
        }
    EXPECT_EQ (over, 0) << "pixels differing from the golden picture by more than 8 (largest " << largest << ")";

    editor.reset();
    pumpFor (200);
}
