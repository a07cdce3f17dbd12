// The per-block chain: gains, mix laws, width, mono input, length requests, odd block sizes.
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Samples lie from -0.5 up to just below 0.5: a random 0.25 becomes 0.5 * (0.5 - 1) = -0.25. The
// same seed gives the same block, which lets two processors receive identical input. One generator
// fills the channels in turn, so left and right differ.
juce::AudioBuffer<float> noiseBlock (int channels, int frames, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// Largest absolute difference in one channel. The length comes from the first buffer, so the
// second must hold at least as many samples; empty buffers give 0.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch)
{
    float worst = 0.0f;
    for (int i = 0; i < a.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

/** A prepared processor whose engine has fully faded in. */
std::unique_ptr<TarnhollowAudioProcessor> settled (double rate, int block, int space = 0)
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    // The space is set before preparation so that the first engine is already built for it.
    setRaw (*p, "space", (float) space);
    prepare (*p, rate, block);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE (settleEngine (*p, block));
    return p;
}
} // namespace

TEST (Chain, PreparationSizesRampsDelayLineAndScratch)
{
    // Ramps last two blocks (2 * 512 = 1024), with 959 expected for a block of 480. The delay line
    // holds half a second (48000 / 2 = 24000). Scratch buffers have at least 2048 samples, or the
    // block size when that is larger, as with 4096.
    struct Case { double rate; int block; int rampSteps; int maxDelay; int scratch; };
    for (auto c : { Case { 48000.0, 512, 1024, 24000, 2048 }, Case { 44100.0, 480, 959, 22050, 2048 },
                    Case { 96000.0, 4096, 8192, 48000, 4096 } })
    {
        TarnhollowAudioProcessor p;
        TarnhollowProcessorProbe probe { p };
        prepare (p, c.rate, c.block);

        // A copy of the smoother, so stepping it below leaves the processor's own gain alone.
        auto ramp = probe.inputGain();
        EXPECT_FALSE (ramp.isSmoothing()) << "no ramp in progress after preparation";
        ramp.setTargetValue (2.0f);
        // Counts how many values the smoother hands out before it reaches its target, which is the
        // ramp length in samples.
        int steps = 0;
        while (ramp.isSmoothing())
        {
            ramp.getNextValue();
            ++steps;
        }
        EXPECT_EQ (steps, c.rampSteps) << c.rate << " Hz, " << c.block;
        EXPECT_EQ (probe.maxPreDelay(), c.maxDelay);
        EXPECT_EQ ((int) probe.spec().maximumBlockSize, c.block);

        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ (probe.scratch (s).getNumChannels(), 2);
            EXPECT_EQ (probe.scratch (s).getNumSamples(), c.scratch);
        }
    }
}

TEST (Chain, ReverbZeroIsTheDryInputAndReverbHundredOnlyTheProcessedPath)
{
    auto p = settled (48000.0, 512);
    setRaw (*p, "reverb", 0.0f);
    // 2048 samples of silence outlast the 1024-step ramp of a 512-sample block, so the gains stand
    // still when the noise arrives. The comparison below is exact and would fail on a moving gain.
    processSilence (*p, 512, 4);

    auto in = noiseBlock (2, 512, 1);
    auto out = in;
    process (*p, out);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (maxDifference (in, out, ch), 0.0f) << "reverb 0 must pass the input untouched";

    // Reverb 100 and silence before: nothing is heard until the 20 ms pre-delay has passed.
    setRaw (*p, "reverb", 100.0f);
    // About 4.3 s of silence, so that the tail of the noise block has died away before the impulse
    // is measured.
    processSilence (*p, 512, 400);
    juce::AudioBuffer<float> impulse (2, 2048);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    process (*p, impulse);

    // Before the pre-delay only the FFT's round-off of the arriving impulse may show (-120 dB).
    const int preDelay = 960;
    EXPECT_LT (impulse.getMagnitude (0, 0, preDelay), 1.0e-6f);
    EXPECT_GT (impulse.getMagnitude (0, preDelay, 2048 - preDelay), 1.0e-4f);
}

TEST (Chain, InputGainIsAppliedOnceToTheDryCopyAndTwiceToTheProcessedPath)
{
    // Dry only: +6 dB.
    {
        auto p = settled (48000.0, 512);
        setRaw (*p, "reverb", 0.0f);
        setRaw (*p, "input", 6.0f);
        // Lets the gain ramp end; during a ramp the factor would change from sample to sample and
        // not equal the fixed gain below.
        processSilence (*p, 512, 4);
        auto in = noiseBlock (2, 512, 2);
        auto out = in;
        process (*p, out);
        const float gain = juce::Decibels::decibelsToGain (6.0f);
        for (int i = 0; i < 512; i += 37)
            EXPECT_FLOAT_EQ (out.getSample (0, i), in.getSample (0, i) * gain);
    }

    // Processed only: the same input at +6 dB comes out 12 dB louder than at 0 dB.
    std::array<juce::AudioBuffer<float>, 2> outputs;
    // Each pass uses a new processor and the same seed, so the input gain is the only difference
    // between the two outputs.
    for (int k = 0; k < 2; ++k)
    {
        auto p = settled (48000.0, 512);
        setRaw (*p, "reverb", 100.0f);
        setRaw (*p, "input", k == 0 ? 0.0f : 6.0f);
        processSilence (*p, 512, 400);
        outputs[(size_t) k] = noiseBlock (2, 4096, 3);
        process (*p, outputs[(size_t) k]);
    }

    // Only the second half is measured, well past the pre-delay and the onset of the response. Two
    // stages of 6 dB multiply the level by about 1.995 * 1.995 = 3.98, which is 12 dB; a single
    // stage would show 6.
    const float ratio = outputs[1].getRMSLevel (0, 2048, 2048) / outputs[0].getRMSLevel (0, 2048, 2048);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (ratio), 12.0f, 0.01f);
}

TEST (Chain, WidthZeroMakesTheWetSignalMonoAndHundredLeavesIt)
{
    std::array<juce::AudioBuffer<float>, 2> outputs;
    const float widths[] = { 0.0f, 100.0f };

    for (int k = 0; k < 2; ++k)
    {
        // Both runs get the same space and noise, so the width 100 output can serve as the
        // reference for the width 0 output.
        auto p = settled (48000.0, 512, 1); // a stereo space
        setRaw (*p, "reverb", 100.0f);
        setRaw (*p, "width", widths[k]);
        outputs[(size_t) k] = noiseBlock (2, 4096, 4);
        process (*p, outputs[(size_t) k]);
    }

    const auto& mono = outputs[0];
    const auto& wide = outputs[1];
    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_EQ (mono.getSample (0, i), mono.getSample (1, i)) << "width 0: L = R = mid";
        // Width may scale only the difference between the channels: left 0.4 and right 0.2 must
        // collapse to 0.3 on both sides. The small tolerance covers rounding between the two
        // separate runs.
        const float mid = 0.5f * (wide.getSample (0, i) + wide.getSample (1, i));
        ASSERT_NEAR (mono.getSample (0, i), mid, 1.0e-6f);
    }
    EXPECT_GT (maxDifference (mono, wide, 0), 1.0e-4f) << "width 100 keeps the stereo difference";
}

TEST (Chain, MonoInputFeedsBothChannels)
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The bus layout has to be in place before preparation, which sizes the processor for it.
    ASSERT_TRUE (p->setBusesLayout (layout));
    setRaw (*p, "space", 26.0f); // a mono response: identical wet channels too
    prepare (*p, 44100.0, 256);
    ASSERT_TRUE (settleEngine (*p, 256));

    auto block = noiseBlock (2, 256, 5);
    block.clear (1, 0, 256); // the host leaves the second channel for the plug-in to fill
    for (int b = 0; b < 20; ++b)
    {
        // Processing works in place, so each round starts from a fresh copy whose second channel
        // is silent again. Equal outputs therefore mean that the first channel fed both the dry
        // and the wet path.
        auto copy = block;
        process (*p, copy);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (copy.getSample (0, i), copy.getSample (1, i)) << "block " << b << " sample " << i;
    }
}

TEST (Chain, LengthRequestsFollowBlockToBlockChanges)
{
    auto p = settled (48000.0, 128, 11);

    // Taken after the engine has settled, so loads from the setup are not counted.
    const auto before = requestCount (*p);
    setRaw (*p, "length", 99.8f);
    processSilence (*p, 128);
    EXPECT_EQ (requestCount (*p), before + 1) << "0.2 % asks for a reload of the current space";

    // Twenty steps take the length from 99.8 to 98.8. That total of 1.0 is five times the change
    // that triggered a reload above, yet no step asks for one, because each block is compared with
    // the block before it and not with the last loaded length.
    for (int step = 1; step <= 20; ++step)
    {
        setRaw (*p, "length", 99.8f - 0.05f * (float) step);
        processSilence (*p, 128);
        ASSERT_EQ (requestCount (*p), before + 1) << "0.05 % per block never asks, step " << step;
    }

    TarnhollowProcessorProbe probe { *p };
    // The fraction still follows the slow drift although nothing was reloaded: (99.8 - 1) * 0.01 =
    // 0.988.
    EXPECT_NEAR (probe.lengthFraction(), (99.8f - 1.0f) * 0.01f, 1.0e-6f);
}

TEST (Chain, PreparationBuildsTheSettingsItFindsAndLeavesNothingToReload)
{
    // As after a project is opened: space and length arrive before preparation, from a thread
    // that only queues the space.
    for (const float length : { 100.0f, 40.0f })
    {
        TarnhollowAudioProcessor p;
        setRawFromAudioThread (p, "space", 7.0f);
        setRawFromAudioThread (p, "length", length);
        prepare (p, 48000.0, 256);

        TarnhollowProcessorProbe probe { p };
        ASSERT_NE (probe.current(), nullptr);
        EXPECT_EQ (probe.loadedSpace(), 7);
        EXPECT_NEAR (probe.lengthFraction(), length * 0.01f, 1.0e-6f);

        // Reference engine built from the current settings. An equal response length shows that
        // preparation had already applied the length, for instance 0.4 of the full response at 40.
        auto fresh = p.loadIRSync (7);
        ASSERT_NE (fresh, nullptr);
        EXPECT_EQ (probe.current()->getResponseLength(), fresh->getResponseLength()) << "length " << length;

        // Preparation took the queued space; the length must not queue another load.
        EXPECT_EQ (requested (p), -1) << "length " << length;
        // The first block after preparation is where a length change would be noticed, so the
        // count is compared across exactly that block.
        const auto before = requestCount (p);
        processSilence (p, 256);
        EXPECT_EQ (requestCount (p), before) << "length " << length;
    }
}

TEST (Chain, ZeroSampleBlockIsLeftUntouched)
{
    auto p = settled (48000.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    EXPECT_EQ (empty.getNumSamples(), 0);

    // A normal block afterwards shows that the empty one left the processor in a usable state.
    juce::AudioBuffer<float> next (2, 512);
    next.clear();
    process (*p, next);
    EXPECT_TRUE (std::isfinite (next.getMagnitude (0, 512)));
}

TEST (Chain, LongerBlockThanPreparedIsSplitAndGrowsNothing)
{
    auto p = settled (48000.0, 512);
    TarnhollowProcessorProbe probe { *p };

    // An engine waiting to be picked up is taken by one of the pieces and crossfaded in.
    setRawFromAudioThread (*p, "space", 5.0f);
    // The new engine must be finished and waiting before the first long block, otherwise the
    // pick-up would not be exercised.
    ASSERT_TRUE (waitForLoad (*p));
    ASSERT_NE (probe.pending(), nullptr);

    // Buffer addresses are noted now; a changed address after the long blocks would reveal an
    // allocation during processing.
    const float* scratchMemory[4];
    for (int s = 0; s < 4; ++s)
        scratchMemory[s] = probe.scratch (s).getReadPointer (0);

    for (int b = 0; b < 10; ++b)
    {
        // 3000 samples against a prepared 512 make five full pieces and one of 440.
        auto block = noiseBlock (2, 3000, 7 + b);
        process (*p, block);
        ASSERT_TRUE (std::isfinite (block.getMagnitude (0, 3000)));
        ASSERT_GT (block.getMagnitude (0, 3000), 0.0f);
    }

    EXPECT_EQ (probe.pending(), nullptr);
    EXPECT_EQ ((int) probe.spec().maximumBlockSize, 512) << "nothing is re-prepared on the audio thread";
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (probe.scratch (s).getReadPointer (0), scratchMemory[s]) << "scratch buffer " << s << " was reallocated";
}

TEST (Chain, ALongBlockSoundsLikeTheSameAudioInHostSizedBlocks)
{
    // Noise off, so both instances compute the same thing; only the block sizes differ.
    auto whole = settled (48000.0, 512, 21);
    auto pieces = settled (48000.0, 512, 21);
    auto input = noiseBlock (2, 4000, 3);

    auto a = input;
    process (*whole, a);

    juce::AudioBuffer<float> b (2, 4000);
    for (int start = 0; start < 4000; start += 512)
    {
        // The last piece is shorter: 7 * 512 = 3584, which leaves 416. Pieces must go through in
        // order, as tails and delays carry over from one to the next.
        const int n = juce::jmin (512, 4000 - start);
        juce::AudioBuffer<float> piece (2, n);
        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, input, ch, start, n);
        process (*pieces, piece);
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, start, piece, ch, 0, n);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1.0e-4f) << "channel " << ch << " sample " << i;
}

TEST (Chain, NonFiniteInputIsTreatedAsSilence)
{
    // Both ends of the lofi range are run, with flutter and preamp turned up, so the bad samples
    // meet the chain in different settings.
    for (float lofi : { 0.0f, 100.0f })
    {
        auto p = settled (48000.0, 256, 2);
        setRaw (*p, "lofi", lofi);
        setRaw (*p, "flutter", 60.0f);
        setRaw (*p, "preamp", 12.0f);

        auto poisoned = noiseBlock (2, 256, 8);
        poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        poisoned.setSample (1, 20, std::numeric_limits<float>::infinity());
        poisoned.setSample (1, 30, -std::numeric_limits<float>::infinity());
        process (*p, poisoned);

        // 51200 further samples, a little over a second. A NaN stored in a delay line or a
        // feedback path would keep coming back, so the later blocks are the ones examined.
        for (int b = 0; b < 200; ++b)
        {
            auto block = noiseBlock (2, 256, 9 + b);
            process (*p, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (ch, i))) << "block " << b << " after the bad one";
        }
    }
}

TEST (Chain, OddHostsGetADefinedAnswer)
{
    // Processing before any preparation passes the input through.
    {
        TarnhollowAudioProcessor p;
        auto in = noiseBlock (2, 256, 40);
        auto out = in;
        process (p, out);
        EXPECT_EQ (maxDifference (in, out, 0), 0.0f);
    }

    // No usable rate or block size: the chain still runs and stays finite.
    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        TarnhollowAudioProcessor p;
        // Stores rate and block size in the base class first, so that they can already be queried
        // while prepareToPlay runs.
        p.setRateAndBufferSizeDetails (rate, 0);
        p.prepareToPlay (rate, 0);
        setRaw (p, "flutter", 100.0f);
        for (int b = 0; b < 8; ++b)
        {
            // 300 samples exceed the announced block size of 0, so the chain also has to cope with
            // a block longer than it was prepared for.
            auto block = noiseBlock (2, 300, 41 + b);
            process (p, block);
            ASSERT_TRUE (std::isfinite (block.getMagnitude (0, 300))) << rate;
        }
    }
}
