// The editor scaled for a HiDPI screen the way the plug-in formats scale it: a transform on the
// editor (AudioProcessorEditor::setScaleFactor) inside a window of the scaled size, which is what
// JUCE's VST3 wrapper does with a host's content scale and our LV2 UI with ui:scaleFactor.
#include "EditorFixture.h"
#include "ImageTools.h"

namespace
{
/** The format's window around the scaled editor. */
struct ScaledWindow : juce::Component
{
    ScaledWindow (juce::AudioProcessorEditor& e, float scale)
    {
        e.setScaleFactor (scale);
        addAndMakeVisible (e);
        const auto area = getLocalArea (&e, e.getLocalBounds());
        setSize (area.getWidth(), area.getHeight());
        setVisible (true); // hit-testing skips hidden components
    }
};

struct ScaleCase
{
    float scale;
    int width, height;
};

const ScaleCase scales[] = { { 1.0f, 800, 600 }, { 1.25f, 1000, 750 }, { 1.5f, 1200, 900 }, { 2.0f, 1600, 1200 } };
} // namespace

using Scale = EditorFixture;

TEST_F (Scale, EveryControlSitsInsideTheScaledWindowWhereTheLayoutPutsItScaledAndTakesItsOwnClicks)
{
    for (const auto& c : scales)
    {
        SCOPED_TRACE ("scale " + juce::String (c.scale).toStdString());
        open();
        ScaledWindow window (*editor, c.scale);
        EXPECT_EQ (window.getWidth(), c.width);
        EXPECT_EQ (window.getHeight(), c.height);

        std::vector<juce::Component*> controls;
        for (int i = 0; i < TarnhollowEditorProbe::numKnobs; ++i)
        {
            controls.push_back (&probe().knob (i));
            controls.push_back (&probe().label (i));
        }
        controls.push_back (&probe().selector());

        for (auto* control : controls)
        {
            SCOPED_TRACE (control->getBounds().toString().toStdString());
            const auto onScreen = window.getLocalArea (control, control->getLocalBounds().toFloat());
            const auto expected = control->getBounds().toFloat() * c.scale;

            // Nothing clipped by the window's edge, nothing moved against the artwork's captions.
            EXPECT_TRUE (window.getLocalBounds().toFloat().contains (onScreen)) << onScreen.toString();
            EXPECT_NEAR (onScreen.getX(), expected.getX(), 0.01f);
            EXPECT_NEAR (onScreen.getY(), expected.getY(), 0.01f);
            EXPECT_NEAR (onScreen.getWidth(), expected.getWidth(), 0.01f);
            EXPECT_NEAR (onScreen.getHeight(), expected.getHeight(), 0.01f);

            // A click in the middle of where the control shows lands on that control (or on the
            // label's inner editor, a child of it).
            const auto centre = onScreen.getCentre().roundToInt();
            auto* hit = window.getComponentAt (centre);
            EXPECT_TRUE (hit == control || (hit != nullptr && control->isParentOf (hit))) << centre.toString();
        }

        editor.reset();
    }
}

TEST_F (Scale, TheScaledWindowShowsTheEditorDrawnAtTheScreensResolution)
{
    // The window's own pixels at scale 2 are the headless render at scale 2 (the reference the
    // format tests compare with), not the 800 x 600 render enlarged.
    open();
    const auto direct = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    ScaledWindow window (*editor, 2.0f);
    const auto scaled = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (scaled.getBounds(), direct.getBounds());

    const auto d = ImageTools::compare (scaled, direct, 8);
    EXPECT_EQ (d.pixelsOverTolerance, 0) << "largest channel difference " << d.maxChannelDifference;
}
