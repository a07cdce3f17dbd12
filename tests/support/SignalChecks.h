#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** The largest sample-to-sample step of any channel within [from, to): a click shows as a step far
    larger than the steady signal's own. */
inline float largestStep (const juce::AudioBuffer<float>& signal, int from, int to)
{
    float worst = 0.0f;

    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        for (int i = std::max (1, from + 1); i < to; ++i)
            worst = std::max (worst, std::abs (signal.getSample (ch, i) - signal.getSample (ch, i - 1)));

    return worst;
}

/** The largest difference between two stereo signals within [start, start + length). */
inline float maxDifferenceIn (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int length)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = start; i < start + length; ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

/** Steady stereo noise, the same on every call, so a space is always ringing and a switch of
    space shows in the very block it starts. */
inline juce::AudioBuffer<float> steadyNoise (int numSamples)
{
    juce::Random random (7);
    juce::AudioBuffer<float> signal (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
    return signal;
}
