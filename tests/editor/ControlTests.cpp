// The knobs, their value labels and the space selector, driven as a user and a host drive them.
#include "EditorFixture.h"
#include "Parameters.h"

#include <cmath>

namespace
{
enum Knob { reverb, lofi, input, predelay, length, width, preamp, noise, flutter, output };

const char* const suffixes[] = { " %", " %", " dB", " ms", " %", " %", " dB", " %", " %", " dB" };

const char* idOf (int knob) { return ParameterTable::continuous[(size_t) knob].id; }

/** Types into a label the way a user does: open its text editor, enter text, leave it. */
void typeInto (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    auto* textEditor = label.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    textEditor->setText (text, false);
    label.hideEditor (false);
}
} // namespace

using Controls = EditorFixture;

TEST_F (Controls, TypedTextSetsTheParameterAndTheLabelShowsTheResultInStandardForm)
{
    open();
    auto p = probe();

    struct Case
    {
        int knob;
        float start;
        const char* typed;
        float value;
        const char* shown;
    };

    const Case cases[] = {
        // A plain number, with the unit, with a decimal, with the unit glued on.
        { reverb, 33.0f, "75", 75.0f, "75.00 %" },
        { reverb, 33.0f, "75 %", 75.0f, "75.00 %" },
        { reverb, 33.0f, "75.0 %", 75.0f, "75.00 %" },
        { reverb, 33.0f, "75%", 75.0f, "75.00 %" },
        { reverb, 33.0f, "  42.5 %", 42.5f, "42.50 %" },
        { reverb, 33.0f, "1e1 %", 10.0f, "10.00 %" },
        { input, 7.0f, "-3.5 dB", -3.5f, "-3.50 dB" },
        { input, 7.0f, "+6 dB", 6.0f, "6.00 dB" },
        { predelay, 50.0f, "120.25 ms", 120.25f, "120.25 ms" },
        // No number reads as 0, limited to the range.
        { reverb, 33.0f, "loud", 0.0f, "0.00 %" },
        { predelay, 50.0f, "short", 1.0f, "1.00 ms" },
        // Out of range, infinities included, is limited to the nearer end.
        { reverb, 33.0f, "250 %", 100.0f, "100.00 %" },
        { input, 7.0f, "-40 dB", -24.0f, "-24.00 dB" },
        { reverb, 33.0f, "inf", 100.0f, "100.00 %" },
        { input, 7.0f, "-inf dB", -24.0f, "-24.00 dB" },
        // Not a number leaves the knob where it is.
        { reverb, 33.0f, "nan", 33.0f, "33.00 %" },
        { input, 7.0f, "NaN dB", 7.0f, "7.00 dB" },
        { predelay, 50.0f, "-nan ms", 50.0f, "50.00 ms" },
        // The value it already has: the knob does not move, the label still tidies up.
        { reverb, 33.0f, "33", 33.0f, "33.00 %" },
        { reverb, 100.0f, "150", 100.0f, "100.00 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (idOf (c.knob)) + " <- \"" + c.typed + "\"");
        setRaw (*processor, idOf (c.knob), c.start);
        ASSERT_NEAR (p.knob (c.knob).getValue(), c.start, 1.0e-4);

        typeInto (p.label (c.knob), c.typed);

        const auto raw = getRaw (*processor, idOf (c.knob));
        EXPECT_TRUE (std::isfinite (raw));
        EXPECT_NEAR (raw, c.value, 1.0e-4f);
        EXPECT_NEAR (p.knob (c.knob).getValue(), c.value, 1.0e-4);
        EXPECT_EQ (p.label (c.knob).getText(), c.shown);
    }
}

TEST_F (Controls, ValuesShowWithTwoDecimalsAndTheKnobsUnit)
{
    open();
    auto p = probe();

    struct Case { int knob; double value; const char* text; };
    const Case cases[] = {
        { reverb, 50.0, "50.00 %" },
        { input, -6.0, "-6.00 dB" },
        { predelay, 20.0, "20.00 ms" },
        { output, -0.004, "-0.00 dB" }, // the two-decimal rounding keeps the sign
        { width, 99.999, "100.00 %" },
        { preamp, 1234.5, "1234.50 dB" }, // no thousands separator
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.knob (c.knob).getTextFromValue (c.value), c.text);

    // The knobs carry no suffix of their own; the unit comes from the conversion alone.
    for (int k = 0; k < TarnhollowEditorProbe::numKnobs; ++k)
        EXPECT_TRUE (p.knob (k).getTextValueSuffix().isEmpty());

    // A value just below zero reaches the label the same way.
    setRaw (*processor, "output", -0.004f);
    EXPECT_EQ (p.label (output).getText(), "-0.00 dB");
}

TEST_F (Controls, EachKnobIsBoundToItsOwnParameter)
{
    setRaw (*processor, "reverb", 12.0f); // an editor opened later shows the current values
    open();
    auto p = probe();
    EXPECT_EQ (p.label (reverb).getText(), "12.00 %");

    for (int k = 0; k < TarnhollowEditorProbe::numKnobs; ++k)
    {
        const auto& spec = ParameterTable::continuous[(size_t) k];
        auto& knob = p.knob (k);
        SCOPED_TRACE (spec.id);

        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_NEAR (knob.getMinimum(), spec.minimum, 1.0e-6);
        EXPECT_NEAR (knob.getMaximum(), spec.maximum, 1.0e-6);
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), spec.defaultValue, 1.0e-4);

        // Dragging the knob moves the parameter, and the label follows.
        const double target = spec.minimum + 0.3 * (spec.maximum - spec.minimum);
        knob.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (getRaw (*processor, spec.id), target, 1.0e-3);
        EXPECT_EQ (p.label (k).getText(), juce::String (knob.getValue(), 2) + suffixes[k]);
    }
}

TEST_F (Controls, LabelsFollowHostAutomationFromAnotherThread)
{
    open();
    auto p = probe();

    // A different value for every knob, so a label tied to the wrong knob shows.
    const float automated[] = { 61.5f, 12.25f, -7.5f, 123.0f, 42.0f, 77.0f, 9.5f, 3.0f, 88.0f, 4.5f };

    std::thread host ([&]
    {
        for (int k = 0; k < TarnhollowEditorProbe::numKnobs; ++k)
            setRaw (*processor, idOf (k), automated[k]);
    });
    host.join();

    auto expectedText = [&] (int k) { return juce::String (automated[k], 2) + suffixes[k]; };
    auto allShown = [&]
    {
        for (int k = 0; k < TarnhollowEditorProbe::numKnobs; ++k)
            if (p.label (k).getText() != expectedText (k))
                return false;
        return true;
    };

    EXPECT_TRUE (pumpUntil (allShown));

    for (int k = 0; k < TarnhollowEditorProbe::numKnobs; ++k)
    {
        EXPECT_EQ (p.label (k).getText(), expectedText (k)) << idOf (k);
        EXPECT_NEAR (p.knob (k).getValue(), automated[k], 1.0e-3) << idOf (k);
    }
}

//==================================================================================================
TEST_F (Controls, SelectorListsTheSpacesWithItemIdIndexPlusOne)
{
    open();
    auto& selector = probe().selector();

    ASSERT_EQ (selector.getNumItems(), SpaceCatalogue::numSpaces);
    for (int i = 0; i < selector.getNumItems(); ++i)
    {
        EXPECT_EQ (selector.getItemId (i), i + 1);
        EXPECT_EQ (selector.getItemText (i), TarnhollowAudioProcessor::spaceNames[i]);
    }

    // Both ways: a choice sets the space, a space set elsewhere selects its item.
    for (const int index : { 26, 0, 29, 12 })
    {
        selector.setSelectedId (index + 1, juce::sendNotificationSync);
        EXPECT_EQ ((int) getRaw (*processor, "space"), index);
    }

    for (const int index : { 3, 29, 0 })
    {
        setRaw (*processor, "space", (float) index);
        EXPECT_EQ (selector.getSelectedId(), index + 1);
    }
}

TEST_F (Controls, OpeningAtSpace12SelectsItem13AndHoldsPhoto12BeforeTheFirstPaint)
{
    setRaw (*processor, "space", 12.0f);

    // No turn of the message loop between construction and the checks: what the first paint
    // would draw is already in place.
    open();
    auto p = probe();

    EXPECT_EQ (p.selector().getSelectedId(), 13);
    EXPECT_EQ (p.selector().getText(), TarnhollowAudioProcessor::spaceNames[12]);

    const auto expected = embeddedPhoto (12);
    ASSERT_TRUE (expected.isValid()) << "photo 12 is not embedded";
    EXPECT_TRUE (p.spaceImage().isValid());
    EXPECT_TRUE (samePicture (p.spaceImage(), expected));
    EXPECT_FALSE (samePicture (p.spaceImage(), embeddedPhoto (0)));
}

TEST_F (Controls, PhotoFollowsTheSpaceOnTheNextTurnOfTheMessageLoop)
{
    open();
    auto p = probe();
    ASSERT_TRUE (samePicture (p.spaceImage(), embeddedPhoto (0)));

    // A choice in the selector: the photo changes once the posted update runs, not before.
    p.selector().setSelectedId (5 + 1, juce::sendNotificationSync);
    EXPECT_TRUE (samePicture (p.spaceImage(), embeddedPhoto (0))) << "updated before the loop turned";
    EXPECT_TRUE (pumpUntil ([&] { return samePicture (p.spaceImage(), embeddedPhoto (5)); }));

    // Automation from another thread, three changes in a row: the last one stays.
    std::thread host ([&]
    {
        for (const int index : { 7, 21, 17 })
            setRaw (*processor, "space", (float) index);
    });
    host.join();

    pumpFor (50);
    EXPECT_TRUE (samePicture (p.spaceImage(), embeddedPhoto (17)));

    // An index outside the catalogue empties the frame.
    for (const int index : { -1, 30 })
    {
        p.updateSpaceImage (index);
        EXPECT_TRUE (p.spaceImage().isNull()) << index;
        p.updateSpaceImage (17);
        ASSERT_TRUE (p.spaceImage().isValid());
    }

    // The selector's own listener callback shows the selected item's photo.
    p.selector().setSelectedId (2 + 1, juce::dontSendNotification);
    p.selectorChanged();
    EXPECT_TRUE (samePicture (p.spaceImage(), embeddedPhoto (2)));
}
