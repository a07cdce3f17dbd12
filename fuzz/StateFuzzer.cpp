// libFuzzer target: any block of bytes a host may hand to setStateInformation, followed by one
// processed block. One prepared processor lives for the whole run, as in a host that reopens
// project after project, so state left behind by one input meets the next.
//
// Beyond the sanitizers' own reports, an input fails when afterwards a parameter is not finite
// or outside its range, or the processed block holds a sample that is not finite.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Harness
{
    // The fuzzing thread is the message thread: a restored "space" builds its engine here, as it
    // does on a host's message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    TarnhollowAudioProcessor processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    double phase = 0.0;

    Harness()
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }
};

Harness* harness = nullptr;

[[noreturn]] void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "\n==== saved-state invariant broken: %s: %s\n", what, detail.toRawUTF8());
    std::abort();
}

void checkParameters (TarnhollowAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);

        if (ranged == nullptr)
            fail ("parameter without a range", param->getName (100));

        const float raw = p.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();

        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            fail ("parameter out of range", ranged->paramID + " = " + juce::String (raw, 9));

        const float normalised = ranged->getValue();

        if (! (normalised >= 0.0f && normalised <= 1.0f))
            fail ("normalised value out of range", ranged->paramID + " = " + juce::String (normalised, 9));
    }
}

void fillInput (Harness& h)
{
    // A loud two-channel tone: enough to drive every stage, the same for every input.
    for (int i = 0; i < blockSize; ++i)
    {
        const auto s = (float) (0.8 * std::sin (h.phase));
        h.block.setSample (0, i, s);
        h.block.setSample (1, i, -s);
        h.phase = std::fmod (h.phase + 2.0 * juce::MathConstants<double>::pi * 441.0 / sampleRate,
                             2.0 * juce::MathConstants<double>::pi);
    }
}

void checkOutput (const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! std::isfinite (block.getSample (ch, i)))
                fail ("output not finite", "channel " + juce::String (ch) + ", sample " + juce::String (i));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept to the end of the process: libFuzzer exits without unwinding.
    harness = new Harness();
    checkParameters (harness->processor);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return -1;

    auto& h = *harness;
    h.processor.setStateInformation (data, (int) size);
    checkParameters (h.processor);

    fillInput (h);
    h.processor.processBlock (h.block, h.midi);
    checkOutput (h.block);
    return 0;
}
