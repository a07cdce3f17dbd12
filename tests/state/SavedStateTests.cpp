// The block a host stores in its projects: its layout, round trips, and what a restore does to a
// playing processor.
#include "ProcessorProbe.h"
#include "StateHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace State;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

int requested (TarnhollowAudioProcessor& p) { return p.engineHandOver().pendingRequest(); }
std::uint32_t requestCount (TarnhollowAudioProcessor& p) { return p.engineHandOver().requestsRecorded(); }

/** Until the request service has built everything asked of it. */
bool waitForLoad (TarnhollowAudioProcessor& p)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (p.engineHandOver().pendingRequest() >= 0 || p.engineHandOver().isLoading())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

void processSilence (TarnhollowAudioProcessor& p, int blocks = 1)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

/** An engine built in the background is taken over by a later block, then crossfaded in; run
    silence until an engine plays and the fade is over. */
bool settle (TarnhollowAudioProcessor& p)
{
    TarnhollowProcessorProbe probe { p };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (std::chrono::steady_clock::now() < deadline)
    {
        processSilence (p);

        if (probe.current() != nullptr && ! probe.crossfading())
        {
            processSilence (p, 20); // well past the 20 ms crossfade
            return true;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return false;
}

/** The first blocks of the processor's answer to a unit impulse. */
std::vector<float> impulseAnswer (TarnhollowAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> answer;

    for (int b = 0; b < 16; ++b)
    {
        buffer.clear();
        if (b == 0)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            answer.insert (answer.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }

    return answer;
}

float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}
} // namespace

TEST (SavedState, FreshBlockIsTheEnvelopeAroundOneLineOfSortedChildren)
{
    TarnhollowAudioProcessor p;
    const auto block = save (p);

    ASSERT_GE (block.getSize(), 9u);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (readLE32 (block, 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The whole text, so that any change of format, order, attribute order or number writing
    // shows here first: old projects must keep opening and new ones must open in old versions.
    EXPECT_EQ (xmlText (block),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>"
               "<PARAM id=\"flutter\" value=\"0.0\"/>"
               "<PARAM id=\"input\" value=\"0.0\"/>"
               "<PARAM id=\"length\" value=\"100.0\"/>"
               "<PARAM id=\"lofi\" value=\"0.0\"/>"
               "<PARAM id=\"noise\" value=\"0.0\"/>"
               "<PARAM id=\"output\" value=\"0.0\"/>"
               "<PARAM id=\"preamp\" value=\"0.0\"/>"
               "<PARAM id=\"predelay\" value=\"20.0\"/>"
               "<PARAM id=\"reverb\" value=\"50.0\"/>"
               "<PARAM id=\"space\" value=\"0.0\"/>"
               "<PARAM id=\"width\" value=\"100.0\"/>"
               "</PARAMS>");

    // Saving twice gives the same bytes: nothing in the block depends on time or on the instance.
    EXPECT_EQ (save (p), block);
    TarnhollowAudioProcessor other;
    EXPECT_EQ (save (other), block);
}

TEST (SavedState, FreshBlockRestoresTheDefaults)
{
    TarnhollowAudioProcessor fresh;
    const auto block = save (fresh);

    TarnhollowAudioProcessor p;
    set (p, { { "reverb", 10 }, { "lofi", 90 }, { "input", -12 }, { "predelay", 150 }, { "length", 30 },
              { "width", 5 }, { "preamp", 20 }, { "noise", 40 }, { "flutter", 60 }, { "space", 17 }, { "output", 6 } });

    restore (p, block);
    expectValues (p, defaults);
    EXPECT_EQ (save (p), block);
}

TEST (SavedState, ValuesSurviveARoundTripExactly)
{
    // Values that are not short decimals: the text must carry every bit of the float.
    const Values changed { { "reverb", 75 }, { "space", 12 }, { "predelay", 123.456f }, { "input", -7.0f / 3.0f },
                           { "length", 1.0f + 1.0e-5f } };

    TarnhollowAudioProcessor a;
    set (a, changed);
    const auto block = save (a);

    TarnhollowAudioProcessor b;
    restore (b, block);

    expectValues (b, values (a), 0.0f);
    expectValues (b, with (defaults, changed));
    EXPECT_EQ (b.parameters.getParameter ("space")->getCurrentValueAsText(), "Railway Car Interior");
    EXPECT_EQ (save (b), block);

    // Not prepared: the space is only recorded for a later load.
    EXPECT_EQ (requested (b), 12);
}

TEST (SavedState, ReverbAndSpaceIntoAFreshInstance)
{
    TarnhollowAudioProcessor a;
    set (a, { { "reverb", 75 }, { "space", 12 } });
    const auto block = save (a);

    TarnhollowAudioProcessor b;
    restore (b, block);
    expectValues (b, with (defaults, { { "reverb", 75 }, { "space", 12 } }));
}

TEST (SavedState, RestoreOnTheMessageThreadOfAPreparedProcessorInstallsTheSpaceBeforeReturning)
{
    TarnhollowAudioProcessor saved;
    set (saved, { { "reverb", 75 }, { "space", 12 } });
    const auto block = save (saved);

    TarnhollowAudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    TarnhollowProcessorProbe probe { p };
    ASSERT_TRUE (probe.prepared());
    ASSERT_EQ (probe.loadedSpace(), 0);
    const auto* before = probe.current();
    ASSERT_NE (before, nullptr);

    restore (p, block);

    // Installed at once (fading in), not queued: a new engine plays, no background load, no request.
    EXPECT_NE (probe.current(), nullptr);
    EXPECT_NE (probe.current(), before);
    EXPECT_TRUE (probe.crossfading());
    EXPECT_EQ (probe.pending(), nullptr);
    EXPECT_FALSE (probe.loaderRunning());
    EXPECT_EQ (requested (p), -1);

    // And it is the engine of space 12: the processor answers an impulse exactly as one that was
    // prepared on space 12 from the start, and not as one on space 0.
    TarnhollowAudioProcessor onTwelve, onZero;
    set (onTwelve, { { "reverb", 75 }, { "space", 12 } });
    set (onZero, { { "reverb", 75 } });

    for (auto* q : { &onTwelve, &onZero })
    {
        q->setRateAndBufferSizeDetails (rate, blockSize);
        q->prepareToPlay (rate, blockSize);
    }

    for (auto* q : { &p, &onTwelve, &onZero })
        ASSERT_TRUE (settle (*q));

    const auto restored = impulseAnswer (p);
    EXPECT_LT (maxDifference (restored, impulseAnswer (onTwelve)), 1.0e-6f);
    EXPECT_GT (maxDifference (restored, impulseAnswer (onZero)), 1.0e-3f);

    p.releaseResources();
    onTwelve.releaseResources();
    onZero.releaseResources();
}

TEST (SavedState, RestoredLengthPostsAReloadOfTheCurrentSpaceOnTheFirstBlock)
{
    TarnhollowAudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    set (p, "space", 12); // prepared, message thread: installed at once, nothing requested
    processSilence (p);
    ASSERT_EQ (requested (p), -1);

    TarnhollowAudioProcessor saved;
    set (saved, { { "space", 12 }, { "length", 40 } });
    const auto before = requestCount (p);
    restore (p, save (saved));

    EXPECT_EQ (requestCount (p), before) << "the restore itself must not ask for anything";
    TarnhollowProcessorProbe probe { p };
    const auto* playing = probe.current();

    processSilence (p);
    EXPECT_EQ (requestCount (p), before + 1) << "the first block asks for the space at its new length";
    EXPECT_FLOAT_EQ (probe.lengthFraction(), 0.4f);
    EXPECT_EQ (probe.current(), playing) << "the reload goes the background way";

    p.releaseResources();
}

TEST (SavedState, RestoringTheValuesAlreadyInPlaceReloadsNothing)
{
    TarnhollowAudioProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    set (p, { { "space", 7 }, { "length", 55 }, { "reverb", 20 } });
    processSilence (p);

    // The new length is reloaded in the background and faded in; wait until that is all over.
    ASSERT_TRUE (waitForLoad (p));
    processSilence (p, 10);

    TarnhollowProcessorProbe probe { p };
    const auto* playing = probe.current();
    const auto before = requestCount (p);
    restore (p, save (p));
    processSilence (p, 3);

    EXPECT_EQ (probe.current(), playing);
    EXPECT_EQ (requestCount (p), before);
    EXPECT_EQ (probe.pending(), nullptr);

    p.releaseResources();
}
