/*
 * Draws two styles of rotary knob and a combo box from plain vector shapes. Both knob painters
 * turn the slider's position into an angle through valueAngle, then place a dot or a pointer bar
 * at that angle. The large knob looks up its arc and dot colours through the slider while
 * painting, whereas the outline knob and the combo box paint in fixed black and white. Nothing is
 * remembered between paints, so the picture follows from the arguments and the current colours.
 */
#include "LookAndFeels.h"

namespace
{
float valueAngle (float sliderPos, float rotaryStartAngle, float rotaryEndAngle)
{
    return rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
}

juce::PathStrokeType arcStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

//==================================================================================================
LargeKnobLookAndFeel::LargeKnobLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x00FFFFFF));
}

LargeKnobLookAndFeel::~LargeKnobLookAndFeel() = default;

void LargeKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider& slider)
{
    const auto w = (float) width;
    const auto h = (float) height;

    // The disc and the rim fill the component whatever its position argument; only the arcs and
    // the dot live in the knob area.
    g.setColour (juce::Colour::fromString ("FF000000"));
    g.fillEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    // The 10 pixel margin keeps the dot, which is wider than the arc it rides on, inside the disc.
    // A 100 x 100 knob at the origin gives an 80 x 80 area, radius 36.4, line width 8, arc radius
    // 32.4 and a dot 22.4 across, reaching about 43.6 from the centre.
    const auto area = juce::Rectangle<float> ((float) x, (float) y, w, h).reduced (10.0f);
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.2f;
    const auto lineWidth = juce::jmin (radius * 0.5f, 8.0f);
    // A stroke spreads half its width to either side of its path, so this puts the arc's outer
    // edge on the radius.
    const auto arcRadius = radius - lineWidth * 0.5f;
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();

    juce::Path backgroundArc;
    backgroundArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    // A colour set on the slider itself wins; otherwise the lookup falls back to the one from the
    // constructor.
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (backgroundArc, arcStroke (lineWidth));

    const auto angle = valueAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);

    // A disabled slider loses its value arc, but its dot still shows the position.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        g.strokePath (valueArc, arcStroke (lineWidth));
    }

    const auto thumbDiameter = lineWidth * 2.8f;
    // JUCE measures rotary angles clockwise from twelve o'clock, while cos and sin start at three
    // o'clock, hence the quarter turn taken off. Angle 0 puts the dot at (cx, cy - arcRadius),
    // straight up.
    const juce::Point<float> thumbCentre (cx + arcRadius * std::cos (angle - juce::MathConstants<float>::halfPi),
                                          cy + arcRadius * std::sin (angle - juce::MathConstants<float>::halfPi));
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (thumbCentre));

    g.setColour (juce::Colours::white);
    // The 2 pixel line is centred on an ellipse inset by 1, so its outer edge just touches the
    // component's bounds without being clipped.
    g.drawEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f);
}

juce::Slider::SliderLayout LargeKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}

//==================================================================================================
OutlineKnobLookAndFeel::OutlineKnobLookAndFeel()
{
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xFFFFFFFF));
}

OutlineKnobLookAndFeel::~OutlineKnobLookAndFeel() = default;

void OutlineKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float rotaryStartAngle,
                                               float rotaryEndAngle, juce::Slider&)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto r = juce::jmin (w, h) * 0.5f * 0.85f;
    const auto cx = (float) x + w * 0.5f;
    const auto cy = (float) y + h * 0.5f + 1.0f;

    g.setColour (juce::Colours::white);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f);

    juce::Path pointer;
    // The bar is built upright with its inner end at the origin, so that the rotation below swings
    // it around that end.
    pointer.addRoundedRectangle (-0.05f * r, -r, 0.1f * r, r, 0.05f * r);
    // Rotation has to come before the translation; the other way round, the bar would orbit the
    // component's corner instead of the knob's centre.
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle (sliderPos, rotaryStartAngle, rotaryEndAngle))
                                .translated (cx, cy));

    g.setColour (juce::Colours::white);
    g.fillPath (pointer);
}

juce::Slider::SliderLayout OutlineKnobLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return juce::LookAndFeel_V2::getSliderLayout (slider);
}

//==================================================================================================
RoundedComboBoxLAF::~RoundedComboBoxLAF() = default;

void RoundedComboBoxLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox&)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);

    // The chevron sits in the middle of an h x h square at the right end. A 120 x 30 box puts its
    // corners at (99, 12), (105, 18) and (111, 12).
    const auto cx = w - h * 0.5f;
    const auto cy = h * 0.5f;

    juce::Path chevron;
    chevron.startNewSubPath (cx - 0.2f * h, cy - 0.1f * h);
    chevron.lineTo (cx, cy + 0.1f * h);
    chevron.lineTo (cx + 0.2f * h, cy - 0.1f * h);

    g.setColour (juce::Colours::black);
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
