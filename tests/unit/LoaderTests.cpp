// Decoding an embedded response, cutting it to "length" and normalising it.
#include "ImpulseShaping.h"
#include "SpaceCatalogue.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Fills a buffer with a pattern of period 101 between 0.25 and 0.75. No sample is zero, neighbours
// differ and the channels are offset from each other, so a sample that is muted, swapped or moved
// by one place fails an exact comparison.
juce::AudioBuffer<float> ramp (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, 0.25f + 0.5f * (float) ((i * 7 + ch * 3) % 101) / 100.0f);
    return b;
}
} // namespace

TEST (Loader, LengthShapingTable)
{
    struct Case { int frames; float fraction; int keep; int length; };
    // The kept part is frames times fraction, rounded, with the fraction held between 0.1 and 1;
    // the fade after it takes 2048 samples or whatever is left. So 0.05 of 2313 acts as 0.1: 231
    // kept, 231 + 2048 = 2279 in all, while 0.999 of 421596 leaves only 422 samples to fade over.
    const Case cases[] = {
        { 2313, 1.0f, 2313, 2313 },
        { 2313, 2.0f, 2313, 2313 },
        { 2313, 0.5f, 1157, 2313 }, // 1156.5 rounds away from zero; the fade covers the whole rest
        { 2313, 0.1f, 231, 2279 },
        { 2313, 0.05f, 231, 2279 },
        { 2313, 0.0f, 231, 2279 },
        { 2313, -3.0f, 231, 2279 },
        { 421596, 0.1f, 42160, 44208 },
        { 421596, 0.999f, 421174, 421596 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames at " + juce::String (c.fraction));
        auto original = ramp (2, c.frames);
        auto shaped = original;
        EXPECT_EQ (shapeImpulseToLength (shaped, c.fraction), c.keep);
        ASSERT_EQ (shaped.getNumSamples(), c.length);
        ASSERT_EQ (shaped.getNumChannels(), 2);

        const int fade = c.length - c.keep;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i : { 0, c.keep / 2, c.keep - 1 })
                EXPECT_EQ (shaped.getSample (ch, i), original.getSample (ch, i)) << "kept sample " << i;

            // The fade falls in a straight line from a gain of 1 at its first sample to 1 / fade
            // at its last, one step short of zero.
            for (int j : { 0, 1, fade / 2, fade - 1 })
            {
                // Nothing was cut: c.keep + j would lie past the end of the buffer, and the gain
                // would divide by zero.
                if (fade == 0)
                    break;
                const float gain = 1.0f - (float) j / (float) fade;
                EXPECT_EQ (shaped.getSample (ch, c.keep + j), original.getSample (ch, c.keep + j) * gain)
                    << "faded sample " << j;
            }
        }
    }
}

TEST (Loader, NormalisesThePeakToExactlyOneKeepingTheChannelRatio)
{
    // Multiplying by a rounded reciprocal can miss 1 by a bit, hence peaks such as 1/3 and the
    // largest float below 1, and the exact comparison for the loudest sample.
    for (float peak : { 0.3f, 0.7f, 1.0f / 3.0f, 0.123456f, 3.0f, 1.0e-6f, 0.99999994f })
    {
        SCOPED_TRACE (peak);
        juce::AudioBuffer<float> b (2, 4);
        b.clear();
        b.setSample (0, 1, -peak); // the loudest sample is negative
        b.setSample (0, 2, 0.25f * peak);
        b.setSample (1, 3, 0.5f * peak);
        normalisePeak (b);
        EXPECT_EQ (b.getSample (0, 1), -1.0f);
        EXPECT_NEAR (b.getSample (1, 3), 0.5f, 1.0e-6f) << "one gain for both channels";
        EXPECT_NEAR (b.getSample (0, 2), 0.25f, 1.0e-6f);
    }

    // Silence has no peak to divide by; it must stay zero and not turn into NaN.
    juce::AudioBuffer<float> silent (2, 16);
    silent.clear();
    normalisePeak (silent);
    EXPECT_EQ (silent.getMagnitude (0, 16), 0.0f);
}

TEST (Loader, EverySpaceDecodesAndMonoStaysMono)
{
    for (int i = 0; i < SpaceCatalogue::numSpaces; ++i)
    {
        const auto* e = SpaceCatalogue::irEntry (i);
        auto decoded = readImpulse (e->data, (size_t) e->size);
        ASSERT_TRUE (decoded.has_value()) << e->name;
        EXPECT_GT (decoded->getMagnitude (0, decoded->getNumSamples()), 0.0f) << e->name;

        normalisePeak (*decoded);
        float peak = 0.0f;
        for (int ch = 0; ch < decoded->getNumChannels(); ++ch)
            peak = std::max (peak, decoded->getMagnitude (ch, 0, decoded->getNumSamples()));
        EXPECT_EQ (peak, 1.0f) << e->name;
    }

    // This response has one channel and decoding keeps it so, although the engine built from it
    // must have two, as the last test expects of every space.
    const auto* vase = SpaceCatalogue::irEntry (26);
    EXPECT_EQ (readImpulse (vase->data, (size_t) vase->size)->getNumChannels(), 1);
}

TEST (Loader, UndecodableDataGivesNothing)
{
    // The RIFF and WAVE tags are right, but no readable chunk follows them.
    const char garbage[] = "RIFF\x10\0\0\0WAVEjunkjunkjunkjunk";
    EXPECT_FALSE (readImpulse (garbage, sizeof (garbage)).has_value());
    EXPECT_FALSE (readImpulse (garbage, 0).has_value());

    const auto* cave = SpaceCatalogue::irEntry (0);
    EXPECT_FALSE (readImpulse (cave->data, 30).has_value()) << "a truncated header";
}

TEST (Loader, EnginesOnlyForValidSpacesOfAPreparedProcessor)
{
    TarnhollowAudioProcessor p;
    EXPECT_EQ (p.loadIRSync (0), nullptr) << "no rate or block size before preparation";

    prepare (p, 48000.0, 512);
    // -1 and 30 are the nearest indices outside the valid range on either side.
    EXPECT_EQ (p.loadIRSync (-1), nullptr);
    EXPECT_EQ (p.loadIRSync (30), nullptr);
    EXPECT_NE (p.loadIRSync (26), nullptr);
}

TEST (Loader, EngineCarriesTheShapedResponseForEverySpace)
{
    TarnhollowAudioProcessor p;
    prepare (p, 48000.0, 512);
    TarnhollowProcessorProbe probe { p };

    for (float length : { 100.0f, 25.0f })
    {
        setRaw (p, "length", length);
        processSilence (p, 512); // publishes the length to the loader

        for (int i = 0; i < SpaceCatalogue::numSpaces; ++i)
        {
            const auto* e = SpaceCatalogue::irEntry (i);
            // Decoded afresh for each length, because the shaping cuts the buffer in place. It is
            // not normalised, as only its number of samples is compared.
            auto reference = *readImpulse (e->data, (size_t) e->size);
            shapeImpulseToLength (reference, length * 0.01f);

            auto engine = p.loadIRSync (i);
            ASSERT_NE (engine, nullptr);
            EXPECT_EQ (engine->getResponseLength(), reference.getNumSamples()) << e->name << " at " << length << " %";
            EXPECT_EQ (engine->getNumChannels(), 2) << e->name;
        }
    }

    (void) probe;
}
