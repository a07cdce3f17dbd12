#include "PluginEditor.h"
#include "PluginProcessor.h"

TarnhollowAudioProcessorEditor::TarnhollowAudioProcessorEditor (TarnhollowAudioProcessor& p)
    : GenericAudioProcessorEditor (p)
{
}

TarnhollowAudioProcessorEditor::~TarnhollowAudioProcessorEditor() = default;
