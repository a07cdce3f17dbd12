// Blocks saved by version 1.6.5, kept as files: every later version must still open them to the
// same values, or the projects users saved today open wrong tomorrow.
//
// The files are written by this test, never by hand: run it once with
// TARNHOLLOW_REGENERATE_FIXTURES=1 in the environment (only when a new fixture is added; an
// existing file must never be rewritten by a later version, that would defeat its purpose).
#include "StateHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace State;

namespace
{
struct Fixture
{
    const char* file;
    Values values;
};

const Fixture fixtures[] = {
    { "fresh-defaults.bin", defaults },
    { "typical-project.bin",
      { { "reverb", 35 }, { "lofi", 20 }, { "input", -2.5f }, { "predelay", 48 }, { "length", 80 }, { "width", 90 },
        { "preamp", 6 }, { "noise", 5 }, { "flutter", 12 }, { "space", 26 }, { "output", -3 } } },
    { "all-minimum.bin",
      { { "reverb", 0 }, { "lofi", 0 }, { "input", -24 }, { "predelay", 1 }, { "length", 1 }, { "width", 0 },
        { "preamp", 0 }, { "noise", 0 }, { "flutter", 0 }, { "space", 0 }, { "output", -24 } } },
    { "all-maximum.bin",
      { { "reverb", 100 }, { "lofi", 100 }, { "input", 24 }, { "predelay", 200 }, { "length", 100 }, { "width", 100 },
        { "preamp", 24 }, { "noise", 100 }, { "flutter", 100 }, { "space", 29 }, { "output", 24 } } },
};

juce::File fixtureFolder()
{
    return juce::File (TARNHOLLOW_STATE_FIXTURES);
}

bool regenerating()
{
    const char* flag = std::getenv ("TARNHOLLOW_REGENERATE_FIXTURES");
    return flag != nullptr && std::string (flag) == "1";
}
} // namespace

TEST (StateFixtures, SavedProjectsOfThisVersionOpenToTheirValues)
{
    for (const auto& f : fixtures)
    {
        SCOPED_TRACE (f.file);
        const auto file = fixtureFolder().getChildFile (f.file);

        if (regenerating())
        {
            TarnhollowAudioProcessor writer;
            set (writer, f.values);
            const auto written = save (writer);
            ASSERT_TRUE (fixtureFolder().createDirectory());
            ASSERT_TRUE (file.replaceWithData (written.getData(), written.getSize()));
        }

        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();

        // Start away from the stored values, so that each value must come from the file.
        TarnhollowAudioProcessor p;
        set (p, { { "reverb", 61 }, { "lofi", 61 }, { "input", 11 }, { "predelay", 61 }, { "length", 61 },
                  { "width", 61 }, { "preamp", 11 }, { "noise", 61 }, { "flutter", 61 }, { "space", 17 },
                  { "output", 11 } });
        restore (p, block);

        expectValues (p, f.values);
        expectAllFiniteAndInRange (p);
    }
}

TEST (StateFixtures, TheFilesAreBlocksOfThisFormat)
{
    // A fixture that is not an envelope around a "PARAMS" document would prove nothing.
    for (const auto& f : fixtures)
    {
        SCOPED_TRACE (f.file);
        juce::MemoryBlock block;
        ASSERT_TRUE (fixtureFolder().getChildFile (f.file).loadFileAsData (block));
        ASSERT_GE (block.getSize(), 9u);
        EXPECT_EQ (readLE32 (block, 0), 0x21324356u);
        EXPECT_EQ (readLE32 (block, 4), block.getSize() - 9);

        auto xml = juce::parseXML (juce::String::fromUTF8 (xmlText (block).c_str()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PARAMS");
        EXPECT_EQ (xml->getNumChildElements(), 11);
    }
}
