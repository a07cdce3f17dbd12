/*
 * Turns the text a user gives for a preset into one PresetToApply, whether it names a factory
 * preset or a preset file. findPreset tries the factory table first and then the file system, and
 * two helpers fill the same structure from their own source. A factory preset carries its space by
 * name, a file by index, so a caller has to handle both. Failure comes back as an empty optional
 * with the reason in error, which stays untouched on success.
 */
#include "Presets.h"

#include "presets/FactoryPresets.h"
#include "presets/VstPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
std::optional<PresetToApply> fromTable (const FactoryPresets::Preset& preset)
{
    PresetToApply result;
    result.description = juce::String ("factory preset \"") + preset.name + "\"";
    result.spaceName = preset.space;

    for (const auto& setting : preset.settings)
        result.settings.emplace_back (setting.id, juce::String (setting.value));

    return result;
}

std::optional<PresetToApply> fromFile (const juce::File& file, juce::String& error)
{
    auto refuse = [&] (const juce::String& reason) -> std::optional<PresetToApply>
    {
        error = "cannot use the preset file " + file.getFullPathName() + ": " + reason;
        return std::nullopt;
    };

    if (! file.existsAsFile())
        return refuse ("there is no such file");

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return refuse ("it cannot be read");

    std::string reason;
    // The explicit size keeps zero bytes in the binary data from ending the string early.
    const auto contents = VstPresetFile::read (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()),
                                               reason);

    if (! contents)
        return refuse (reason);

    if (contents->classId != FactoryPresets::vst3ProcessorClassId)
        return refuse ("it is a preset of another plug-in (class ID " + juce::String (contents->classId) + ", not Tarnhollow's "
                       + FactoryPresets::vst3ProcessorClassId + ")");

    const auto& state = contents->componentState;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.data(), (int) state.size());

    if (xml == nullptr)
        return refuse ("its plug-in state is damaged (not the document Tarnhollow saves)");

    PresetToApply result;
    result.description = "preset file " + file.getFullPathName();

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");

        // A missing value would read as 0.0 below and so pick space 0, which is why such an entry
        // is skipped.
        if (! param->hasAttribute ("value") || id.isEmpty())
            continue;

        // Read as a double and cut to an integer, so "3.0" gives index 3.
        if (id == "space")
            result.spaceIndex = (int) param->getDoubleAttribute ("value");
        else
            result.settings.emplace_back (id, param->getStringAttribute ("value"));
    }

    // spaceIndex starts at -1, so a file that sets only the space still passes.
    if (result.settings.empty() && result.spaceIndex < 0)
        return refuse ("its plug-in state holds no Tarnhollow parameters");

    return result;
}
} // namespace

std::optional<PresetToApply> findPreset (const juce::String& nameOrFile, juce::String& error)
{
    if (const auto* preset = FactoryPresets::find (nameOrFile.toStdString()))
        return fromTable (*preset);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile);

    // The extension test sends a missing .vstpreset file to fromFile too, whose error then gives
    // the full path instead of listing the factory presets.
    if (file.existsAsFile() || nameOrFile.endsWithIgnoreCase (".vstpreset"))
        return fromFile (file, error);

    juce::StringArray names;

    for (const auto& preset : FactoryPresets::all())
        names.add (preset.name);

    error = "unknown preset \"" + nameOrFile + "\"; the factory presets are: " + names.joinIntoString (", ")
            + " (or give a .vstpreset file)";
    return std::nullopt;
}

juce::String describeFactoryPresets()
{
    juce::String text;

    // Names longer than 22 characters are not cut; they only push the rest of their line to the
    // right.
    for (const auto& preset : FactoryPresets::all())
        text << juce::String (preset.name).paddedRight (' ', 22) << "  " << preset.purpose << " (" << preset.space << ")\n";

    return text;
}
