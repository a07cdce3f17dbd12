#include "PluginProcessor.h"

#include <system_error>

namespace
{
constexpr double crossfadeSeconds = 0.02;
} // namespace

void TarnhollowAudioProcessor::requestIR (int spaceIndex)
{
    // The poller only calls while no load runs, so this join returns at once.
    cancelLoad = true;
    if (loaderThread.joinable())
        loaderThread.join();
    cancelLoad = false;

    auto requeue = [this, spaceIndex]
    {
        // Keep the request for later unless a newer one arrived meanwhile.
        int none = -1;
        requestedSpace.compare_exchange_strong (none, spaceIndex);
    };

    // Nothing to build for before the first prepareToPlay: the request waits for it.
    juce::dsp::ProcessSpec specNow;
    if (! copySpecForLoading (specNow))
    {
        requeue();
        return;
    }

    loadInProgress = true;

    try
    {
        loaderThread = std::thread (&TarnhollowAudioProcessor::loaderTask,
                                    juce::WeakReference<TarnhollowAudioProcessor> (this),
                                    spaceIndex,
                                    immediateSwitches.load());
    }
    catch (const std::system_error&)
    {
        // Out of threads: give up this attempt and let the poller try again on a later tick.
        loadInProgress = false;
        requeue();
    }
}

void TarnhollowAudioProcessor::loaderTask (juce::WeakReference<TarnhollowAudioProcessor> ref,
                                           int index,
                                           std::uint32_t switchesAtRequest)
{
    auto* processor = ref.get();

    if (processor == nullptr)
        return;

    if (processor->cancelLoad)
    {
        processor->loadInProgress = false;
        return;
    }

    if (auto engine = processor->loadIRSync (index))
    {
        std::unique_ptr<Engine> overtaken;

        {
            const juce::SpinLock::ScopedLockType lock (processor->convLock);

            // An immediate switch made while this engine was being built is newer than the
            // request it answers; installing it would undo the user's choice.
            if (processor->immediateSwitches.load() == switchesAtRequest)
            {
                processor->pendingConv = std::move (engine);
                processor->pendingReady = true;
            }
            else
            {
                overtaken = std::move (engine);
            }
        }
    }

    processor->loadInProgress = false;
}

void TarnhollowAudioProcessor::swapInNewConv (std::unique_ptr<Engine> newEngine, bool immediate)
{
    std::unique_ptr<Engine> overtaken; // destroyed after the lock is released
    const juce::SpinLock::ScopedLockType lock (convLock);

    const int active = activeConv.load();
    const int idle = 1 - active;
    convs[(size_t) idle] = std::move (newEngine);

    if (convs[(size_t) active] != nullptr && ! immediate)
    {
        crossfade.reset (getSampleRate(), crossfadeSeconds);
        crossfade.setCurrentAndTargetValue (0.0f);
        crossfade.setTargetValue (1.0f);
    }
    else
    {
        crossfade.setCurrentAndTargetValue (1.0f);
    }

    if (immediate)
    {
        // A background engine, waiting or still being built, answers an older request than the
        // choice just made; it must not replace it.
        immediateSwitches.fetch_add (1);
        overtaken = std::move (pendingConv);
        pendingReady = false;
    }

    activeConv.store (idle);
}

void TarnhollowAudioProcessor::runConvolutionStage (juce::AudioBuffer<float>& block, int numChannels, int numSamples)
{
    if (pendingReady.load())
    {
        std::unique_ptr<Engine> arrived;

        {
            const juce::SpinLock::ScopedLockType lock (convLock);
            arrived = std::move (pendingConv);
            pendingReady = false;
        }

        if (arrived != nullptr)
            swapInNewConv (std::move (arrived), false);
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        wetA.clear (ch, 0, numSamples);
        wetB.clear (ch, 0, numSamples);
    }

    const juce::SpinLock::ScopedLockType lock (convLock);

    const bool fading = crossfade.isSmoothing();
    const int active = activeConv.load();
    auto* cur = convs[(size_t) active].get();
    auto* prev = convs[(size_t) (1 - active)].get();

    auto runEngine = [&] (Engine& engine, juce::AudioBuffer<float>& destination)
    {
        const auto input = juce::dsp::AudioBlock<const float> (block.getArrayOfReadPointers(),
                                                               (size_t) numChannels, (size_t) numSamples);
        auto output = juce::dsp::AudioBlock<float> (destination.getArrayOfWritePointers(),
                                                    (size_t) numChannels, (size_t) numSamples);
        engine.process (juce::dsp::ProcessContextNonReplacing<float> (input, output));
    };

    if (cur != nullptr)
        runEngine (*cur, wetA);

    if (fading && prev != nullptr)
        runEngine (*prev, wetB);

    // Outside a fade the weight is 1 and wetB silent, so the mix would leave wetA as it is.
    if (fading && prev != nullptr)
    {
        auto* const* a = wetA.getArrayOfWritePointers();
        auto* const* b = wetB.getArrayOfReadPointers();

        for (int i = 0; i < numSamples; ++i)
        {
            const float v = crossfade.getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                a[ch][i] = v * a[ch][i] + (1.0f - v) * b[ch][i];
        }
    }

    if (! fading)
        convs[(size_t) (1 - active)].reset();
}
