#include "LofiStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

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
        const double c = 1.0 / std::tan (25132.741228718343 / fs);
        const double a0 = 1.0 + std::sqrt (2.0) * c + c * c;

        LofiFilter f;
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
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        const auto h = ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2)
                       / (1.0 + (double) f.a1 * z1 + (double) f.a2 * z2);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (h)), -3.0103, 0.01);
        EXPECT_NEAR ((f.b0 + f.b1 + f.b2) / (1.0 + f.a1 + f.a2), 1.0, 1.0e-5);
    }
}

TEST (LofiStage, LowPassStaysStableAtLowSampleRates)
{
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

    juce::AudioBuffer<float> block (1, 5);
    std::vector<float> out;

    for (int b = 0; b < 4; ++b)
    {
        for (int i = 0; i < 5; ++i)
            block.setSample (0, i, (float) (b * 5 + i + 1));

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
    auto identity = [] (float x) { return x; };

    // One step then silence: the tail shrinks until it is flushed and stays exactly zero.
    juce::AudioBuffer<float> block (1, 4096);
    block.clear();
    block.setSample (0, 0, 1.0e-3f);
    runLofiPath (block, 1, 4096, holdValue, holdCounter, f, +identity);

    for (int i = 0; i < 4096; ++i)
    {
        const float y = block.getSample (0, i);
        EXPECT_TRUE (y == 0.0f || std::abs (y) > 1.0e-8f) << "sample " << i << " = " << y;
    }

    EXPECT_EQ (block.getSample (0, 4095), 0.0f);
    EXPECT_EQ (f.s1[0], 0.0f);
    EXPECT_EQ (f.s2[0], 0.0f);
}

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
    EXPECT_LE (phase, 6.2831855f);
}

TEST (LofiStage, PreampIsOffAtOrBelowAHundredthOfADecibel)
{
    struct Case { float db; float drive; };
    for (auto c : { Case { 0.0f, 0.0f }, Case { 0.01f, 0.0f }, Case { 0.02f, std::pow (10.0f, 0.02f * 0.025f) },
                    Case { 24.0f, std::pow (10.0f, 0.6f) } })
    {
        juce::AudioBuffer<float> block (2, 3);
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

TEST (LofiStage, NoiseIsBoundedCentredAndOnlyAboveItsThreshold)
{
    juce::Random left, right;
    left.setSeed (42);
    right.setSeed (42);
    juce::AudioBuffer<float> block (2, 48000);

    block.clear();
    addNoise (block, 2, 48000, 0.0001f, left, right);
    EXPECT_EQ (block.getMagnitude (0, 48000), 0.0f) << "noise 0.01 % must add nothing";

    addNoise (block, 2, 48000, 1.0f, left, right);
    EXPECT_LT (block.getMagnitude (0, 48000), 0.02f);
    EXPECT_GT (block.getMagnitude (0, 48000), 0.019f);

    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (block.getSample (0, i), block.getSample (1, i)) << "shared seed: identical channels";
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
        mixLofi (block, lofi, 2, 1, mix);
        EXPECT_FLOAT_EQ (block.getSample (0, 0), (1.0f - mix) * 1.0f + mix * -1.0f);
        EXPECT_FLOAT_EQ (block.getSample (1, 0), (1.0f - mix) * 0.5f + mix * 0.25f);
    }
}
