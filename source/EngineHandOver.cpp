#include "EngineHandOver.h"

#include <system_error>

EngineHandOver::EngineHandOver (Builder builder, int spaces)
    : buildEngine (std::move (builder)), numSpaces (spaces)
{
}

EngineHandOver::~EngineHandOver()
{
    shutdown();
}

//==================================================================================================
void EngineHandOver::startService()
{
    const std::lock_guard<std::mutex> lock (serviceStartMutex);

    if (loaderThread.joinable() || quitting.load())
        return;

    try
    {
        loaderThread = std::thread ([this] { serviceLoop(); });
    }
    catch (const std::system_error&)
    {
        // Out of threads: requests then wait for the next prepare, which builds them at once.
    }
}

void EngineHandOver::shutdown()
{
    {
        const std::lock_guard<std::mutex> lock (serviceStartMutex);
        quitting = true;
    }

    wake.post();

    if (loaderThread.joinable())
        loaderThread.join();

    release();
}

void EngineHandOver::serviceLoop()
{
    while (! quitting.load())
    {
        wake.wait (requestPollMs);

        if (quitting.load())
            break;

        destroyRetired();
        serveRequest();
        destroyRetired();
    }
}

void EngineHandOver::serveRequest()
{
    if (requestedSpace.load() < 0)
        return;

    const std::lock_guard<std::mutex> building (buildMutex);
    buildRequestLocked();
}

void EngineHandOver::buildRequestLocked()
{
    // Before the first prepare there is nothing to build for; prepare takes the request itself.
    if (! serving)
        return;

    loadInProgress = true;
    const int index = requestedSpace.exchange (-1);

    if (index >= 0 && index < numSpaces)
    {
        const auto switchesAtRequest = immediateSwitches.load();
        auto engine = buildEngine (index);
        ++buildsDone;

        std::unique_ptr<Engine> discarded; // destroyed after the lock is released

        if (engine != nullptr)
        {
            const juce::SpinLock::ScopedLockType lock (convLock);

            // An install made while this engine was being built is newer than the request it
            // answers; handing it over would undo the user's choice.
            if (! cancelLoad.load() && immediateSwitches.load() == switchesAtRequest)
            {
                discarded = std::move (pendingConv);
                pendingConv = std::move (engine);
                pendingReady = true;
            }
            else
            {
                discarded = std::move (engine);
            }
        }
    }

    loadInProgress = false;
}

void EngineHandOver::destroyRetired()
{
    if (numRetired.load() == 0)
        return;

    std::array<std::unique_ptr<Engine>, retireSlots> doomed;

    {
        const juce::SpinLock::ScopedLockType lock (convLock);

        for (size_t i = 0; i < retired.size(); ++i)
            doomed[i] = std::move (retired[i]);

        numRetired = 0;
    }
}

//==================================================================================================
void EngineHandOver::prepare (std::unique_ptr<Engine> first, double rate)
{
    std::unique_ptr<Engine> old[3]; // destroyed after the locks are released

    {
        const std::lock_guard<std::mutex> building (buildMutex);

        {
            const juce::SpinLock::ScopedLockType lock (convLock);
            sampleRate = rate;
            old[0] = std::move (convs[0]);
            old[1] = std::move (convs[1]);
            old[2] = std::move (pendingConv);
            pendingReady = false;
            convs[0] = std::move (first);
            activeConv = 0;
            crossfade.reset (rate, crossfadeSeconds);
            crossfade.setCurrentAndTargetValue (1.0f);
        }

        serving = true;
    }

    startService();
}

void EngineHandOver::release()
{
    // A build under way is let finish (it cannot be interrupted) and then discarded.
    cancelLoad = true;

    std::unique_ptr<Engine> doomed[3 + retireSlots];

    {
        const std::lock_guard<std::mutex> building (buildMutex);
        serving = false;

        const juce::SpinLock::ScopedLockType lock (convLock);
        doomed[0] = std::move (convs[0]);
        doomed[1] = std::move (convs[1]);
        doomed[2] = std::move (pendingConv);
        pendingReady = false;

        for (size_t i = 0; i < retired.size(); ++i)
            doomed[3 + i] = std::move (retired[i]);

        numRetired = 0;
        crossfade.setCurrentAndTargetValue (1.0f);
    }

    cancelLoad = false;
}

//==================================================================================================
void EngineHandOver::request (int space) noexcept
{
    requestedSpace.exchange (space);
    requestsMade.fetch_add (1);
    wake.post();
}

void EngineHandOver::serveNow()
{
    // The service marks its build before it takes the request, so one of the two is seen.
    if (requestedSpace.load() < 0 && ! loadInProgress.load())
        return;

    // Emptied first, so the outgoing engine has a retire slot and the pick-up is not put off.
    destroyRetired();

    // Whoever takes the lock first builds: a build the service already started answers the same
    // request and leaves its engine pending; otherwise the request is built here.
    const std::lock_guard<std::mutex> building (buildMutex);
    buildRequestLocked();
}

int EngineHandOver::takeRequest() noexcept
{
    return requestedSpace.exchange (-1);
}

void EngineHandOver::install (std::unique_ptr<Engine> engine)
{
    if (engine == nullptr)
        return;

    std::unique_ptr<Engine> displaced, overtaken; // destroyed after the lock is released

    const juce::SpinLock::ScopedLockType lock (convLock);
    immediateSwitches.fetch_add (1);
    overtaken = std::move (pendingConv);
    pendingReady = false;
    displaced = swapInNewConv (std::move (engine));
}

std::unique_ptr<EngineHandOver::Engine> EngineHandOver::swapInNewConv (std::unique_ptr<Engine> incoming)
{
    const int active = activeConv.load();
    const int idle = 1 - active;

    auto displaced = std::move (convs[(size_t) idle]);
    convs[(size_t) idle] = std::move (incoming);

    if (convs[(size_t) active] != nullptr)
    {
        crossfade.reset (sampleRate, crossfadeSeconds);
        crossfade.setCurrentAndTargetValue (0.0f);
        crossfade.setTargetValue (1.0f);
    }
    else
    {
        crossfade.setCurrentAndTargetValue (1.0f);
    }

    activeConv.store (idle);
    return displaced;
}

bool EngineHandOver::hasFreeRetireSlot() const noexcept
{
    for (const auto& slot : retired)
        if (slot == nullptr)
            return true;

    return false;
}

bool EngineHandOver::retire (std::unique_ptr<Engine>& engine) noexcept
{
    for (auto& slot : retired)
    {
        if (slot == nullptr)
        {
            slot = std::move (engine);
            ++numRetired;
            wake.post();
            return true;
        }
    }

    return false;
}

void EngineHandOver::pickUpPending() noexcept
{
    if (pendingConv == nullptr)
    {
        pendingReady = false;
        return;
    }

    const int idle = 1 - activeConv.load();

    // The engine fading out has to go somewhere other than the audio thread's hands; with every
    // retire slot taken, the finished engine waits a block or two for the service to empty them.
    if (convs[(size_t) idle] != nullptr && ! hasFreeRetireSlot())
        return;

    auto displaced = swapInNewConv (std::move (pendingConv));
    pendingReady = false;

    if (displaced != nullptr)
        retire (displaced);
}

void EngineHandOver::process (const float* const* input, int numChannels, int numSamples,
                              juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& scratch) noexcept
{
    const juce::SpinLock::ScopedLockType lock (convLock);

    // A cheap test first: the pick-up is rare.
    if (pendingReady.load())
        pickUpPending();

    const bool fading = crossfade.isSmoothing();
    const int active = activeConv.load();
    auto* cur = convs[(size_t) active].get();
    auto* prev = convs[(size_t) (1 - active)].get();

    auto runEngine = [&] (Engine& engine, juce::AudioBuffer<float>& destination)
    {
        engine.process (input, destination.getArrayOfWritePointers(), numChannels, numSamples);
    };

    // An engine writes every sample of its output, so only its absence needs a clear.
    if (cur != nullptr)
        runEngine (*cur, wet);
    else
        for (int ch = 0; ch < numChannels; ++ch)
            wet.clear (ch, 0, numSamples);

    if (fading && prev != nullptr)
    {
        runEngine (*prev, scratch);

        auto* const* a = wet.getArrayOfWritePointers();
        auto* const* b = scratch.getArrayOfReadPointers();

        for (int i = 0; i < numSamples; ++i)
        {
            const float v = crossfade.getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                a[ch][i] = v * a[ch][i] + (1.0f - v) * b[ch][i];
        }
    }
    else if (fading)
    {
        // Nothing fades out (released meanwhile): the fade has nothing left to do.
        crossfade.setCurrentAndTargetValue (1.0f);
    }

    // The fade ended in an earlier block: the outgoing engine leaves the audio thread's hands.
    if (! fading && convs[(size_t) (1 - active)] != nullptr)
        retire (convs[(size_t) (1 - active)]);
}

//==================================================================================================
EngineHandOver::Snapshot EngineHandOver::snapshot() const
{
    const juce::SpinLock::ScopedLockType lock (convLock);
    const int active = activeConv.load();
    return { convs[(size_t) active].get(), convs[(size_t) (1 - active)].get(), pendingConv.get(),
             crossfade.isSmoothing(), numRetired.load() };
}
