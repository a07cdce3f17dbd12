#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/** A preset as the render command applies it: continuous parameters by ID, then the space by its
    name (factory presets) or its index (a preset file holds the index, as the plug-in saves it). */
struct PresetToApply
{
    juce::String description;
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, raw value text
    juce::String spaceName;
    int spaceIndex = -1;
};

/** A factory preset by name, or a VST3 preset file of this plug-in's by path; nothing, and a
    reason that names the file, when neither. */
std::optional<PresetToApply> findPreset (const juce::String& nameOrFile, juce::String& error);

/** The factory presets, one a line with what each is for. */
juce::String describeFactoryPresets();
