#include "ImpulseShaping.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr double warmUpTimeLimitMs = 20000.0;
constexpr double engineFadeSeconds = 0.05; // JUCE's own fade between an engine's responses
} // namespace

//==================================================================================================
// Measured with callgrind on the longest space at 48 kHz, lo-fi on (benchmarks/, --instructions):
// JUCE's zero-latency head is partitioned at the engine's block size and transforms the
// partition being filled on every call, so below 256 samples its many small partitions cost more
// than the larger transforms of 256-sample ones (host blocks of 64: 181 M instructions per
// second of audio prepared for 64, 148 M prepared for 256). Latency stays zero either way.
juce::uint32 convolutionBlockSize (juce::uint32 hostMaximumBlockSize) noexcept
{
    return juce::jmax (hostMaximumBlockSize, (juce::uint32) 256);
}

int convolutionHeadSize (juce::uint32 engineBlockSize) noexcept
{
    // The tail runs in blocks of the head size. Same measurements: 8192 is cheapest for engines
    // at 256 (head 4096 costs 16 % more, 16384 4 %), 16384 above (8 % less than 8192 at 512).
    // FFTW (through FftwBridge.cpp) transforms any of these sizes without touching the heap.
    if (engineBlockSize <= 256)
        return 8192;

    const auto block = (int) juce::jmin (engineBlockSize, (juce::uint32) (1 << 20));
    return juce::jmax (16384, juce::nextPowerOfTwo (block));
}

juce::dsp::ProcessSpec convolutionSpec (juce::dsp::ProcessSpec hostSpec) noexcept
{
    hostSpec.maximumBlockSize = convolutionBlockSize (hostSpec.maximumBlockSize);
    return hostSpec;
}

bool TarnhollowAudioProcessor::copySpecForLoading (juce::dsp::ProcessSpec& out)
{
    const juce::SpinLock::ScopedLockType lock (specLock);
    out = spec;
    return out.sampleRate > 0.0 && out.maximumBlockSize > 0 && out.numChannels > 0;
}

std::unique_ptr<TarnhollowAudioProcessor::Engine> TarnhollowAudioProcessor::loadIRSync (int index)
{
    const auto* entry = SpaceCatalogue::irEntry (index);

    if (entry == nullptr)
        return {};

    // Before the first prepareToPlay there is no rate or block size to build an engine for.
    juce::dsp::ProcessSpec specCopy;
    if (! copySpecForLoading (specCopy))
        return {};

    specCopy = convolutionSpec (specCopy);

    auto decoded = readImpulse (entry->data, (size_t) entry->size);

    if (! decoded)
        return {};

    auto response = std::move (*decoded);
    shapeImpulseToLength (response, lengthFraction.load (std::memory_order_relaxed));
    normalisePeak (response);
    const int responseLength = response.getNumSamples();

    // Non-uniform partitioning keeps zero latency (the head is convolved within the block) while
    // the long tail is convolved in large blocks; uniform partitions at small host blocks cost
    // more than a whole callback for the longest spaces.
    const int headSize = headSizeOverride != 0 ? headSizeOverride : convolutionHeadSize (specCopy.maximumBlockSize);
    auto engine = headSize > 0 ? std::make_unique<Engine> (Engine::NonUniform { headSize })
                               : std::make_unique<Engine>();
    engine->prepare (specCopy);
    engine->loadImpulseResponse (std::move (response), specCopy.sampleRate, Engine::Stereo::yes,
                                 Engine::Trim::no, Engine::Normalise::yes);
    warmUpEngine (*engine, specCopy, responseLength);
    return engine;
}

void warmUpEngine (juce::dsp::Convolution& engine, const juce::dsp::ProcessSpec& specToUse, int responseLength)
{
    // JUCE partitions the response on the engine's own thread and, until that is done, plays its
    // default response, the dry signal itself; then it fades over 50 ms. Handed to the audio
    // thread like that, a change of space would blurt out the dry input at full wet level. So the
    // calling thread (never the audio thread) drives it with silence until the response is in and
    // faded in, then clears it.
    juce::AudioBuffer<float> silence ((int) specToUse.numChannels, (int) specToUse.maximumBlockSize);
    auto runSilence = [&]
    {
        silence.clear();
        juce::dsp::AudioBlock<float> block (silence);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
    };

    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + warmUpTimeLimitMs;
    while (engine.getCurrentIRSize() != responseLength && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
    {
        runSilence();
        juce::Thread::sleep (1);
    }

    const auto fadeSamples = (int) std::ceil (engineFadeSeconds * specToUse.sampleRate);
    for (int done = 0; done <= fadeSamples; done += (int) specToUse.maximumBlockSize)
        runSilence();

    engine.reset();
}
