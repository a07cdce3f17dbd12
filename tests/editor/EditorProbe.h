#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <array>
#include <memory>

/** Access to the editor's controls and photo for tests; the editor befriends it. */
struct TarnhollowEditorProbe
{
    using Editor = TarnhollowAudioProcessorEditor;

    Editor& e;

    static constexpr int numKnobs = 10;

    /** Knob i, in parameter-table order: reverb, lofi, input, predelay, length, width, preamp,
        noise, flutter, output. */
    juce::Slider& knob (int i) const
    {
        const std::array<juce::Slider*, numKnobs> all { &e.reverbSlider, &e.lofiSlider, &e.inputSlider,
                                                        &e.preDelaySlider, &e.lengthSlider, &e.widthSlider,
                                                        &e.preampSlider, &e.noiseSlider, &e.flutterSlider,
                                                        &e.outputSlider };
        return *all[(size_t) i];
    }

    juce::Label& label (int i) const
    {
        const std::array<juce::Label*, numKnobs> all { &e.reverbLabel, &e.lofiLabel, &e.inputLabel,
                                                       &e.preDelayLabel, &e.lengthLabel, &e.widthLabel,
                                                       &e.preampLabel, &e.noiseLabel, &e.flutterLabel,
                                                       &e.outputLabel };
        return *all[(size_t) i];
    }

    juce::ComboBox& selector() const { return e.spaceSelector; }
    const juce::Image& spaceImage() const { return e.spaceImage; }
    void showPhoto (const juce::Image& image) const { e.spaceImage = image; }
    void updateSpaceImage (int index) const { e.updateSpaceImage (index); }
    void selectorChanged() const { static_cast<juce::ComboBox::Listener&> (e).comboBoxChanged (&e.spaceSelector); }

    const juce::LookAndFeel* largeKnobLAF() const { return e.largeKnobLAF.get(); }
    const juce::LookAndFeel* outlineKnobLAF() const { return e.outlineKnobLAF.get(); }
    const juce::LookAndFeel* comboLAF() const { return e.comboLAF.get(); }
};
