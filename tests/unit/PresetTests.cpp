// The factory presets' table and the VST3 preset file format, on their own.
#include "presets/PluginFaults.h"
#include "presets/VstPresetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Matches by substring, so a case need only give the part of a fault that matters: "Too Loud:
// input 30" is found whatever the message says after it.
bool mentions (const std::vector<std::string>& faults, const std::string& text)
{
    return std::any_of (faults.begin(), faults.end(), [&] (const std::string& f) { return f.find (text) != std::string::npos; });
}

// These short tables are passed to faults in place of the plug-in's own, so the cases need only
// two settings and stay valid when the real parameters or spaces change.
const std::vector<FactoryPresets::Range> ranges { { "reverb", 0, 100 }, { "input", -24, 24 } };
const std::vector<std::string> spaces { "Glass Vase", "Altoids Tin" };

// The list must not be longer than the preset's array of settings, because std::copy does not
// check where its destination ends.
FactoryPresets::Preset presetWith (const char* name, const char* space, std::vector<FactoryPresets::Setting> settings)
{
    FactoryPresets::Preset preset { name, "for a test", space, {} };
    // The slots left over stay without an ID, as in a table row that gives fewer settings.
    std::copy (settings.begin(), settings.end(), preset.settings.begin());
    return preset;
}
} // namespace

TEST (FactoryPresetTable, HasAtLeastTwelvePresetsAndNoFaultAgainstThisBuild)
{
    // A lower bound, so that adding a preset does not break the test.
    EXPECT_GE (FactoryPresets::all().size(), 12u);

    for (const auto& fault : FactoryPresets::faultsAgainstPlugin())
        ADD_FAILURE() << fault;
}

TEST (FactoryPresetTable, EachKindOfFaultIsNamedWithItsPreset)
{
    // Only "reverb" and "input" are continuous here; a full preset gives each once.
    const auto good = [] (const char* name) { return presetWith (name, "Glass Vase", { { "reverb", 30 }, { "input", -6 } }); };

    struct Case
    {
        FactoryPresets::Preset preset;
        std::string expected;
    };

    const Case cases[] = {
        { presetWith ("Nowhere", "Glass Palace", { { "reverb", 30 }, { "input", 0 } }), "Nowhere: no space is called \"Glass Palace\"" },
        { presetWith ("Missing Input", "Glass Vase", { { "reverb", 30 } }), "Missing Input: gives input 0 times" },
        { presetWith ("Twice", "Glass Vase", { { "input", 1 }, { "input", 2 } }), "Twice: gives input 2 times" },
        { presetWith ("Too Loud", "Glass Vase", { { "reverb", 30 }, { "input", 30 } }), "Too Loud: input 30" },
        { presetWith ("Not A Number", "Glass Vase", { { "reverb", std::nanf ("") }, { "input", 0 } }), "Not A Number: reverb nan" },
        { presetWith ("Stranger", "Glass Vase", { { "reverb", 30 }, { "input", 0 }, { "wetness", 1 } }), "Stranger: sets \"wetness\"" },
    };

    // The good preset must pass alone first; otherwise a fault found below could come from it and
    // not from the case.
    EXPECT_TRUE (FactoryPresets::faults ({ good ("Fine") }, ranges, spaces).empty());

    for (const auto& c : cases)
    {
        // Each bad preset is checked beside a good one, which shows that a fault is pinned on the
        // right preset and does not spread to its neighbour.
        const auto found = FactoryPresets::faults ({ good ("Fine"), c.preset }, ranges, spaces);
        EXPECT_TRUE (mentions (found, c.expected)) << "expected \"" << c.expected << "\" among " << ::testing::PrintToString (found);
        EXPECT_FALSE (mentions (found, "Fine:")) << "a good preset was blamed";
    }

    // Two presets whose file names would collide.
    EXPECT_TRUE (mentions (FactoryPresets::faults ({ good ("Tin Can"), good ("Tin-Can") }, ranges, spaces), "Tin-Can: another preset"));
}

TEST (VstPresetFile, WrittenFileReadsBackChunkForChunk)
{
    // The explicit length keeps the zero bytes. Built from the literal alone, the string would
    // stop at the first of them, after five bytes.
    const std::string state ("VC2!\x05\0\0\0<a/>\0 and some\0binary", 25);
    const auto bytes = VstPresetFile::write ({ FactoryPresets::vst3ProcessorClassId, state, VstPresetFile::metaInfoXml ("P", "Fx", "A & B") });

    // The header is the four letters, then the format version as a little-endian 32-bit 1, then
    // the 32 characters of the class ID from byte 8.
    EXPECT_EQ (bytes.substr (0, 8), std::string ("VST3\x01\0\0\0", 8));
    EXPECT_EQ (bytes.substr (8, 32), FactoryPresets::vst3ProcessorClassId);

    std::string error;
    const auto contents = VstPresetFile::read (bytes, error);
    ASSERT_TRUE (contents) << error;
    EXPECT_EQ (contents->classId, FactoryPresets::vst3ProcessorClassId);
    EXPECT_EQ (contents->componentState, state);
    // The meta information is XML, so the ampersand in the name has to come out escaped.
    EXPECT_NE (contents->metaInfo.find ("value=\"A &amp; B\""), std::string::npos);
}

TEST (VstPresetFile, DamagedFilesAreRefusedWithTheReason)
{
    const std::string state ("the plug-in's state", 19);
    const auto good = VstPresetFile::write ({ FactoryPresets::vst3ProcessorClassId, state, VstPresetFile::metaInfoXml ("P", "Fx", "N") });
    // The chunk list stands at the end of the file, so searching backwards finds its marker even
    // if the same letters occur in a chunk.
    const auto listAt = good.rfind ("List");

    // Overwrites as many bytes as it is given and keeps the file's size, so only the patched field
    // is wrong and the other offsets still hold.
    auto patched = [&] (size_t at, const std::string& with)
    {
        auto copy = good;
        copy.replace (at, with.size(), with);
        return copy;
    };

    auto withoutComponent = good;
    // The marker and the entry count take four bytes each, so the first entry's ID starts at
    // listAt + 8. Renaming it leaves a well-formed list that has no component state.
    withoutComponent.replace (listAt + 8, 4, "Prog");

    // Each damaged file is paired with words its error must contain. Byte 4 holds the version,
    // listAt + 4 the entry count, and listAt + 8 + 12 the first entry's size, which follows a
    // 4-byte ID and an 8-byte offset. The bytes ff ff 00 00 read as 65535, more than this small
    // file can hold.
    const std::pair<std::string, std::string> cases[] = {
        { "", "empty" },
        { "RIFF\x24\0\0\0WAVEfmt ", "not a VST3 preset" },
        { good.substr (0, 30), "truncated" },
        { patched (4, std::string ("\x02\0\0\0", 4)), "format version 2" },
        { good.substr (0, listAt), "truncated" },                      // cut before its chunk list
        { good.substr (0, listAt + 20), "truncated" },                 // cut inside its chunk list
        { patched (listAt, "Lost"), "no chunk list" },
        { patched (listAt + 4, std::string ("\0\0\0\0", 4)), "0 entries" },
        { patched (listAt + 4, std::string ("\xff\xff\0\0", 4)), "65535 entries" },
        { patched (listAt + 8 + 12, std::string ("\xff\xff\0\0", 4)), "'Comp' chunk runs past the end" },
        { withoutComponent, "no 'Comp' chunk" },
    };

    for (const auto& [bytes, reason] : cases)
    {
        // Declared inside the loop, so a message left by one case cannot satisfy the next.
        std::string error;
        EXPECT_FALSE (VstPresetFile::read (bytes, error)) << reason;
        EXPECT_NE (error.find (reason), std::string::npos) << "expected \"" << reason << "\", got \"" << error << "\"";
    }
}
