// The eleven parameters as a CLAP host sees them, read from the one parameter table
// (Parameters.h) and the space catalogue: IDs, names, ranges, defaults, flags and text. Nothing
// here touches the processor.
#pragma once

#include "Parameters.h"

#include <clap/id.h>

#include <array>
#include <cstdint>
#include <optional>

namespace tarnhollow::clap
{
struct ParameterSpec
{
    /** What a host stores in its projects and automation: the same number the VST3 gives the
        parameter (the 31-based hash of its ID with the top bit cleared), so it follows from the
        ID alone and no reordering of the table can ever change it. */
    clap_id id;
    const char* key; // "reverb", the parameter's ID everywhere else
    const char* name;
    double minimum, maximum, defaultValue;
    const char* unit; // empty for Space, whose text is the space's name
    bool stepped;     // Space: whole numbers, each a space
};

inline constexpr int numParameters = (int) ParameterTable::continuous.size() + 1;

constexpr clap_id idForKey (const char* key)
{
    std::uint32_t hash = 0;

    for (; *key != 0; ++key)
        hash = 31u * hash + (std::uint32_t) (unsigned char) *key;

    return hash & 0x7fffffffu;
}

namespace detail
{
constexpr std::array<ParameterSpec, numParameters> makeSpecs()
{
    std::array<ParameterSpec, numParameters> specs {};
    int index = 0;

    for (int i = 0; i < (int) ParameterTable::continuous.size(); ++i)
    {
        if (i == ParameterTable::spaceIndexInHostOrder)
            specs[(size_t) index++] = { idForKey ("space"), "space", "Space", 0.0, 29.0, 0.0, "", true };

        const auto& p = ParameterTable::continuous[(size_t) i];
        specs[(size_t) index++] = { idForKey (p.id), p.id, p.name, p.minimum, p.maximum, p.defaultValue, p.unit, false };
    }

    return specs;
}
} // namespace detail

/** In the host's parameter order, the same as the VST3's and the LV2's ports. Constant data: safe
    to read at exit, whatever else is gone. */
inline constexpr std::array<ParameterSpec, numParameters> parameterSpecs = detail::makeSpecs();

/** The parameter's place in the host's order, or -1 for an ID that is none of ours. */
int indexOfId (clap_id id) noexcept;

/** A value a host sends, as the parameter takes it: limited to the range, whole for Space;
    nothing for NaN, which leaves the parameter where it is. */
std::optional<double> limitValue (const ParameterSpec& spec, double value) noexcept;

/** The text a host shows for a value: "50.00 %", "-3.00 dB", "Glass Vase" (as the editor shows
    them). False when it does not fit. */
bool valueToText (const ParameterSpec& spec, double value, char* text, std::uint32_t size);

/** Text a user typed into the host: a number, with or without the unit ("75", "75 %", "75%"),
    limited to the range; for Space a space's name (in any case) or its number. Nothing when the
    text holds neither, so that the host keeps the value. */
std::optional<double> textToValue (const ParameterSpec& spec, const char* text);
} // namespace tarnhollow::clap
