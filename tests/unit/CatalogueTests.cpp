/*
 * Checks the space catalogue and the embedded resources against a table written out by hand below.
 * The space index ties everything together: row i of the table, entry i of the processor's name
 * list, impulse entry i and photo name i must all describe the same space. Impulses and photos are
 * decoded from memory, so their real channel counts, lengths and pixel sizes are compared rather
 * than just their presence. The tests share nothing but the constant table and can run in any
 * order.
 */
#include "PluginProcessor.h"
#include "SpaceCatalogue.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct CatalogueRow
{
    const char* name;
    // Channels and frames are what the decoded impulse must report; frames counts samples per
    // channel.
    int channels;
    int frames;
    // Side length in pixels: the photos are square, so width and height are both compared with it.
    int photoSize;
};

// Position is the space index, so reordering rows breaks every test here. The loops run to a
// literal 30, which has to change together with the number of rows.
const CatalogueRow catalogue[] = {
    { "Shallow Cave", 2, 52446, 1200 },          { "Glacier Cathedral", 2, 173557, 1024 },
    { "Abandoned Shipyard", 2, 421596, 1024 },   { "Airship Hangar", 2, 97419, 1024 },
    { "Desert Church Hall", 2, 75259, 1024 },    { "Flooded Subway Platform", 2, 93981, 1024 },
    { "Empty Grain Silo", 2, 128551, 1024 },     { "Old Water Reservoir", 2, 74046, 1024 },
    { "Concrete Stadium Tunnel", 2, 100363, 1024 }, { "Graffiti Skate Bowl", 2, 66365, 1024 },
    { "Brick Alleyway", 2, 90000, 1024 },        { "Rooftop Atrium", 2, 63009, 1024 },
    { "Railway Car Interior", 2, 129690, 1024 }, { "Cargo Container", 2, 65497, 1024 },
    { "Boiler Room", 2, 32746, 1024 },           { "Maintenance Shaft", 2, 87501, 1024 },
    { "Vinyl Listening Booth", 2, 23620, 1024 }, { "Motel Bathroom", 2, 43743, 1024 },
    { "Carpeted Closet", 2, 61114, 1024 },       { "Foam Whisper Room", 2, 92145, 1024 },
    { "Cardboard Box Fort", 2, 17193, 1024 },    { "Shoe Box Practice Amp", 2, 188953, 1024 },
    { "Coffee Can Echo", 1, 105344, 1024 },      { "Metal Lunch Pail", 1, 88200, 1024 },
    { "Plastic Bucket", 2, 100134, 1024 },       { "Ceramic Pitcher", 1, 176400, 1024 },
    { "Glass Vase", 1, 220500, 1024 },           { "Tin Can Telephone", 2, 2313, 1024 },
    { "Altoids Tin", 1, 352800, 1024 },          { "Matchbox Chamber", 2, 80572, 1024 },
};
} // namespace

TEST (Catalogue, ThirtyNamesInOrderMatchingTheIRTable)
{
    const auto& names = TarnhollowAudioProcessor::spaceNames;
    // Fatal on a mismatch, because the loop below indexes the list up to 29.
    ASSERT_EQ (names.size(), 30);

    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ (names[i], catalogue[i].name) << "index " << i;
        const auto* entry = SpaceCatalogue::irEntry (i);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (juce::String::fromUTF8 (entry->name), names[i]);
        EXPECT_NE (entry->data, nullptr);
        EXPECT_GT (entry->size, 44u);
    }

    // The nearest indices outside 0 to 29 must give null instead of a neighbouring entry.
    EXPECT_EQ (SpaceCatalogue::irEntry (-1), nullptr);
    EXPECT_EQ (SpaceCatalogue::irEntry (30), nullptr);
}

TEST (Catalogue, EveryImpulseDecodesWithTheCataloguesChannelsAndFrames)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int i = 0; i < 30; ++i)
    {
        SCOPED_TRACE (catalogue[i].name);
        // The stream reads the entry's bytes in place (false means no copy), and the format
        // manager takes ownership of the stream.
        const auto* entry = SpaceCatalogue::irEntry (i);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (entry->data, (size_t) entry->size, false)));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ ((int) reader->numChannels, catalogue[i].channels);
        EXPECT_EQ ((int) reader->lengthInSamples, catalogue[i].frames);
        // The samples have to be stored as integers, not as floating point.
        EXPECT_FALSE (reader->usesFloatingPointData);
    }
}

TEST (Catalogue, PhotoResourceNamesReplaceEveryBlank)
{
    // Index 21, "Shoe Box Practice Amp", has three blanks: each becomes an underscore and "_png"
    // is appended. Indices 30 and -1 give an empty name.
    struct Case { int index; const char* expected; };
    for (auto c : { Case { 0, "Shallow_Cave_png" }, Case { 28, "Altoids_Tin_png" },
                    Case { 5, "Flooded_Subway_Platform_png" }, Case { 21, "Shoe_Box_Practice_Amp_png" },
                    Case { 29, "Matchbox_Chamber_png" }, Case { 30, "" }, Case { -1, "" } })
        EXPECT_EQ (SpaceCatalogue::photoResourceName (c.index), c.expected) << c.index;
}

TEST (Catalogue, ArtworkIsEmbedded)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("background_png", size);
    ASSERT_NE (data, nullptr);
    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 1200);
}

TEST (Catalogue, EveryPhotoIsEmbeddedUnderItsNameAndDecodesWithJucesPngReader)
{
    // Sums the encoded sizes; 16,000,000 bytes over 30 photos allows about 533 kB each on average.
    juce::int64 total = 0;

    for (int i = 0; i < 30; ++i)
    {
        SCOPED_TRACE (catalogue[i].name);
        const auto name = SpaceCatalogue::photoResourceName (i);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << name;
        total += size;

        juce::PNGImageFormat png;
        juce::MemoryInputStream stream (data, (size_t) size, false);
        ASSERT_TRUE (png.canUnderstand (stream));
        // The format check has consumed the leading bytes, so decoding must start again from
        // position 0.
        stream.setPosition (0);
        const auto image = png.decodeImage (stream);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), catalogue[i].photoSize);
        EXPECT_EQ (image.getHeight(), catalogue[i].photoSize);
        EXPECT_EQ (image.getFormat(), juce::Image::RGB) << "photos carry no alpha";
    }

    EXPECT_LE (total, 16 * 1000 * 1000) << "the photos are compiled into the plug-in";
}
