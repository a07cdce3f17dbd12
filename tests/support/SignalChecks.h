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
