// The factory presets' VST3 files, as a VST3 host's preset browser loads them: JUCE's hosting
// reads the file with Steinberg's preset reader and hands its component state to the built module.
#include "HostFixture.h"
#include "../support/SignalChecks.h"
#include "presets/FactoryPresets.h"
#include "presets/VstPresetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
const juce::File presetFolder { TARNHOLLOW_VST3_PRESETS };

juce::File presetFile (const FactoryPresets::Preset& preset)
{
    return presetFolder.getChildFile (juce::String (preset.name) + ".vstpreset");
}

std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}

/** The component state the plug-in now holds, as the host would store it in a project. */
std::string componentState (juce::AudioPluginInstance& instance)
{
    const auto component = HostFixture::componentBlock (instance);
    return { static_cast<const char*> (component.getData()), component.getSize() };
}

/** The raw value of every parameter in a component state, by ID. */
std::map<juce::String, double> valuesIn (const std::string& state)
{
    std::map<juce::String, double> values;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");

    return values;
}

/** As a host's generic control sets it: a continuous value by its text, a space by its index. */
void setByHost (juce::AudioPluginInstance& instance, const juce::String& id, float rawValue)
{
    auto* parameter = HostFixture::parameter (instance, id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (id == "space" ? rawValue / 29.0f : parameter->getValueForText (juce::String (rawValue)));
}

} // namespace

TEST (HostPresets, TheFolderHoldsOneFilePerFactoryPresetNamedAsTheHostShowsIt)
{
    juce::StringArray expected, found;

    for (const auto& preset : FactoryPresets::all())
        expected.add (juce::String (preset.name) + ".vstpreset");

    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        found.add (file.getFileName());

    expected.sort (false);
    found.sort (false);
    EXPECT_GE (expected.size(), 12);
    EXPECT_EQ (found, expected) << "a host's preset browser would list other presets than the table's";

    for (const auto& preset : FactoryPresets::all())
    {
        std::string error;
        const auto contents = VstPresetFile::read (fileBytes (presetFile (preset)), error);
        ASSERT_TRUE (contents) << preset.name << ": " << error;
        EXPECT_NE (contents->metaInfo.find (std::string ("id=\"Name\" value=\"") + preset.name + "\""), std::string::npos)
            << preset.name << ": the browser's name for it is not its own";
    }
}

TEST (HostPresets, EachFileLoadedByTheHostGivesItsTableValuesAndPlaysItsSpace)
{
    const double rate = 48000.0;
    const int block = 512, length = 24 * block;
    const auto spaceNames = [&]
    {
        auto probe = HostFixture::instantiate (rate, block);
        juce::StringArray names;
        auto* space = HostFixture::parameter (*probe, "space");
        for (int i = 0; i < 30; ++i)
            names.add (space->getText ((float) i / 29.0f, 256));
        return names;
    }();

    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto bytes = fileBytes (presetFile (preset));
        const int spaceIndex = spaceNames.indexOf (preset.space);
        ASSERT_GE (spaceIndex, 0);

        auto loaded = HostFixture::instantiate (rate, block);
        ASSERT_NE (loaded, nullptr);

        // Another space beforehand, so that a preset whose space went missing would be heard. The
        // host hands a parameter change to the plug-in with the next block, so one is played.
        setByHost (*loaded, "space", (float) ((spaceIndex + 15) % 30));
        juce::AudioBuffer<float> firstBlock (2, block);
        juce::MidiBuffer midi;
        firstBlock.clear();
        loaded->processBlock (firstBlock, midi);
        loaded->releaseResources();

        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (loaded.get(), juce::MemoryBlock (bytes.data(), bytes.size())))
            << "the host refused the preset file";

        // The plug-in tells the host to read the new values once the load has returned; the host
        // takes the news on its message thread.
        auto* hostSpace = HostFixture::parameter (*loaded, "space");
        ASSERT_NE (hostSpace, nullptr);
        EXPECT_TRUE (HostFixture::pumpUntil ([&] { return std::abs (hostSpace->getValue() * 29.0f - (float) spaceIndex) < 1.0e-3f; }, 5000))
            << "the host's controls never showed the preset's space";

        std::string error;
        const auto contents = VstPresetFile::read (bytes, error);
        ASSERT_TRUE (contents) << error;
        const auto held = componentState (*loaded);
        EXPECT_EQ (held, contents->componentState) << "the plug-in does not hold what the preset file holds";

        const auto values = valuesIn (held);
        for (const auto& setting : preset.settings)
            EXPECT_EQ (values.count (setting.id) ? (float) values.at (setting.id) : -1.0e9f, setting.value) << setting.id;
        EXPECT_EQ (values.count ("space") ? (int) values.at ("space") : -1, spaceIndex) << "space";

        // The noise's seed differs on every start: both play without it.
        setByHost (*loaded, "noise", 0.0f);
        loaded->prepareToPlay (rate, block);
        const auto heard = HostFixture::impulseAnswerAfterBlocks (*loaded, block, length);

        auto reference = HostFixture::instantiate (rate, block);
        reference->releaseResources();
        for (const auto& setting : preset.settings)
            setByHost (*reference, setting.id, std::string (setting.id) == "noise" ? 0.0f : setting.value);
        setByHost (*reference, "space", (float) spaceIndex);
        reference->prepareToPlay (rate, block);
        const auto expected = HostFixture::impulseAnswerAfterBlocks (*reference, block, length);

        EXPECT_GT (expected.getMagnitude (0, length), 1.0e-3f) << "the preset plays nothing";
        EXPECT_LT (maxDifferenceIn (heard, expected, 0, length), 1.0e-4f) << "the preset sounds unlike its own settings";
    }
}
