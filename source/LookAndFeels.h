#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The two large knobs: a black disc with a white rim and a white dot on a circle inside it.
    The value arcs of the base class are kept but transparent, so a slider that sets its own
    rotarySliderFillColourId / rotarySliderOutlineColourId makes them show again. */
class LargeKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LargeKnobLookAndFeel();
    ~LargeKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};

/** The eight small knobs: a thin white circle with a white pointer bar, always white. */
class OutlineKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OutlineKnobLookAndFeel();
    ~OutlineKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
};

/** The space selector: a white rounded box with a black chevron, the same in every state. */
class RoundedComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    RoundedComboBoxLAF() = default;
    ~RoundedComboBoxLAF() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
};
