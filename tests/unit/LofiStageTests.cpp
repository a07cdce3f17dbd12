/*
 * Holds the lo-fi processing and the pre-delay line to plain references: closed formulas, the
 * standard library's functions, JUCE's random generator or a sample-by-sample loop written in the
 * test. The lo-fi functions keep no state of their own; the held values, hold counters, filter
 * memory, oscillator phase and noise seeds belong to the caller and carry over from one block to
 * the next. Many tests therefore send several blocks of awkward lengths through the same state and
 * expect one unbroken stream. Where a faster path stands beside a plain one the comparison is
 * mostly exact, so a change in the order of the floating-point operations can fail a test.
 */
#include "LofiStage.h"
#include "PreDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

// The crusher rounds to steps of 1/128. The half steps tell the rounding modes apart: rounding to
// even would take 0.5 to 0 and 64.5 to 64, where 1 and 65 are expected.
TEST (LofiStage, BitCrusherRoundsHalvesAwayFromZero)
{
    struct Case { float in, out; };
    for (auto c : { Case { 0.5f / 128, 1.0f / 128 }, Case { -0.5f / 128, -1.0f / 128 }, Case { 0.3f / 128, 0.0f },
                    Case { -0.3f / 128, 0.0f }, Case { 1.0f, 1.0f }, Case { 0.7f / 128, 1.0f / 128 },
                    Case { 64.5f / 128, 65.0f / 128 } })
        EXPECT_EQ (bitCrush (c.in), c.out) << c.in * 128 << "/128";
}

TEST (LofiStage, LowPassCoefficientsMatchTheBilinearButterworthByHand)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        // The number is pi times the 8 kHz cutoff. At 48 kHz the angle is pi / 6, so c is about
        // 1.732, a0 about 6.449 and b0 about 0.155.
        const double c = 1.0 / std::tan (25132.741228718343 / fs);
        const double a0 = 1.0 + std::sqrt (2.0) * c + c * c;

        LofiFilter f;
        // Leftovers in the filter memory, one in each channel, which the design must clear as well
        // as setting the coefficients.
        f.s1[0] = f.s2[1] = 0.5f;
        designLofiFilter (f, fs);

        EXPECT_EQ (f.b0, (float) (1.0 / a0));
        EXPECT_EQ (f.b1, (float) (2.0 / a0));
        EXPECT_EQ (f.b2, (float) (1.0 / a0));
        EXPECT_EQ (f.a1, (float) (2.0 * (1.0 - c * c) / a0));
        EXPECT_EQ (f.a2, (float) ((1.0 - std::sqrt (2.0) * c + c * c) / a0));
        EXPECT_EQ (f.s1[0], 0.0f);
        EXPECT_EQ (f.s2[1], 0.0f);

        // Butterworth: -3 dB at 8 kHz, unity at DC.
        const auto w = 2.0 * juce::MathConstants<double>::pi * 8000.0 / fs;
        // z1 is a delay of one sample at the cutoff frequency. Putting it into the transfer
        // function gives the response directly, without running a signal through the filter.
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        const auto h = ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2)
                       / (1.0 + (double) f.a1 * z1 + (double) f.a2 * z2);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (h)), -3.0103, 0.01);
        // At DC each delay term is 1, so the gain is just the sum of the b coefficients over the
        // sum of the a coefficients.
        EXPECT_NEAR ((f.b0 + f.b1 + f.b2) / (1.0 + f.a1 + f.a2), 1.0, 1.0e-5);
    }
}

TEST (LofiStage, LowPassStaysStableAtLowSampleRates)
{
    // The 8 kHz cutoff lies above half the rate for the first two rates, exactly on it at 16000
    // and barely below it at 16001. The plain formula fails there: at 11025 Hz the tangent is
    // negative and a2 would come out above 5, so the design has to limit the cutoff.
    for (double fs : { 8000.0, 11025.0, 16000.0, 16001.0, 17000.0 })
    {
        LofiFilter f;
        designLofiFilter (f, fs);
        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
        EXPECT_LT (std::abs (f.a2), 1.0f) << fs;
        EXPECT_LT (std::abs (f.a1), 1.0f + f.a2) << fs;
    }
}

TEST (LofiStage, SampleAndHoldTakesEveryEighthSampleAcrossBlocks)
{
    LofiFilter passThrough;
    passThrough.b0 = 1.0f; // y = q: the held, crushed value shows directly
    float holdValue[2] {};
    int holdCounter[2] {};
    auto identity = [] (float x) { return x; };

    // Blocks of 5 against a hold of 8: the second hold starts at index 3 of the second block and
    // the third at index 1 of the last, so both the value and the counter must survive the calls.
    juce::AudioBuffer<float> block (1, 5);
    std::vector<float> out;

    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < 5; ++i)
            block.setSample (0, i, (float) (b * 5 + i + 1));

        // The unary plus turns the lambda into a plain function pointer, the same kind of argument
        // as &bitCrush in the tests below.
        runLofiPath (block, 1, 5, holdValue, holdCounter, passThrough, +identity);
        for (int i = 0; i < 5; ++i)
            out.push_back (block.getSample (0, i));
    }

    // New values at samples 0, 8 and 16 of the stream, whatever the block boundaries.
    const std::vector<float> expected { 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 17, 17, 17, 17 };
    EXPECT_EQ (out, expected);
}

TEST (LofiStage, LowPassFlushesTinyOutputsToExactZero)
{
    LofiFilter f;
    designLofiFilter (f, 48000.0);
    float holdValue[2] {};
    int holdCounter[2] {};
    // The real crusher would round 0.001 to zero, since it is only 0.128 of a step, and the filter
    // would have nothing to ring with.
    auto identity = [] (float x) { return x; };

    // One step then silence: the tail shrinks until it is flushed and stays exactly zero.
    juce::AudioBuffer<float> block (1, 4096);
    block.clear();
    // The hold stretches this one sample to eight before it reaches the filter.
    block.setSample (0, 0, 1.0e-3f);
    runLofiPath (block, 1, 4096, holdValue, holdCounter, f, +identity);

    for (int i = 0; i < 4096; ++i)
    {
        const float y = block.getSample (0, i);
        EXPECT_TRUE (y == 0.0f || std::abs (y) > 1.0e-8f) << "sample " << i << " = " << y;
    }

    // The filter memory must reach zero along with the output. If it kept tiny values circulating,
    // silence would go on costing slow subnormal arithmetic.
    EXPECT_EQ (block.getSample (0, 4095), 0.0f);
    EXPECT_EQ (f.s1[0], 0.0f);
    EXPECT_EQ (f.s2[0], 0.0f);
}

// The settings are a depth in seconds and an increment in radians per sample. From amount 0 to 1
// the depth goes from 0 to 0.02 s and the speed from 0.1 Hz to 3.5 Hz. The offset swings between 0
// and the depth and is never negative, so it can only lengthen the pre-delay.
TEST (LofiStage, FlutterSwingsFromThePreDelayUpToTwentyMilliseconds)
{
    const float fs = 48000.0f;
    const auto off = flutterForBlock (0.0f, fs);
    const auto full = flutterForBlock (1.0f, fs);
    EXPECT_EQ (off.depth, 0.0f);
    EXPECT_FLOAT_EQ (full.depth, 0.02f);
    EXPECT_FLOAT_EQ (full.increment, 3.5f * 6.2831855f / fs);
    EXPECT_FLOAT_EQ (off.increment, 0.1f * 6.2831855f / fs);

    // With amount 0 the offset is exactly 0, yet the oscillator runs on.
    float phase = 0.0f;
    EXPECT_EQ (nextFlutterOffset (phase, off), 0.0f);
    EXPECT_GT (phase, 0.0f);

    // At amount 1: starts mid-swing (phase 0), peaks a quarter cycle later, repeats at 3.5 Hz.
    phase = 0.0f;
    float lowest = 1.0f, highest = -1.0f;
    // The true period is 13714.29 samples. Rounded to 13714, the second cycle starts about 0.3 of
    // a sample early, which the tolerance on the repeat below allows for.
    const int period = (int) std::lround (fs / 3.5f);
    std::vector<float> offsets;
    for (int i = 0; i < 2 * period; ++i)
        offsets.push_back (nextFlutterOffset (phase, full));
    for (auto o : offsets)
    {
        lowest = std::min (lowest, o);
        highest = std::max (highest, o);
    }

    EXPECT_FLOAT_EQ (offsets[0], 0.01f);
    EXPECT_NEAR (highest, 0.02f, 1.0e-6f);
    EXPECT_NEAR (lowest, 0.0f, 1.0e-6f);
    EXPECT_NEAR (offsets[(size_t) period / 4], 0.02f, 1.0e-5f);
    EXPECT_NEAR (offsets[(size_t) period], offsets[0], 2.0e-5f);
    // Two full cycles have run, so the phase must have been wrapped and not left to grow, which
    // would cost it precision.
    EXPECT_LE (phase, 6.2831855f);
}

TEST (LofiStage, TheBlockOfDelaysFollowsTheFlutterSampleBySample)
{
    // The chain takes a block of delays at once; they are the per-sample offsets' to a thousandth
    // of a sample, and the phase ends where the per-sample steps leave it.
    for (const float amount : { 0.0f, 0.01f, 0.4f, 1.0f })
        for (const double rate : { 44100.0, 96000.0 })
        {
            const auto settings = flutterForBlock (amount, (float) rate);
            float phaseBlock = 6.2f, phaseSteps = 6.2f; // wraps within the first block
            std::vector<float> delays (4000);

            for (int block = 0; block < 50; ++block)
            {
                flutterDelaySamples (phaseBlock, settings, 0.02f, rate, delays.data(), (int) delays.size());

                for (size_t i = 0; i < delays.size(); ++i)
                {
                    // The delay is a base of 0.02 s plus the flutter offset, converted to samples:
                    // at 44100 Hz it lies between 882 and 1764.
                    const double expected = (double) (0.02f + nextFlutterOffset (phaseSteps, settings)) * rate;
                    ASSERT_NEAR (delays[i], expected, 1.0e-3) << amount << " at " << rate << " Hz, sample " << i;
                }

                // The delays may differ slightly but the phase may not: an error carried over here
                // would grow from block to block.
                ASSERT_EQ (phaseBlock, phaseSteps);
            }
        }
}

TEST (LofiStage, BitCrusherIsStdRoundToTheBit)
{
    // Values on which shortcuts for rounding go wrong. Adding 0.5 to 0.49999997 gives exactly 1 in
    // float, so truncating that sum would round up. 8388607.5 is the largest float with a half in
    // it; from 8388608 on, every float is whole. The largest inputs overflow to infinity when
    // multiplied by 128 and must do so here too.
    std::vector<float> inputs { 0.49999997f / 128, -0.49999997f / 128, 0.50000006f / 128, 1.0e-30f, -0.0f,
                                8388607.5f / 128, 8388608.0f / 128, 3.0e38f, -3.0e38f };
    juce::Random random (3);
    // Alternates between inputs within 2 of zero and inputs up to 50000 either way.
    for (int i = 0; i < 200000; ++i)
        inputs.push_back ((random.nextFloat() - 0.5f) * (i % 2 == 0 ? 4.0f : 1.0e5f));
    for (int k = -1000; k <= 1000; ++k)
        inputs.push_back ((float) k / 256.0f); // every half step

    for (float x : inputs)
        ASSERT_EQ (bitCrush (x), std::round (x * 128.0f) / 128.0f) << x;
}

TEST (LofiStage, BothChannelsTogetherGiveEachChannelsOwnResult)
{
    // Stereo runs both channels' holds and filters side by side; a channel alone is the reference.
    LofiFilter together, alone;
    designLofiFilter (together, 48000.0);
    designLofiFilter (alone, 48000.0);
    float heldTogether[2] {}, heldAlone[2] {};
    int countTogether[2] {}, countAlone[2] {};
    juce::Random random (9);

    // The first four lengths add up to 1, 8, 16 and 25, so the block of 64 begins one sample into
    // a hold, and the later ones also start from carried-over state.
    for (const int n : { 1, 7, 8, 9, 64, 333, 1024 })
    {
        juce::AudioBuffer<float> stereo (2, n), left (1, n), right (1, n);
        for (int i = 0; i < n; ++i)
        {
            stereo.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            stereo.setSample (1, i, i % 50 == 0 ? 1.0e-9f : random.nextFloat() * 2.0f - 1.0f);
        }
        // Taken before the stereo call, which overwrites its buffer.
        left.copyFrom (0, 0, stereo, 0, 0, n);
        right.copyFrom (0, 0, stereo, 1, 0, n);

        runLofiPath (stereo, 2, n, heldTogether, countTogether, together, &bitCrush);

        // The right channel alone, through the one-channel path, with its own state slot.
        {
            // A one-channel call works on slot 0 of the state. The right channel's state is moved
            // there for the call and back into slot 1 afterwards, so that it goes on from there in
            // the next block.
            float held[2] { heldAlone[1], 0.0f };
            int count[2] { countAlone[1], 0 };
            LofiFilter f = alone;
            f.s1[0] = alone.s1[1];
            f.s2[0] = alone.s2[1];
            runLofiPath (right, 1, n, held, count, f, &bitCrush);
            heldAlone[1] = held[0];
            countAlone[1] = count[0];
            alone.s1[1] = f.s1[0];
            alone.s2[1] = f.s2[0];
        }
        // The left channel's state is already in slot 0, so it needs no such move.
        runLofiPath (left, 1, n, heldAlone, countAlone, alone, &bitCrush);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (stereo.getSample (0, i), left.getSample (0, i)) << n << ", sample " << i;
            ASSERT_EQ (stereo.getSample (1, i), right.getSample (0, i)) << n << ", sample " << i;
        }
    }
}

TEST (LofiStage, TheFusedPathAndMixIsThePathThenTheMix)
{
    // Stereo with the holds in step (one pass), out of step and mono (the separate steps).
    struct Case { int channels; int counters[2]; };
    for (auto c : { Case { 2, { 0, 0 } }, Case { 2, { 3, 6 } }, Case { 1, { 5, 0 } } })
    {
        LofiFilter fused, steps;
        designLofiFilter (fused, 44100.0);
        designLofiFilter (steps, 44100.0);
        // The held values start away from zero and different from each other. With counters of 3
        // and 6 the block begins in the middle of a hold, and these values are heard until the
        // next sample is taken.
        float heldFused[2] { 0.1f, -0.2f }, heldSteps[2] { 0.1f, -0.2f };
        int countFused[2] { c.counters[0], c.counters[1] }, countSteps[2] { c.counters[0], c.counters[1] };
        juce::Random random (c.channels + c.counters[1]);

        for (const int n : { 5, 64, 1000 })
        {
            juce::AudioBuffer<float> a (c.channels, n), b (c.channels, n), scratch (c.channels, n), lofi (c.channels, n);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    a.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            // The separate steps need the dry input, and the fused call below replaces it in a
            // with the mix.
            b.makeCopyOf (a);

            runLofiPathAndMix (a, scratch, c.channels, n, heldFused, countFused, fused, &bitCrush, 0.37f);

            // The path runs on a copy because the mix still needs the dry signal in b.
            lofi.makeCopyOf (b);
            runLofiPath (lofi, c.channels, n, heldSteps, countSteps, steps, &bitCrush);
            mixLofi (b, lofi, c.channels, n, 0.37f);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << c.channels << " channels, " << n << ", " << i;
        }
    }
}

TEST (LofiStage, PreampIsOffAtOrBelowAHundredthOfADecibel)
{
    // A drive of 0 stands for the preamp being off, where the input must come through unchanged.
    // Otherwise the drive is 10 to the power of dB / 40, half the decibels asked for: 24 dB gives
    // 10^0.6, about 3.98.
    struct Case { float db; float drive; };
    for (auto c : { Case { 0.0f, 0.0f }, Case { 0.01f, 0.0f }, Case { 0.02f, std::pow (10.0f, 0.02f * 0.025f) },
                    Case { 24.0f, std::pow (10.0f, 0.6f) } })
    {
        juce::AudioBuffer<float> block (2, 3);
        // The 2.0 separates the two states clearly: it stays 2 when the preamp is off and falls
        // below 1 when it is on.
        const float in[] = { 0.5f, -0.9f, 2.0f };
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3; ++i)
                block.setSample (ch, i, in[i]);

        applyPreamp (block, 2, 3, c.db);

        for (int i = 0; i < 3; ++i)
        {
            const float expected = c.drive == 0.0f ? in[i] : tanhf (in[i] * c.drive);
            EXPECT_NEAR (block.getSample (1, i), expected, 1.0e-6f) << c.db << " dB, sample " << i;
        }
    }
}

TEST (LofiStage, PreampSaturatesAsTanhToTheLastFewBits)
{
    // Every region of the curve: the polynomial near zero, the seam at 0.625, the exponential's
    // range reductions further out, saturation, and overflowing products.
    std::vector<float> inputs { 0.0f, -0.0f, 1.0e-30f, 0.6249999f, 0.625f, 0.6250001f, 9.0f, 20.0f, 3.0e38f };
    for (float x = 1.0e-6f; x < 40.0f; x *= 1.0001f)
        inputs.push_back (x);

    // Just above the point where the preamp switches on, the drive is only about 1.001, so the
    // inputs reach the curve almost where the list puts them.
    const float db = 0.02f, drive = juce::Decibels::decibelsToGain (db * 0.5f);
    juce::AudioBuffer<float> block (1, (int) inputs.size() * 2);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // Each value is followed by its negative: input i sits at 2i, its mirror at 2i + 1.
        block.setSample (0, (int) (2 * i), inputs[i]);
        block.setSample (0, (int) (2 * i + 1), -inputs[i]);
    }

    applyPreamp (block, 1, block.getNumSamples(), db);

    for (size_t i = 0; i < inputs.size(); ++i)
        for (int sign : { 0, 1 })
        {
            const float expected = tanhf ((sign == 0 ? inputs[i] : -inputs[i]) * drive);
            const float got = block.getSample (0, (int) (2 * i) + sign);
            // The relative part allows two or three units in the last place of a float. The tiny
            // constant is for results at or near zero, where a relative bound shrinks to nothing.
            ASSERT_LE (std::abs (got - expected), 3.0e-7f * std::abs (expected) + 1.0e-37f)
                << "tanh of " << (sign == 0 ? inputs[i] : -inputs[i]) << " x " << drive;
            ASSERT_LE (std::abs (got), 1.0f);
        }

    // Whatever overflowed upstream leaves the saturation as a full-scale sample, not as NaN.
    juce::AudioBuffer<float> odd (1, 3);
    odd.setSample (0, 0, std::numeric_limits<float>::infinity());
    odd.setSample (0, 1, -std::numeric_limits<float>::infinity());
    odd.setSample (0, 2, std::numeric_limits<float>::quiet_NaN());
    applyPreamp (odd, 1, 3, 6.0f);
    EXPECT_EQ (odd.getSample (0, 0), 1.0f);
    EXPECT_EQ (odd.getSample (0, 1), -1.0f);
    // Only the magnitude is fixed for NaN; either sign will do.
    EXPECT_EQ (std::abs (odd.getSample (0, 2)), 1.0f);
}

TEST (LofiStage, NoiseIsBoundedCentredAndOnlyAboveItsThreshold)
{
    NoiseGenerator left, right;
    left.setSeed (42);
    right.setSeed (42);
    juce::AudioBuffer<float> block (2, 48000);

    // The same noise as JUCE's generator, which it stands in for.
    {
        NoiseGenerator ours;
        juce::Random juces;
        // A few seeds, including zero and a negative one that does not fit in 48 bits, compared
        // value by value.
        for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 42, (juce::int64) -987654321987LL })
        {
            ours.setSeed (seed);
            juces.setSeed (seed);
            for (int i = 0; i < 10000; ++i)
                ASSERT_EQ (ours.nextFloat(), juces.nextFloat()) << "seed " << seed << ", value " << i;
        }
    }

    block.clear();
    // An amount of 0.0001 still counts as off, so the cleared block must stay exactly zero.
    addNoise (block, 2, 48000, 0.0001f, left, right);
    EXPECT_EQ (block.getMagnitude (0, 48000), 0.0f) << "noise 0.01 % must add nothing";

    addNoise (block, 2, 48000, 1.0f, left, right);
    // At full amount the noise spans 0.02 either way. About one draw in twenty goes beyond 0.019,
    // so 48000 samples are plenty to show the peak, and the fixed seed makes the result
    // repeatable.
    EXPECT_LT (block.getMagnitude (0, 48000), 0.02f);
    EXPECT_GT (block.getMagnitude (0, 48000), 0.019f);

    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (block.getSample (0, i), block.getSample (1, i)) << "shared seed: identical channels";
}

TEST (LofiStage, SharedNoiseIsTheGeneratorsOwnSequence)
{
    // Block lengths around the generator's four lanes and the chunks it draws in, from seeds
    // that set the top bits of the 48-bit state.
    for (const juce::int64 seed : { (juce::int64) 1, (juce::int64) -987654321987LL, (juce::int64) 0xffffffffffffLL })
    {
        for (const int length : { 1, 3, 4, 5, 255, 256, 257, 1001 })
        {
            NoiseGenerator left, right, reference;
            left.setSeed (seed);
            right.setSeed (seed);
            reference.setSeed (seed);

            juce::AudioBuffer<float> block (2, length);
            block.clear();
            addNoise (block, 2, length, 0.5f, left, right);

            for (int i = 0; i < length; ++i)
            {
                // The draw from 0 to 1 is spread over -1 to 1, then scaled by the amount and by
                // 0.02: here at most 0.01 in size. The order of the operations matters, as the
                // comparison is exact.
                const float expected = 0.5f * 0.02f * (2.0f * reference.nextFloat() - 1.0f);
                ASSERT_EQ (block.getSample (0, i), expected) << "seed " << seed << ", length " << length << ", sample " << i;
            }

            // Both generators must move on by one draw per sample, even when one sequence serves
            // both channels. Otherwise the next block would repeat noise or the channels would
            // drift apart.
            EXPECT_EQ (left.seed, reference.seed) << "the generator ends where the sequence does";
            EXPECT_EQ (right.seed, reference.seed);
        }
    }
}

TEST (LofiStage, LofiMixIsALinearCrossfade)
{
    juce::AudioBuffer<float> block (2, 1), lofi (2, 1);
    for (auto mix : { 0.0f, 0.25f, 1.0f })
    {
        block.setSample (0, 0, 1.0f);
        lofi.setSample (0, 0, -1.0f);
        block.setSample (1, 0, 0.5f);
        lofi.setSample (1, 0, 0.25f);
        // With a mix of 0.25 the first channel gives 0.75 - 0.25 = 0.5 and the second 0.375 +
        // 0.0625 = 0.4375.
        mixLofi (block, lofi, 2, 1, mix);
        EXPECT_FLOAT_EQ (block.getSample (0, 0), (1.0f - mix) * 1.0f + mix * -1.0f);
        EXPECT_FLOAT_EQ (block.getSample (1, 0), (1.0f - mix) * 0.5f + mix * 0.25f);
    }
}

//==================================================================================================
// The pre-delay writes a block before reading it (and reads by gathers, or in runs when the delay
// is steady) where its ring leaves room, sample by sample elsewhere: every way must give what a
// plain read-before-write line gives, to the bit, including where the ring wraps and where the
// block is too long for the room left.
TEST (PreDelayLine, BlockReadsMatchAReadBeforeWriteLine)
{
    // Interpolation also reads the sample one older than the delay, so the room is 1024 - 1000 - 1
    // = 23. A block of 16 fits into that at every delay; blocks of 37 and 64 do not at the longest
    // ones.
    constexpr int maxDelay = 1000; // a ring of 1024: 23 samples of room at the longest delay
    struct Case
    {
        const char* name;
        int channels, block;
        bool steady, ramped;
    };

    for (const auto& c : { Case { "stereo flutter", 2, 16, false, false }, Case { "stereo flutter, long blocks", 2, 64, false, true },
                           Case { "mono flutter", 1, 16, false, true }, Case { "stereo steady", 2, 16, true, false },
                           Case { "stereo steady, ramped", 2, 37, true, true }, Case { "mono steady, long blocks", 1, 64, true, false } })
    {
        // The shortest and longest delays allowed, and fractions that a float holds exactly.
        for (const float steadyDelay : { 1.0f, 2.5f, 317.25f, 990.75f, 1000.0f })
        {
            PreDelay line;
            line.prepare (maxDelay);
            std::vector<std::vector<float>> reference (2, std::vector<float> (1024, 0.0f));
            int w = 0;

            juce::Random random (5);
            // Even the blocks of 16 add up to 1280 samples, enough to take the write position
            // round the ring once.
            for (int b = 0; b < 80; ++b)
            {
                std::vector<float> left ((size_t) c.block), right ((size_t) c.block), delays ((size_t) c.block),
                    gains ((size_t) c.block);
                for (int i = 0; i < c.block; ++i)
                {
                    left[(size_t) i] = random.nextFloat() - 0.5f;
                    right[(size_t) i] = random.nextFloat() - 0.5f;
                    // Without a steady delay, each sample gets its own anywhere from 1 to 1000,
                    // far wilder than a real flutter, so neighbouring reads land all over the
                    // ring.
                    delays[(size_t) i] = c.steady ? steadyDelay : 1.0f + random.nextFloat() * (float) (maxDelay - 1);
                    gains[(size_t) i] = 0.5f + random.nextFloat();
                }

                // The reference, sample by sample: read, then write.
                std::vector<float> expected[2] = { left, right };
                for (int i = 0; i < c.block; ++i)
                {
                    // A delay of 1 is the newest sample there is before the current one is
                    // written; anything shorter would need a sample not yet in the ring.
                    const float d = std::min ((float) maxDelay, std::max (1.0f, delays[(size_t) i]));
                    const int whole = (int) d;
                    const float fraction = d - (float) whole;
                    const float g = c.ramped ? gains[(size_t) i] : 0.75f;
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        // The mask wraps negative positions too: with w at 0 and a delay of 1, -1
                        // & 1023 is 1023, the last slot.
                        const float a = reference[(size_t) ch][(size_t) ((w - whole) & 1023)];
                        const float o = reference[(size_t) ch][(size_t) ((w - whole - 1) & 1023)];
                        const float in = ch < c.channels ? expected[ch][(size_t) i] : 0.0f;
                        // The gain is applied on the way in, so a sample keeps the gain of the
                        // moment it was written, however much later it is read.
                        reference[(size_t) ch][(size_t) w] = in * g;
                        // Linear interpolation towards the older sample: a delay of 2.5 gives the
                        // midpoint of the samples 2 and 3 back.
                        expected[ch][(size_t) i] = a + fraction * (o - a);
                    }
                    w = (w + 1) & 1023;
                }

                float* x[2] = { left.data(), right.data() };
                // A null gain pointer means that the constant 0.75 applies to the whole block;
                // with a ramp, each sample's own gain takes its place.
                const float* g = c.ramped ? gains.data() : nullptr;
                if (c.steady)
                    line.processSteady (x, c.channels, c.block, delays.data(), g, 0.75f);
                else
                    line.process (x, c.channels, c.block, delays.data(), g, 0.75f);

                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < c.block; ++i)
                        ASSERT_EQ (x[ch][i], expected[ch][(size_t) i])
                            << c.name << ", delay " << steadyDelay << ", block " << b << ", channel " << ch << ", sample " << i;
            }
        }
    }
}
