#pragma once

#include <array>
#include <string>
#include <vector>

/** The factory presets: the one place they are defined. The LV2 bundle's presets, the VST3 preset
    files, the render command's --preset and the gallery are all made from this table, so a preset
    sounds the same in every host.

    Plain C++ without JUCE: the render command and the build's generators read it as they are.
*/
namespace FactoryPresets
{
struct Setting
{
    const char* id;
    float value; // in the parameter's own units (percent, dB, ms)
};

struct Preset
{
    const char* name;    // what hosts list, and the VST3 preset's file name
    const char* purpose; // one line for the gallery and --list-presets
    const char* space;   // a space by its catalogue name, not its index
    std::array<Setting, 10> settings; // every continuous parameter by ID, each once
};

const std::vector<Preset>& all();

/** The audio processor class ID that VST3 preset files of this plug-in carry: ABCDEF01 9182FAEB,
    then the manufacturer code 'Fnwk' and the plug-in code 'Thlw' (the module's factory says the
    same; the build writes the files with what it says). */
inline constexpr const char* vst3ProcessorClassId = "ABCDEF019182FAEB466E776B54686C77";

/** The preset of that name, or nullptr. */
const Preset* find (const std::string& name);

/** What is wrong with a table, one line per fault ("Name: ..."); empty when every preset names a
    known space and gives each of the given continuous parameters once, within its range.
    The build's generators refuse a table with faults, so no host ever lists a broken preset. */
struct Range
{
    const char* id;
    float minimum, maximum;
};

std::vector<std::string> faults (const std::vector<Preset>& table,
                                 const std::vector<Range>& continuousParameters,
                                 const std::vector<std::string>& spaceNames);

/** A name as a file name or URI fragment can carry it: "Lo-Fi Telephone" -> "lo-fi-telephone". */
std::string slug (const std::string& name);
} // namespace FactoryPresets
