// The factory presets of the built LV2 bundle, found and restored through lilv as jalv's Presets
// menu and Ardour's preset list do.

#include "Lv2Host.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Checks the bundle's presets, as lilv reports them, against the table compiled into
// FactoryPresets: first the names, then the values that reach the control ports when a preset is
// applied. The two sides are matched by name alone, so a preset's label in the bundle must equal
// its name in the table.
std::unique_ptr<Lv2Host> load()
{
    juce::String error;
    auto host = Lv2Host::load (juce::File (TARNHOLLOW_LV2_BUNDLE), 48000.0, 256, error);
    EXPECT_NE (host, nullptr) << error;
    return host;
}

// The exact comparison suits a port value that should be one of the scale points; otherwise the
// returned text names the odd value in the failure message.
std::string labelOfSpace (const Lv2Host& host, float value)
{
    for (const auto& control : host.getControls())
        if (control.symbol == "space")
            for (const auto& [pointValue, label] : control.scalePoints)
                if (pointValue == value)
                    return label;

    return "(no space has the value " + std::to_string (value) + ")";
}
} // namespace

TEST (Lv2Presets, LilvListsEveryFactoryPresetByItsName)
{
    auto host = load();
    ASSERT_NE (host, nullptr);

    std::vector<std::string> listed, expected;

    for (const auto& preset : host->getPresets())
        listed.push_back (preset.label);

    for (const auto& preset : FactoryPresets::all())
        expected.push_back (preset.name);

    // Sorting takes the order out of the comparison, while a missing or doubled name still fails.
    std::sort (listed.begin(), listed.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (listed, expected) << "a host's preset menu would show other presets than the table's";
}

TEST (Lv2Presets, EachPresetRestoresItsTableValuesAndNamedSpace)
{
    auto host = load();
    ASSERT_NE (host, nullptr);
    const auto presets = host->getPresets();

    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto found = std::find_if (presets.begin(), presets.end(),
                                         [&] (const Lv2Host::Preset& p) { return p.label == preset.name; });
        ASSERT_NE (found, presets.end());

        // Every control away from the preset first, so that a port the preset left out shows.
        for (const auto& control : host->getControls())
            host->setControl (control.symbol, control.symbol == "space" ? 29.0f - host->getControl ("space") : control.minimum - 1.0f);

        // Controls other than the space now sit one below their minimum, so values left by the
        // previous preset cannot satisfy the checks that follow.
        ASSERT_TRUE (host->applyPreset (found->uri)) << "lilv found no preset at " << found->uri;

        for (const auto& setting : preset.settings)
            EXPECT_EQ (host->getControl (setting.id), setting.value) << setting.id;

        // Compares the label, not the number, so a valid value that belongs to a different space
        // is caught.
        EXPECT_EQ (labelOfSpace (*host, host->getControl ("space")), preset.space);
    }
}
