#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A few seconds that show off a reverb: three clicks, a soft A-minor chord, a short noise burst,
    and silence for the tail. Deterministic. */
juce::AudioBuffer<float> makeTestSignal (double sampleRate);
