// Space changes of every kind while the audio thread plays: automation from the audio thread
// itself, immediate changes on the message thread, length moves, state restores on the message
// thread and on a loading thread, and crossfades interrupted by another pick-up. Through all of
// them the audio thread must not allocate, free, lock a mutex, join or sleep.
#include "RealtimeGuard.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Short responses keep the background builds quick, so many changes fit in the test's time; the
// long ones make sure big engines come and go too.
constexpr int quickSpaces[] = { 27, 28, 29, 26, 25, 22, 23, 24, 20, 18 };
constexpr int longSpaces[] = { 2, 1 };
constexpr int changesPerKind = 100;

/** The host's audio thread: plays blocks under the real-time guard, applying automation the way a
    VST3 host's process call does (the parameter's value set inside it). Free-running, or one
    block at a time on request. */
class AudioThread
{
public:
    AudioThread (TarnhollowAudioProcessor& processor, int blockSize)
        : p (processor), block (blockSize), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    void automate (const char* id, float rawValue)
    {
        auto* param = p.parameters.getParameter (id);
        pendingParam = param;
        pendingValue = param->convertTo0to1 (rawValue);
        waitUntil ([this] { return pendingParam.load() == nullptr; });
    }

    void setFreeRunning (bool shouldRun)
    {
        freeRunning = shouldRun;
        waitUntil ([this] { return ! inBlock.load(); });
    }

    void step (int blocks)
    {
        steps += blocks;
        waitUntil ([this] { return steps.load() == 0 && ! inBlock.load(); });
    }

    int blocksPlayed() const { return played.load(); }

private:
    template <typename Condition>
    static void waitUntil (Condition condition)
    {
        while (! condition())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (17);
        double phase = 0.0;

        while (running)
        {
            const bool take = freeRunning.load() || steps.load() > 0;
            inBlock = take;

            if (! take)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (100));
                continue;
            }

            for (int i = 0; i < block; ++i)
            {
                const float s = 0.3f * (float) std::sin (phase) + 0.05f * (random.nextFloat() - 0.5f);
                phase += 0.05;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            juce::AudioProcessorParameter* automated = pendingParam.load();
            {
                const ScopedRealtime audioThread;

                if (automated != nullptr)
                    automated->setValue (pendingValue.load());

                p.processBlock (buffer, midi);
            }

            // JUCE's wrapper then tells the parameter's other listeners (the host's own view)
            // under JUCE's listener lock; that is the framework's, outside the guard.
            if (automated != nullptr)
            {
                automated->sendValueChangedMessageToListeners (pendingValue.load());
                pendingParam = nullptr;
            }

            ++played;
            if (! freeRunning.load())
                --steps;
            inBlock = false;

            // A little faster than real time at 512 samples; the guard cares about what happens,
            // not when.
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    }

    TarnhollowAudioProcessor& p;
    const int block;
    std::atomic<bool> running { true }, freeRunning { true }, inBlock { false };
    std::atomic<int> steps { 0 }, played { 0 };
    std::atomic<juce::AudioProcessorParameter*> pendingParam { nullptr };
    std::atomic<float> pendingValue { 0.0f };
    std::thread thread;
};

int spaceFor (int change)
{
    return change % 10 == 9 ? longSpaces[(change / 10) % 2] : quickSpaces[change % 10];
}

void expectNoViolations (const char* kind)
{
    EXPECT_EQ (realtimeViolations(), 0) << kind << ": the audio thread broke the real-time rule, first by "
                                        << firstRealtimeViolation();
    resetRealtimeViolations();
}

void runEveryKindOfChange (int blockSize)
{
    SCOPED_TRACE ("block " + std::to_string (blockSize));
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    auto& handOver = p->engineHandOver();
    setRaw (*p, "space", 27.0f);
    setRaw (*p, "reverb", 60.0f);
    prepare (*p, 48000.0, blockSize);
    ASSERT_TRUE (settleEngine (*p, blockSize));

    resetRealtimeViolations();
    AudioThread audio (*p, blockSize);

    // 1. Space automated from the audio thread, served in the background.
    for (int c = 0; c < changesPerKind; ++c)
    {
        audio.automate ("space", (float) spaceFor (c));
        ASSERT_TRUE (waitForLoad (*p));
    }
    expectNoViolations ("automation from the audio thread");

    // 2. Immediate changes on the message thread (this thread), as from the selector.
    for (int c = 0; c < changesPerKind; ++c)
    {
        setRaw (*p, "space", (float) spaceFor (c + 3));
        std::this_thread::sleep_for (std::chrono::milliseconds (c % 3 == 0 ? 25 : 2));
    }
    expectNoViolations ("immediate changes on the message thread");

    // 3. Length moves, each a background reload of the current space.
    for (int c = 0; c < changesPerKind; ++c)
    {
        audio.automate ("length", c % 2 == 0 ? 35.0f + (float) (c % 7) : 90.0f);
        ASSERT_TRUE (waitForLoad (*p));
    }
    expectNoViolations ("length moves");

    // 4. State restores: on the message thread (built at once) and on a host's loading thread
    //    (recorded, built in the background).
    juce::MemoryBlock states[2];
    {
        TarnhollowAudioProcessor source;
        for (int i = 0; i < 2; ++i)
        {
            setRaw (source, "space", (float) quickSpaces[i + 2]);
            setRaw (source, "length", i == 0 ? 60.0f : 100.0f);
            source.getStateInformation (states[i]);
        }
    }

    for (int c = 0; c < changesPerKind; ++c)
    {
        const auto& state = states[c % 2];

        if (c % 4 < 2)
            p->setStateInformation (state.getData(), (int) state.getSize());
        else
            std::thread ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); }).join();

        ASSERT_TRUE (waitForLoad (*p));
    }
    expectNoViolations ("state restores");

    // 5. Crossfades interrupted by another pick-up: the audio thread steps one block at a time so
    //    the next engine is waiting while the previous one still fades in.
    audio.setFreeRunning (false);
    int interrupted = 0;

    for (int c = 0; c < changesPerKind; ++c)
    {
        setRawFromAudioThread (*p, "space", (float) spaceFor (c));
        ASSERT_TRUE (waitFor ([&] { return handOver.snapshot().pending != nullptr || (handOver.pendingRequest() < 0 && ! handOver.isLoading()); }));
        audio.step (1);

        if (handOver.snapshot().crossfading)
        {
            setRawFromAudioThread (*p, "space", (float) spaceFor (c + 1));
            ASSERT_TRUE (waitFor ([&] { return handOver.snapshot().pending != nullptr || (handOver.pendingRequest() < 0 && ! handOver.isLoading()); }));
            const bool stillFading = handOver.snapshot().crossfading;
            audio.step (1);
            interrupted += stillFading ? 1 : 0;
        }

        audio.step (blockSize >= 512 ? 3 : 20);
    }

    audio.setFreeRunning (true);
    EXPECT_GE (interrupted, changesPerKind / 2) << "too few crossfades were interrupted to prove anything";
    expectNoViolations ("interrupted crossfades");

    std::printf ("block %d: %d blocks played, %u background builds\n", blockSize, audio.blocksPlayed(),
                 (unsigned) handOver.backgroundBuilds());
}
} // namespace

TEST (RealtimeTransitions, EveryKindOfSpaceChangeAt48kHzWith64SampleBlocks)
{
    runEveryKindOfChange (64);
}

TEST (RealtimeTransitions, EveryKindOfSpaceChangeAt48kHzWith512SampleBlocks)
{
    runEveryKindOfChange (512);
}

TEST (RealtimeTransitions, BlocksLongerThanAnnouncedGrowNothing)
{
    // A host announces 64 samples and then delivers far more: the chain splits them.
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    setRaw (*p, "space", 21.0f);
    prepare (*p, 48000.0, 64);
    ASSERT_TRUE (settleEngine (*p, 64));

    juce::MidiBuffer midi;
    resetRealtimeViolations();

    for (int n : { 65, 300, 4096, 8192, 1, 5000 })
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, (float) ((i % 17) - 8) * 0.02f);
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

        const ScopedRealtime audioThread;
        p->processBlock (buffer, midi);
    }

    expectNoViolations ("blocks longer than announced");
}
