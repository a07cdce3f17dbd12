#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The one table of the plug-in's continuous parameters: IDs, names, ranges and defaults are
    declared here once and read by the layout, the editor and the tests. The order is the host's
    parameter order, with "space" (a choice) inserted at index 9. */
struct ContinuousParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    /** What a host shows after the number ("%", "dB", "ms"). */
    const char* unit;
};

namespace ParameterTable
{
inline constexpr std::array<ContinuousParameter, 10> continuous { {
    { "reverb", "Reverb", 0.0f, 100.0f, 50.0f, "%" },
    { "lofi", "Lo-Fi", 0.0f, 100.0f, 0.0f, "%" },
    { "input", "Input", -24.0f, 24.0f, 0.0f, "dB" },
    { "predelay", "PreDelay", 1.0f, 200.0f, 20.0f, "ms" },
    { "length", "Length", 1.0f, 100.0f, 100.0f, "%" },
    { "width", "Width", 0.0f, 100.0f, 100.0f, "%" },
    { "preamp", "Preamp", 0.0f, 24.0f, 0.0f, "dB" },
    { "noise", "Noise", 0.0f, 100.0f, 0.0f, "%" },
    { "flutter", "Flutter", 0.0f, 100.0f, 0.0f, "%" },
    { "output", "Output", -24.0f, 24.0f, 0.0f, "dB" },
} };

inline constexpr int spaceIndexInHostOrder = 9;
inline constexpr int versionHint = 1;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace ParameterTable
