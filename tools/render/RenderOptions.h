#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/** What the user asked the render command to do. */
struct RenderOptions
{
    juce::String format;                   // "vst3", "lv2" or "clap"
    juce::File plugin;                     // the .vst3 or .lv2 bundle, or the .clap file
    juce::File input;                      // empty: the built-in test signal
    juce::File output;                     // the WAV file to write
    juce::String preset;                   // a factory preset's name or a .vstpreset file, applied first
    juce::String space;                    // a space name, or empty to keep the plug-in's default
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, raw value text
    bool floatSamples = false;             // 32-bit float WAV instead of 24-bit
    bool infoOnly = false;
    bool listPresets = false;
    bool listSpaces = false;
    int blockSize = 512;
    double testSignalRate = 48000.0;
};

/** Parses the command line; on a mistake returns nothing and fills error. */
std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args, juce::String& error);

juce::String renderUsage();
