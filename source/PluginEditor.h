#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TarnhollowAudioProcessor;

/** The plug-in window. */
class TarnhollowAudioProcessorEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit TarnhollowAudioProcessorEditor (TarnhollowAudioProcessor&);
    ~TarnhollowAudioProcessorEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnhollowAudioProcessorEditor)
};
