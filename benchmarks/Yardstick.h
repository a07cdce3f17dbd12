#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** zita-convolver 4 set up for one stereo response at a given block size, zero added latency
    beyond the block (its smallest partition is the block). */
class ZitaYardstick
{
public:
    ZitaYardstick (const juce::AudioBuffer<float>& response, int blockSize);
    ~ZitaYardstick();

    /** Convolves one block of two channels in place. */
    void process (float* const* channels, int numSamples);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** The shaped and normalised response the plug-in would load for a space at full length. */
juce::AudioBuffer<float> shapedResponse (int space);
