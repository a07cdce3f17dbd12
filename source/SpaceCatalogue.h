#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** One built-in space: its name and its embedded impulse-response file. */
struct IREntry
{
    const char* name;
    const char* data;
    std::uint64_t size;
};

namespace SpaceCatalogue
{
constexpr int numSpaces = 30;

/** The space's entry, or nullptr for an index outside 0 to 29. */
const IREntry* irEntry (int index) noexcept;

/** "Flooded Subway Platform" -> "Flooded_Subway_Platform_png"; empty outside 0 to 29. */
juce::String photoResourceName (int index);

/** The duration of the longest response in the catalogue, in seconds. */
double longestResponseSeconds();
} // namespace SpaceCatalogue
