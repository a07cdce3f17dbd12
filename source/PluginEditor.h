#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "LookAndFeels.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

class TarnhollowAudioProcessor;

/** The plug-in window: a fixed 800 x 600 artwork with the photo of the current space in a rounded
    frame, ten knobs with editable value labels and the space selector. */
class TarnhollowAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::ComboBox::Listener,
                                       private juce::AudioProcessorValueTreeState::Listener,
                                       private juce::Timer
{
public:
    explicit TarnhollowAudioProcessorEditor (TarnhollowAudioProcessor&);
    ~TarnhollowAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void comboBoxChanged (juce::ComboBox*) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    void initializeControls();
    void updateSpaceImage (int spaceIndex);

    // Declaration order is destruction order, reversed: every attachment dies before the control
    // it binds.
    TarnhollowAudioProcessor& audioProcessor;

    juce::Image backgroundImage;

    juce::Slider reverbSlider, lofiSlider, inputSlider, preDelaySlider, lengthSlider, widthSlider,
        preampSlider, noiseSlider, flutterSlider, outputSlider;

    juce::Label reverbLabel, lofiLabel, inputLabel, preDelayLabel, lengthLabel, widthLabel,
        preampLabel, noiseLabel, flutterLabel, outputLabel;

    std::unique_ptr<SliderAttachment> reverbAttachment, lofiAttachment, inputAttachment,
        preDelayAttachment, lengthAttachment, widthAttachment, preampAttachment, noiseAttachment,
        flutterAttachment, outputAttachment;

    std::unique_ptr<LargeKnobLookAndFeel> largeKnobLAF;
    std::unique_ptr<OutlineKnobLookAndFeel> outlineKnobLAF;

    juce::ComboBox spaceSelector;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> spaceAttachment;

    juce::Image spaceImage;

    // The photo that parameterChanged last asked for, taken by the timer; noPhotoRequest when none.
    static constexpr int noPhotoRequest = std::numeric_limits<int>::min();
    std::atomic<int> requestedPhoto { noPhotoRequest };

    std::unique_ptr<RoundedComboBoxLAF> comboLAF;

    bool controlsReady = false;

    // The editor tests look at the controls; nothing else does.
    friend struct TarnhollowEditorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnhollowAudioProcessorEditor)
};
