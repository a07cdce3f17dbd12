// The built LV2 bundle driven by a real LV2 host (lilv, as Ardour, Carla and jalv use it).

#include "Lv2Host.h"
#include "../support/SignalChecks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Drives plug-in instances block by block and compares what they play, sample against sample. An
// instance comes from load(), gets its controls before activate(), and in several tests runs
// through silence() before render() feeds it a test signal; maxDifference() then boils two outputs
// down to one number. Since processing moves an instance forward, the order of these calls and the
// number of samples fed to either side are part of a comparison. The last test builds its own
// block loop, because it has to move a control between two particular blocks.
constexpr double rate = 48000.0;

std::unique_ptr<Lv2Host> load (int maxBlock = 256)
{
    juce::String error;
    auto host = Lv2Host::load (juce::File (TARNHOLLOW_LV2_BUNDLE), rate, maxBlock, error);
    // EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. The null pointer goes back to the caller, which has to check it
    // before use.
    EXPECT_NE (host, nullptr) << error;
    return host;
}

/** Runs the signal through in blocks of the given length and returns what came out. */
juce::AudioBuffer<float> render (Lv2Host& host, const juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::AudioBuffer<float> out (2, signal.getNumSamples());
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block takes what is left: 12000 samples in blocks of 256 give 46 full blocks
        // (11776 samples) and one of 224.
        const int n = std::min (blockSize, signal.getNumSamples() - start);
        // The old contents need not survive, as both channels are overwritten next; the final true
        // keeps the allocated memory when the block shrinks for the tail.
        block.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, n);
        // Works in place: the block holds the input before this call and the output after it.
        host.process (block);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    return out;
}

// One click per channel, at different times, levels and signs, so that swapped channels cannot
// pass for right ones. The length must be above 900, the index of the second click.
juce::AudioBuffer<float> impulses (int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    signal.clear();
    signal.setSample (0, 10, 1.0f);
    signal.setSample (1, 900, -0.5f);
    return signal;
}

// The length comes from the first buffer, so the second must be at least as long, and both need
// two channels.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// Moves the instance on by this many samples of zero input and drops the output.
void silence (Lv2Host& host, int numSamples, int blockSize = 256)
{
    juce::AudioBuffer<float> quiet (2, numSamples);
    quiet.clear();
    render (host, quiet, blockSize);
}

// A setting away from every default, the space included.
const std::pair<const char*, float> tweaked[] = {
    { "reverb", 85.0f }, { "lofi", 40.0f }, { "input", -3.0f }, { "predelay", 7.0f },
    { "length", 60.0f }, { "width", 35.0f }, { "preamp", 9.0f }, { "noise", 0.0f },
    { "flutter", 30.0f }, { "space", 17.0f }, { "output", 2.5f },
};
} // namespace

TEST (Lv2Host, SavedStateRestoresEveryParameterIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    for (const auto& [symbol, value] : tweaked)
        ASSERT_TRUE (first->setControl (symbol, value)) << symbol;
    first->activate();
    silence (*first, 4096);

    const auto saved = first->saveState();
    ASSERT_FALSE (saved.empty());

    auto second = load();
    ASSERT_NE (second, nullptr);
    // Restored before activate(), so the second instance starts up with the saved values already
    // in place.
    ASSERT_TRUE (second->restoreState (saved));

    for (const auto& [symbol, value] : tweaked)
        EXPECT_FLOAT_EQ (second->getControl (symbol), value) << symbol;

    // The restored instance plays exactly what the saved one plays.
    second->activate();
    // The same 4096 samples the first instance ran before its state was saved, so both have
    // processed equally much when they are compared.
    silence (*second, 4096);
    const auto signal = impulses (24000);
    EXPECT_LT (maxDifference (render (*first, signal, 256), render (*second, signal, 256)), 1e-6f);
}

TEST (Lv2Host, ASpaceChangedOnTheAudioThreadIsLoadedWithoutAnEditor)
{
    auto changed = load();
    auto reference = load();
    ASSERT_TRUE (changed != nullptr && reference != nullptr);

    changed->setControl ("reverb", 100.0f);
    changed->setControl ("predelay", 1.0f);
    changed->activate();
    // Runs with the starting space first, so the later change meets an instance that is already
    // playing.
    silence (*changed, 2048);

    reference->setControl ("reverb", 100.0f);
    reference->setControl ("predelay", 1.0f);
    reference->setControl ("space", 21.0f);
    // The reference has the target space before it starts and shows what the changed instance must
    // end up sounding like.
    reference->activate();

    // The port changes between two runs, as host automation does; the plug-in's request service must
    // load the space in the background and crossfade to it while the audio keeps running.
    changed->setControl ("space", 21.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    const auto signal = impulses (12000);
    // Starts above the tolerance so that the loop runs at least once.
    float difference = 1.0f;

    while (difference > 1e-6f && std::chrono::steady_clock::now() < deadline)
    {
        // New silence before each comparison moves both instances on by the same amount, so a try
        // made during loading or crossfading can be followed by a matching one.
        silence (*changed, 12000);
        silence (*reference, 12000);
        difference = maxDifference (render (*changed, signal, 256), render (*reference, signal, 256));
        // Blocks are processed here without a device's pacing, so the background work is given
        // some real time between tries.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    EXPECT_LT (difference, 1e-6f);
}

TEST (Lv2Host, RunsLongerThanTheHostPromisedAreCutNotOverrun)
{
    // One host promises 64-sample runs and then hands over 1000; the other promises 1024.
    auto small = load (64);
    auto large = load (1024);
    ASSERT_TRUE (small != nullptr && large != nullptr);

    for (auto* host : { small.get(), large.get() })
    {
        host->setControl ("reverb", 70.0f);
        host->setControl ("space", 26.0f);
        host->activate();
    }

    // Each run of 1000 samples fits the promise of 1024 but is 15 times 64 plus 40 for the small
    // host.
    const auto signal = impulses (20000);
    EXPECT_LT (maxDifference (render (*small, signal, 1000), render (*large, signal, 1000)), 1e-5f);
}

TEST (Lv2Host, NonFiniteOrOutOfRangeControlValuesLeaveAPlayableInstance)
{
    auto poked = load();
    auto clean = load();
    ASSERT_TRUE (poked != nullptr && clean != nullptr);

    // The clean instance holds from the start what the poked one must fall back to: reverb 60, and
    // the upper ends 24 for output and 29 for space.
    for (auto* host : { poked.get(), clean.get() })
    {
        host->setControl ("reverb", 60.0f);
        host->setControl ("output", 24.0f);
        host->setControl ("space", 29.0f);
        host->activate();
    }

    // NaN keeps the last good value; values past the ends act as the ends.
    silence (*poked, 512);
    poked->setControl ("reverb", std::numeric_limits<float>::quiet_NaN());
    poked->setControl ("space", std::numeric_limits<float>::infinity());
    poked->setControl ("output", 1000.0f);
    silence (*poked, 512);
    // 1024 samples match the two runs of 512 on the poked instance.
    silence (*clean, 1024);

    const auto signal = impulses (8192);
    const auto out = render (*poked, signal, 256);
    EXPECT_LT (maxDifference (out, render (*clean, signal, 256)), 1e-6f);

    // maxDifference() would not report a NaN, since std::max (worst, NaN) keeps worst, so
    // finiteness is checked separately.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
}

TEST (Lv2Host, InstancesComeAndGoInAnyOrder)
{
    // The instances share one message thread; it must outlive all of them and start again after.
    for (int round = 0; round < 3; ++round)
    {
        auto a = load();
        auto b = load();
        ASSERT_TRUE (a != nullptr && b != nullptr);
        a->activate();
        b->activate();
        silence (*a, 1024);
        // The older instance goes first, while the other is still active and has to keep
        // processing.
        a.reset();
        silence (*b, 1024);
        b->deactivate();
        b->activate();
        silence (*b, 1024);
    }
}

TEST (Lv2Host, FreewheelingExportsHearAChangeOfSpaceOrLengthInTheBlockThatBringsIt)
{
    struct Change
    {
        const char* symbol;
        float from, to;
    };

    // The change falls at sample 37 * 256 = 9472 of 15360.
    constexpr int block = 256, blocks = 60, changeBlock = 37;

    for (const auto& change : { Change { "space", 0.0f, 26.0f }, Change { "length", 100.0f, 25.0f } })
    {
        SCOPED_TRACE (change.symbol);

        // An export as Ardour runs one: the host free-wheels and moves the control between runs.
        auto exportOnce = [&] (bool automated)
        {
            // A new instance per export, so nothing carries over from the one before.
            auto host = load (block);
            juce::AudioBuffer<float> out (2, block * blocks);
            if (host == nullptr)
                return out;

            host->setFreewheeling (true);
            host->setControl ("reverb", 100.0f);
            host->setControl ("predelay", 1.0f);
            host->setControl (change.symbol, change.from);
            host->activate();

            const auto signal = steadyNoise (block * blocks);
            juce::AudioBuffer<float> chunk (2, block);

            for (int b = 0; b < blocks; ++b)
            {
                // Set before process(), so block 37 is the first to run with the new value.
                if (automated && b == changeBlock)
                    host->setControl (change.symbol, change.to);

                for (int ch = 0; ch < 2; ++ch)
                    chunk.copyFrom (ch, 0, signal, ch, b * block, block);
                host->process (chunk);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, b * block, chunk, ch, 0, block);
            }

            return out;
        };

        const auto first = exportOnce (true);
        const auto second = exportOnce (true);
        const auto unchanged = exportOnce (false);

        // No tolerance here: the exports must agree bit for bit in value, which also relies on
        // steadyNoise() giving the same samples on every call.
        EXPECT_EQ (maxDifference (first, second), 0.0f) << "two exports of the same project must be identical";
        EXPECT_EQ (maxDifferenceIn (first, unchanged, 0, changeBlock * block), 0.0f)
            << "nothing may change before the automation point";
        // Looks only at samples 9472 to 9727, so a change that is first heard one block later
        // fails.
        EXPECT_GT (maxDifferenceIn (first, unchanged, changeBlock * block, block), 1.0e-3f)
            << "the change must start fading in within the block that brings it";
    }
}
