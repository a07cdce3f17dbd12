// The LV2 editor on a HiDPI screen: the host's ui:scaleFactor option, given at instantiation or
// set later through the options interface, scales the whole editor and the size it reports.

// JUCE's GUI headers before Xlib's, whose macros (KeyPress, ...) would break them.
#include "../editor/ImageTools.h"
#include "Lv2UiHost.h"

using namespace Lv2UiHost;

namespace
{
const juce::Image& goldenAtScaleTwo()
{
    static const auto image = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN_2X));
    return image;
}

// Mean difference (0 to 255) of the worst 40 x 40 tile between a window at a fractional scale and
// the 2x reference resampled to its size; editor.window explains the figure.
constexpr double tileTolerance = 12.0;

/** The UI's own X window inside the host's, as the X server sees it. */
XWindowAttributes uiWindow (const UiUnderTest& ui)
{
    XWindowAttributes a {};
    const auto children = childrenOf (ui.parent);
    if (children.size() == 1)
        XGetWindowAttributes (display(), children.front(), &a);
    return a;
}
} // namespace

TEST_F (Lv2Ui, AtTheHostsScaleTwoTheEditorIs1600By1200DrawnAtThatResolution)
{
    ASSERT_TRUE (goldenAtScaleTwo().isValid()) << TARNHOLLOW_EDITOR_GOLDEN_2X;

    UiUnderTest ui ({ 40, 40 }, { true, true, true }, 2.0f);
    ASSERT_TRUE (ui.isOpen());

    // Told to the host through ui:resize, and what the X server shows.
    ASSERT_FALSE (ui.resizes.empty());
    EXPECT_EQ (ui.resizes.back(), std::make_pair (1600, 1200));
    const auto window = uiWindow (ui);
    EXPECT_EQ (window.width, 1600);
    EXPECT_EQ (window.height, 1200);

    // The headless render at scale 2 (editor.Render.GoldenPictureAtScaleTwo), within the editor
    // tests' tolerance: drawn at 1600 x 1200, not an 800 x 600 picture enlarged.
    auto overTolerance = [] (const juce::Image& shot) { return ImageTools::compare (shot, goldenAtScaleTwo(), 8).pixelsOverTolerance; };
    const auto shot = ui.waitForScreen ([&] (const juce::Image& s) { return overTolerance (s) == 0; });
    EXPECT_EQ (overTolerance (shot), 0) << "pixels differing from the golden picture by more than 8";
    EXPECT_TRUE (ui.calls.empty()) << "showing the editor wrote to the host";
}

TEST_F (Lv2Ui, AtScaleTwoADragOnAKnobWritesThatKnobsPortOnly)
{
    UiUnderTest ui ({ 40, 40 }, { true, true, true }, 2.0f);
    ASSERT_TRUE (ui.isOpen());
    ui.waitForScreen ([] (const juce::Image& s) { return ImageTools::compare (s, goldenAtScaleTwo(), 8).pixelsOverTolerance == 0; });

    // The lo-fi knob's centre, (656, 313) in the editor's own pixels, at twice that on the screen.
    ui.drag ({ 1312, 626 }, { 100, 0 });

    const auto writes = ui.writes();
    ASSERT_FALSE (writes.empty()) << "the drag wrote nothing";
    const auto lofi = bundle().control ("lofi").index;
    for (const auto& w : writes)
        EXPECT_EQ (w.port, lofi);
    EXPECT_GT (writes.back().value, 5.0f);
}

TEST_F (Lv2Ui, AtScaleTwoTheSelectorsListIsTwiceAsLargeAndItsRowsTakeTheirClicks)
{
    UiUnderTest ui ({ 40, 40 }, { true, true, true }, 2.0f);
    ASSERT_TRUE (ui.isOpen());
    ui.waitForScreen ([] (const juce::Image& s) { return ImageTools::compare (s, goldenAtScaleTwo(), 8).pixelsOverTolerance == 0; });

    // The selector, (239, 111, 320, 44) in the editor's pixels.
    const auto list = openSelectorList (ui, 2.0);
    ASSERT_EQ (list.map_state, IsViewable) << "no list opened";

    // At scale 1 the list is as wide as the selector (320) and its rows 42 high.
    EXPECT_NEAR (list.width, 640, 8);

    // The fourth row (Airship Hangar, space 3), its rows twice 42 pixels high. The list ignores
    // a click in its first moments.
    ui.pump (800);
    EXPECT_TRUE (clickListRow (ui, list, { list.x + list.width / 2, list.y + 2 * (23 + 42 * 3) },
                               [&] { return ! ui.writes().empty(); }));
    ui.settle();

    const auto writes = ui.writes();
    ASSERT_EQ (writes.size(), 1u);
    EXPECT_EQ (writes[0].port, bundle().control ("space").index);
    EXPECT_EQ (writes[0].value, 3.0f);
}

TEST_F (Lv2Ui, AtFractionalScalesTheEditorIsTheScaledSizeWithEveryControlInPlace)
{
    ASSERT_TRUE (goldenAtScaleTwo().isValid()) << TARNHOLLOW_EDITOR_GOLDEN_2X;

    struct Case { float scale; int width, height; };
    for (const auto& c : { Case { 1.5f, 1200, 900 }, Case { 1.25f, 1000, 750 } })
    {
        SCOPED_TRACE ("scale " + juce::String (c.scale).toStdString());
        UiUnderTest ui ({ 40, 40 }, { true, true, true }, c.scale);
        ASSERT_TRUE (ui.isOpen());
        ASSERT_FALSE (ui.resizes.empty());
        EXPECT_EQ (ui.resizes.back(), std::make_pair (c.width, c.height));
        EXPECT_EQ (uiWindow (ui).width, c.width);
        EXPECT_EQ (uiWindow (ui).height, c.height);

        // The screen looks like the 2x reference brought down to this size everywhere: a control
        // clipped by the window's edge or drawn at its unscaled place leaves a tile far off.
        const auto expected = goldenAtScaleTwo().rescaled (c.width, c.height, juce::Graphics::highResamplingQuality);
        const auto shot = ui.waitForScreen ([&] (const juce::Image& s)
                                            { return ImageTools::worstTileDifference (s, expected, 40) < tileTolerance; });
        const auto worst = ImageTools::worstTileDifference (shot, expected, 40);
        std::cout << "scale " << c.scale << ": worst 40-pixel tile differs by " << worst << " on average" << std::endl;
        EXPECT_LT (worst, tileTolerance);
    }
}

TEST_F (Lv2Ui, AScaleTheHostSetsLaterResizesTheEditorAndTellsTheHost)
{
    UiUnderTest ui ({ 40, 40 });
    ASSERT_TRUE (ui.isOpen());
    ASSERT_FALSE (ui.resizes.empty());
    EXPECT_EQ (ui.resizes.back(), std::make_pair (800, 600)) << "no option, no scale";
    ui.waitForScreen ([] (const juce::Image& shot) { return pixelsOffGolden (shot) == 0; });

    // The host moved to a screen at 2x.
    EXPECT_EQ (ui.setScale (2.0f), (int) LV2_OPTIONS_SUCCESS);
    EXPECT_EQ (ui.resizes.back(), std::make_pair (1600, 1200));
    const auto shot = ui.waitForScreen ([] (const juce::Image& s) { return ImageTools::compare (s, goldenAtScaleTwo(), 8).pixelsOverTolerance == 0; });
    EXPECT_EQ (ImageTools::compare (shot, goldenAtScaleTwo(), 8).pixelsOverTolerance, 0);

    // And back.
    EXPECT_EQ (ui.setScale (1.0f), (int) LV2_OPTIONS_SUCCESS);
    EXPECT_EQ (ui.resizes.back(), std::make_pair (800, 600));
    EXPECT_EQ (pixelsOffGolden (ui.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s) == 0; })), 0);
}
