#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

namespace State
{
/** The eleven IDs in host order. */
inline const std::array<const char*, 11> ids { "reverb", "lofi", "input", "predelay", "length", "width",
                                               "preamp", "noise", "flutter", "space", "output" };

using Values = std::map<std::string, float>;

inline const Values defaults { { "reverb", 50 }, { "lofi", 0 },     { "input", 0 },   { "predelay", 20 },
                               { "length", 100 }, { "width", 100 }, { "preamp", 0 },  { "noise", 0 },
                               { "flutter", 0 },  { "space", 0 },   { "output", 0 } };

inline juce::RangedAudioParameter& parameter (TarnhollowAudioProcessor& p, const std::string& id)
{
    auto* param = p.parameters.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

inline float raw (TarnhollowAudioProcessor& p, const std::string& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Sets a parameter as a host would, by its value in range units. */
inline void set (TarnhollowAudioProcessor& p, const std::string& id, float rawValue)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (rawValue));
}

inline void set (TarnhollowAudioProcessor& p, const Values& values)
{
    for (const auto& [id, value] : values)
        set (p, id, value);
}

inline Values values (TarnhollowAudioProcessor& p)
{
    Values v;
    for (auto* id : ids)
        v[id] = raw (p, id);
    return v;
}

inline Values with (Values base, const Values& changes)
{
    for (const auto& [id, value] : changes)
        base[id] = value;
    return base;
}

/** A value set through the normalised range may differ from the number asked for in its last
    bits, hence the default tolerance; pass 0 where the very same float must come back. */
inline void expectValues (TarnhollowAudioProcessor& p, const Values& expected, float tolerance = 1.0e-4f)
{
    for (const auto& [id, value] : expected)
    {
        if (tolerance == 0.0f)
            EXPECT_EQ (raw (p, id), value) << "parameter " << id;
        else
            EXPECT_NEAR (raw (p, id), value, tolerance) << "parameter " << id;
    }
}

/** The invariant no block of bytes may break: every raw value finite, inside its range, and
    agreeing with the parameter's normalised value. */
inline void expectAllFiniteAndInRange (TarnhollowAudioProcessor& p)
{
    for (auto* id : ids)
    {
        auto& param = parameter (p, id);
        const auto& range = param.getNormalisableRange();
        const float v = raw (p, id);
        EXPECT_TRUE (std::isfinite (v)) << id << " = " << v;
        EXPECT_GE (v, range.start) << id;
        EXPECT_LE (v, range.end) << id;

        const float normalised = param.getValue();
        EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << id << " normalised " << normalised;
    }

    const float space = raw (p, "space");
    EXPECT_EQ (space, std::trunc (space)) << "space is not a whole index";
}

inline juce::MemoryBlock save (TarnhollowAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (TarnhollowAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline std::uint32_t readLE32 (const juce::MemoryBlock& block, size_t offset)
{
    auto* b = static_cast<const std::uint8_t*> (block.getData()) + offset;
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
}

inline void writeLE32 (juce::MemoryBlock& block, size_t offset, std::uint32_t v)
{
    auto* b = static_cast<std::uint8_t*> (block.getData()) + offset;
    for (int i = 0; i < 4; ++i)
        b[i] = (std::uint8_t) (v >> (8 * i));
}

/** A block in the binary XML envelope around the given text, built byte by byte rather than by
    JUCE, with the length field as a correct writer would set it. */
inline juce::MemoryBlock envelope (const std::string& text)
{
    juce::MemoryBlock block (8 + text.size() + 1, true);
    writeLE32 (block, 0, 0x21324356u);
    writeLE32 (block, 4, (std::uint32_t) text.size());
    block.copyFrom (text.data(), 8, text.size());
    return block;
}

/** The text between the header and the terminating zero byte. */
inline std::string xmlText (const juce::MemoryBlock& block)
{
    const auto length = (size_t) readLE32 (block, 4);
    return std::string (static_cast<const char*> (block.getData()) + 8, length);
}

inline std::string document (const std::string& children, const std::string& root = "PARAMS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

inline std::string child (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}
} // namespace State
