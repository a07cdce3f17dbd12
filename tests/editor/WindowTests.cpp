// The plug-in's editor in a real window: the built bundle, loaded through JUCE's VST3 hosting,
// opens its view on an X display (Xvfb under ctest); the screen is photographed and measured.
#include "HostFixture.h"
#include "ImageTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <map>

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

/** Runs xdotool (mouse gestures through the X server, as a user's hand makes them) while the
    host's message loop goes on: the plug-in's view gets its X events through the host's run loop. */
void xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess child;
    juce::StringArray command { "/usr/bin/xdotool" };
    command.addArray (arguments);
    ASSERT_TRUE (child.start (command, 0)) << "xdotool did not start";

    while (child.isRunning())
        pumpFor (20);

    EXPECT_EQ (child.getExitCode(), 0u) << command.joinIntoString (" ");
    pumpFor (300);
}

/** A drag with the left button from a screen position, by an offset, in small steps. */
void drag (juce::Point<int> from, juce::Point<int> by)
{
    juce::StringArray args { "mousemove", juce::String (from.x), juce::String (from.y), "sleep", "0.1", "mousedown", "1" };
    constexpr int steps = 10;
    for (int i = 1; i <= steps; ++i)
        args.addArray ({ "sleep", "0.03", "mousemove", juce::String (from.x + by.x * i / steps), juce::String (from.y + by.y * i / steps) });
    args.addArray ({ "sleep", "0.1", "mouseup", "1" });
    xdotool (args);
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

//==================================================================================================
// HiDPI: the host's content scale (IPlugViewContentScaleSupport), which JUCE's hosting passes on
// when the host's editor is given a scale factor.

namespace
{
// Mean difference (0 to 255) of the worst 40 x 40 tile between a window at a fractional scale and
// the 2x reference resampled to its size. Measured: 5.9 at 1.5 and 7.7 at 1.25 here (9.0 in the
// standalone application, whose editor sits a fraction of a pixel off the screen's grid), JUCE's
// own resampling of the artwork against a finer one; one small knob two pixels out of place gives
// over 40. (The 800 x 600 editor enlarged gives 11 to 15: the golden picture at scale 2 is what
// tells that apart.)
constexpr double tileTolerance = 12.0;

/** The plug-in's view in a host window at a place on the screen, after the host set its scale. */
struct ScaledView
{
    ScaledView (float scale, juce::Point<int> at) : origin (at)
    {
        instance = HostFixture::instantiate();
        if (instance == nullptr)
            return;

        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return;

        editor->setScaleFactor (scale);
        editor->setTopLeftPosition (origin);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpFor (2500);
    }

    ~ScaledView()
    {
        editor.reset();
        pumpFor (200);
    }

    juce::Image window() const
    {
        return screenshot().getClippedImage ({ origin.x, origin.y, editor->getWidth(), editor->getHeight() }).createCopy();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const juce::Point<int> origin;
};
} // namespace

TEST (EditorWindow, AtTheHostsScaleTwoTheViewIs1600By1200DrawnAtThatResolution)
{
    ScaledView view (2.0f, { 40, 40 });
    ASSERT_NE (view.editor, nullptr);

    // The size the plug-in reports to the host, and the X server's own view of both windows.
    EXPECT_EQ (view.editor->getWidth(), 1600);
    EXPECT_EQ (view.editor->getHeight(), 1200);
    const auto windows = windowsOfSize (1600, 1200);
    EXPECT_GE (windows.size(), 2) << "expected the host's window and the plug-in's view";
    for (const auto& at : windows)
        EXPECT_EQ (at, view.origin);
    EXPECT_TRUE (windowsOfSize (800, 600).isEmpty()) << "an unscaled window is left on the screen";

    const auto window = view.window();

    if (const auto* path = std::getenv ("TARNHOLLOW_EDITOR_SCREENSHOT_2X"))
    {
        juce::File out (path);
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (window, stream);
    }

    // The headless render at scale 2 (editor.Render.GoldenPictureAtScaleTwo), within its
    // tolerance: artwork, photo and text drawn at 1600 x 1200, not an 800 x 600 picture enlarged
    // (which differs from it in every edge).
    const auto golden = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN_2X));
    ASSERT_TRUE (golden.isValid()) << TARNHOLLOW_EDITOR_GOLDEN_2X;
    const auto d = ImageTools::compare (window, golden, 8);
    EXPECT_EQ (d.pixelsOverTolerance, 0) << "pixels differing from the golden picture by more than 8 (largest "
                                         << d.maxChannelDifference << ")";
}

TEST (EditorWindow, AtScaleTwoADragOnAKnobMovesThatKnobsParameterOnly)
{
    ScaledView view (2.0f, { 40, 40 });
    ASSERT_NE (view.editor, nullptr);

    std::map<juce::String, float> before;
    for (auto* p : view.instance->getParameters())
        before[p->getName (100)] = p->getValue();

    // The lo-fi knob's centre, (656, 313) in the editor's own pixels, is at twice that on the
    // screen; dragged right by 100 screen pixels.
    drag (view.origin + juce::Point<int> (1312, 626), { 100, 0 });

    for (auto* p : view.instance->getParameters())
    {
        const auto name = p->getName (100);
        if (name == "Lo-Fi")
            EXPECT_GT (p->getValue(), before[name] + 0.05f) << "the lo-fi knob did not turn";
        else
            EXPECT_EQ (p->getValue(), before[name]) << name << " moved";
    }
}

TEST (EditorWindow, AtFractionalScalesTheViewIsTheScaledSizeWithEveryControlInPlace)
{
    const auto golden = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN_2X));
    ASSERT_TRUE (golden.isValid()) << TARNHOLLOW_EDITOR_GOLDEN_2X;

    struct Case { float scale; int width, height; };
    for (const auto& c : { Case { 1.5f, 1200, 900 }, Case { 1.25f, 1000, 750 } })
    {
        SCOPED_TRACE ("scale " + juce::String (c.scale).toStdString());
        ScaledView view (c.scale, { 40, 40 });
        ASSERT_NE (view.editor, nullptr);
        EXPECT_EQ (view.editor->getWidth(), c.width);
        EXPECT_EQ (view.editor->getHeight(), c.height);
        EXPECT_GE (windowsOfSize (c.width, c.height).size(), 2);

        // The screen looks like the 2x reference brought down to this size everywhere: a control
        // clipped by the window's edge or drawn at its unscaled place leaves a tile far off.
        const auto expected = golden.rescaled (c.width, c.height, juce::Graphics::highResamplingQuality);
        const auto worst = ImageTools::worstTileDifference (view.window(), expected, 40);
        std::cout << "scale " << c.scale << ": worst 40-pixel tile differs by " << worst << " on average" << std::endl;
        EXPECT_LT (worst, tileTolerance);
    }
}
