#include "ImpulseShaping.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
constexpr double warmUpTimeLimitMs = 20000.0;
constexpr double engineFadeSeconds = 0.05; // JUCE's own fade between an engine's responses
} // namespace

//==================================================================================================
int convolutionHeadSize (juce::uint32 maximumBlockSize) noexcept
{
    // The head runs at the host's block size, the tail in blocks of the head size. Measured on
    // the longest space at 48 kHz (benchmarks/): 64 host blocks is the cheapest head on average.
    // It stays within 4096 and 8192 samples: JUCE's FFT takes its scratch space from the heap,
    // on the audio thread, for transforms longer than 16384 points (twice the tail's block).
    const auto block = (int) juce::jmin (maximumBlockSize, (juce::uint32) 8192);
    return juce::jlimit (4096, 8192, juce::nextPowerOfTwo (juce::jmax (1, block)) * 64);
}

bool TarnhollowAudioProcessor::copySpecForLoading (juce::dsp::ProcessSpec& out)
{
    const juce::SpinLock::ScopedLockType lock (convLock);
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
