// How engines are asked for, built, handed to the audio thread, crossfaded and retired: first the
// hand-over on its own with tiny engines whose output tells them apart, then the processor's routes
// into it (message thread, host automation, restored length, preparation).
#include "ImpulseShaping.h"
#include "TestHelpers.h"
#include "../support/SignalChecks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Engine = EngineHandOver::Engine;

/** An engine whose response is a single unit impulse `delay` samples late, so its output names it. */
std::unique_ptr<Engine> makeDelayEngine (int delay, double rate, int block)
{
    juce::ignoreUnused (rate);
    // Index `delay` is the last sample, so delay + 1 is the shortest response that can hold the
    // impulse. A delay of 0 would still give a valid response of one sample.
    juce::AudioBuffer<float> response (2, delay + 1);
    response.clear();
    response.setSample (0, delay, 1.0f);
    response.setSample (1, delay, 1.0f);

    auto engine = std::make_unique<Engine>();
    engine->prepare (block, 2);
    engine->load (response.getArrayOfReadPointers(), 2, delay + 1);
    return engine;
}

/** A builder that makes delay engines (space s -> delay s + 1) and can be held mid-build. */
struct GatedBuilder
{
    // Read by operator() on whichever thread builds, without the mutex, so a test that changes
    // them does so before it makes the request.
    double rate = 48000.0;
    int block = 512;

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    // True from the moment a build enters operator() until its engine exists, which includes the
    // time it is held at the gate.
    bool building = false;
    std::vector<int> built;

    // Announces the build, waits at the gate, records the space, then makes the engine. The space
    // is recorded before the engine exists, so a test that needs the finished engine must wait for
    // more than a longer list of built spaces.
    std::unique_ptr<Engine> operator() (int space)
    {
        std::unique_lock<std::mutex> lock (mutex);
        building = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! held; });
        built.push_back (space);
        // The engine is made outside the lock, so a test can call hold(), letGo() or spacesBuilt()
        // meanwhile without waiting for the build.
        lock.unlock();

        auto engine = makeDelayEngine (space + 1, rate, block);

        lock.lock();
        building = false;
        changed.notify_all();
        return engine;
    }

    void hold()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        held = true;
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        held = false;
        changed.notify_all();
    }

    // Call hold() before the request: an ungated build may start and finish before this looks, and
    // the wait would then run its full ten seconds and return false.
    bool waitUntilBuilding()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (10), [this] { return building; });
    }

    std::vector<int> spacesBuilt()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return built;
    }
};

// The hand-over with the test as its audio thread: engines are picked up and fades advance just
// when a test calls runBlock() or process(). The builder is declared before the hand-over so that
// it is destroyed after it, since the service may call it until the hand-over is gone.
struct HandOverAlone : ::testing::Test
{
    GatedBuilder builder;
    EngineHandOver handOver { [this] (int space) { return builder (space); }, 30 };
    juce::AudioBuffer<float> input { 2, 512 }, wet { 2, 512 }, scratch { 2, 512 };

    void SetUp() override { input.clear(); }

    /** Runs one block of silence with an impulse at its start, if asked. */
    void runBlock (int n = 512, bool impulse = false)
    {
        input.clear();
        if (impulse)
            input.setSample (0, 0, 1.0f);
        handOver.process (input.getArrayOfReadPointers(), 2, n, wet, scratch);
    }

    /** Where the current engine's response to an impulse lands: which space it plays. */
    int delayHeard()
    {
        // This is a real block, so it also picks up a waiting engine and moves a fade on. Call it
        // once the fade is over: during one, the impulse is split between two engines and the 0.5
        // threshold may find either or neither. Without an engine the result is -1.
        runBlock (512, true);

        for (int i = 0; i < 512; ++i)
            if (std::abs (wet.getSample (0, i)) > 0.5f)
                return i;

        return -1;
    }

    bool waitForPending()
    {
        // Runs no blocks while it waits, because processing one would take the pending engine away
        // before it could be seen.
        return waitFor ([this] { return handOver.snapshot().pending != nullptr; });
    }
};
} // namespace

TEST_F (HandOverAlone, PrepareInstallsTheFirstEngineAtFullWeight)
{
    handOver.prepare (makeDelayEngine (5, 48000.0, 512), 48000.0);
    const auto s = handOver.snapshot();
    EXPECT_NE (s.current, nullptr);
    EXPECT_EQ (s.outgoing, nullptr);
    EXPECT_FALSE (s.crossfading);
    EXPECT_EQ (delayHeard(), 5);
    EXPECT_FLOAT_EQ (wet.getSample (0, 5), 1.0f) << "the first engine plays at full weight";
}

TEST_F (HandOverAlone, ARequestIsBuiltInTheBackgroundThenCrossfadedAndRetired)
{
    handOver.prepare (makeDelayEngine (5, 44100.0, 512), 44100.0);
    // Kept to compare addresses. It must not be dereferenced later, as the service destroys the
    // engine once it is retired.
    const auto* old = handOver.snapshot().current;

    handOver.request (8);
    ASSERT_TRUE (waitForPending()) << "the service never built the requested space";
    const auto* incoming = handOver.snapshot().pending;
    EXPECT_EQ (handOver.snapshot().current, old) << "a finished engine waits for the audio thread";
    EXPECT_EQ (handOver.pendingRequest(), -1);

    // 20 ms at 44.1 kHz is 882 samples: the fade spans two 512-sample blocks.
    runBlock();
    auto s = handOver.snapshot();
    EXPECT_EQ (s.current, incoming);
    EXPECT_EQ (s.outgoing, old);
    EXPECT_TRUE (s.crossfading);
    EXPECT_EQ (s.pending, nullptr);

    // The remaining 882 - 512 = 370 samples end inside this block. The outgoing engine was still
    // needed for them, so it is let go at the next block and not here.
    runBlock();
    s = handOver.snapshot();
    EXPECT_EQ (s.outgoing, old) << "the outgoing engine runs through the second block";
    EXPECT_FALSE (s.crossfading);

    runBlock();
    s = handOver.snapshot();
    EXPECT_EQ (s.outgoing, nullptr) << "after its fade the outgoing engine leaves the audio thread";
    EXPECT_EQ (s.current, incoming);
    EXPECT_TRUE (waitFor ([this] { return handOver.snapshot().retired == 0; }))
        << "the service destroys retired engines";
    EXPECT_EQ (delayHeard(), 9);
}

TEST_F (HandOverAlone, CrossfadeLengthFollowsTheSampleRate)
{
    struct Case { double rate; int steps; };

    for (auto c : { Case { 44100.0, 882 }, Case { 48000.0, 960 }, Case { 96000.0, 1920 } })
    {
        // With blocks of one sample, the number of blocks counted is the length of the fade in
        // samples: 0.02 * 48000 = 960. The builder gets the new rate and block size before the
        // request, because the service reads them when it builds.
        builder.rate = c.rate;
        builder.block = 1;
        handOver.prepare (makeDelayEngine (1, c.rate, 1), c.rate);
        handOver.request (3);
        ASSERT_TRUE (waitForPending());

        // The first block both picks up the engine and plays the first step of the fade, so
        // counting starts at 1. The limit of 10000 ends the loop if a fade never finishes.
        int blocks = 1;
        runBlock (1);
        while (handOver.snapshot().crossfading && blocks < 10000)
        {
            runBlock (1);
            ++blocks;
        }

        EXPECT_EQ (blocks, c.steps) << c.rate;
    }
}

TEST_F (HandOverAlone, TheCrossfadeWeighsOutgoingAgainstIncoming)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
    handOver.request (9); // delay 10

    ASSERT_TRUE (waitForPending());

    // A steady input of ones: each engine's output is 1 once its delay has passed, so the mix is
    // v * 1 + (1 - v) * 1 = 1 throughout a correct fade; a weight applied to one side only shows.
    input.clear();
    for (int i = 0; i < 512; ++i)
        input.setSample (0, i, 1.0f);

    handOver.process (input.getArrayOfReadPointers(), 2, 512, wet, scratch);
    for (int i = 0; i < 512; ++i)
    {
        const float v = (float) (i + 1) / 960.0f;
        // Each side counts once its delay has passed. Sample 0 is 0, as neither engine has sounded
        // yet; sample 9 is 1 - 10 / 960, about 0.99, from the outgoing engine alone; from sample
        // 10 the two weights add up to 1.
        const float expected = (i >= 1 ? (1.0f - v) : 0.0f) + (i >= 10 ? v : 0.0f);
        ASSERT_NEAR (wet.getSample (0, i), expected, 1.0e-5f) << "sample " << i;
    }
}

TEST_F (HandOverAlone, APickUpDuringACrossfadeRestartsTheFade)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
    handOver.request (4);
    ASSERT_TRUE (waitForPending());
    // 256 of the 960 samples leaves the fade well short of its end, so the next engine arrives
    // while two are already playing.
    runBlock (256);
    const auto* fadingIn = handOver.snapshot().current;
    ASSERT_TRUE (handOver.snapshot().crossfading);

    handOver.request (6);
    ASSERT_TRUE (waitForPending());
    const auto* newest = handOver.snapshot().pending;

    // One sample is enough for the pick-up and too short to finish the new fade, so the snapshot
    // shows the state right after the swap.
    runBlock (1);
    const auto s = handOver.snapshot();
    EXPECT_EQ (s.current, newest);
    EXPECT_EQ (s.outgoing, fadingIn) << "the engine that was fading in now fades out";
    EXPECT_TRUE (s.crossfading);
    EXPECT_GE (s.retired, 0);
}

TEST_F (HandOverAlone, OnlyTheLatestOfRequestsMadeDuringABuildIsBuiltNext)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
    builder.hold();
    handOver.request (2);
    ASSERT_TRUE (builder.waitUntilBuilding());

    // The service is held inside the build of space 2, so 19 replaces 3 before either can be taken
    // up.
    handOver.request (3);
    handOver.request (19);
    builder.letGo();

    // Both conditions are needed: the list reaches two entries while the second engine is still
    // being made, and isLoading() may be false for a moment between the two builds.
    ASSERT_TRUE (waitFor ([this] { return builder.spacesBuilt().size() == 2 && ! handOver.isLoading(); }));
    EXPECT_EQ (builder.spacesBuilt(), (std::vector<int> { 2, 19 }));
    runBlock();
    runBlock();
    runBlock();
    EXPECT_EQ (delayHeard(), 20);
}

TEST_F (HandOverAlone, OfflineARequestIsHeardFromTheBlockThatMadeIt)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);

    // Twice: once with the service already building the request (the offline caller waits for its
    // engine), once however the service's timing falls.
    for (const bool serviceAlreadyBuilding : { true, false })
    {
        SCOPED_TRACE (serviceAlreadyBuilding ? "service building" : "service free");
        // Different spaces for the two passes, so the engine left playing by the first cannot
        // satisfy the second.
        const int space = serviceAlreadyBuilding ? 4 : 11;
        std::thread release;

        if (serviceAlreadyBuilding)
        {
            builder.hold();
            handOver.request (space);
            ASSERT_TRUE (builder.waitUntilBuilding());
            // The gate has to be opened from another thread, since serveNow() blocks this one
            // until the held build is done.
            release = std::thread ([this] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); builder.letGo(); });
        }
        else
        {
            handOver.request (space);
        }

        handOver.serveNow();
        // Just the first pass starts this thread. It must be joined before it goes out of scope,
        // because destroying a joinable std::thread ends the program.
        if (release.joinable())
            release.join();

        runBlock();
        const auto s = handOver.snapshot();
        EXPECT_TRUE (s.crossfading) << "the crossfade must start in this very block";
        EXPECT_EQ (s.pending, nullptr);
        EXPECT_EQ (handOver.pendingRequest(), -1);

        // The first block played 512 of the 960 fade samples. These three finish the fade and
        // retire the old engine before the delay is measured.
        for (int b = 0; b < 3; ++b)
            runBlock();
        EXPECT_EQ (delayHeard(), space + 1);
    }
}

TEST_F (HandOverAlone, ALateBackgroundEngineNeverUndoesAnInstall)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
    builder.hold();
    handOver.request (2);
    ASSERT_TRUE (builder.waitUntilBuilding());

    // The build of space 2 is still held at this point, so its engine is finished after the
    // install although it was requested before it. Played by mistake, it would be heard at delay 3
    // and not 30.
    handOver.install (makeDelayEngine (30, 48000.0, 512)); // the user's choice, made meanwhile
    builder.letGo();
    ASSERT_TRUE (waitFor ([this] { return ! handOver.isLoading() && builder.spacesBuilt().size() == 1; }));
    ASSERT_TRUE (waitFor ([this] { return ! handOver.isLoading(); }));

    for (int b = 0; b < 4; ++b)
        runBlock();

    EXPECT_EQ (handOver.snapshot().pending, nullptr);
    EXPECT_EQ (delayHeard(), 30);
}

TEST_F (HandOverAlone, AnInstallFadesRatherThanCuts)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
    handOver.install (makeDelayEngine (2, 48000.0, 512));
    // No block has run yet: install() itself makes the new engine current and starts the fade,
    // unlike a background build, which waits as pending.
    const auto s = handOver.snapshot();
    EXPECT_NE (s.outgoing, nullptr);
    EXPECT_TRUE (s.crossfading) << "a switch without a fade clicks";
}

TEST_F (HandOverAlone, RequestsWaitForPreparationAndSurviveARelease)
{
    handOver.request (4);
    // Several polling intervals give the service time to take the request wrongly. Checking at
    // once would pass even if it did.
    juce::Thread::sleep (3 * EngineHandOver::requestPollMs);
    EXPECT_EQ (handOver.pendingRequest(), 4) << "nothing to build for before preparation; the request is kept";
    EXPECT_TRUE (builder.spacesBuilt().empty());

    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
    // No second request is made: the one recorded before preparation is what gets built here.
    ASSERT_TRUE (waitForPending());
    handOver.release();

    handOver.request (7);
    juce::Thread::sleep (3 * EngineHandOver::requestPollMs);
    EXPECT_EQ (handOver.takeRequest(), 7) << "a released hand-over keeps requests for the next preparation";
}

TEST_F (HandOverAlone, ReleaseWaitsForABuildAndDropsEveryEngine)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
    builder.hold();
    handOver.request (5);
    ASSERT_TRUE (builder.waitUntilBuilding());

    // release() waits for the held build, so on this thread it would never return to reach
    // letGo(). The sleep makes it likely that release() is already waiting when the gate opens,
    // but the checks hold in either order.
    std::thread host ([this] { handOver.release(); });
    juce::Thread::sleep (20);
    builder.letGo();
    host.join();

    const auto s = handOver.snapshot();
    EXPECT_FALSE (handOver.isLoading());
    EXPECT_EQ (s.current, nullptr);
    EXPECT_EQ (s.outgoing, nullptr);
    EXPECT_EQ (s.pending, nullptr) << "an engine built for the released settings must not be played";
    runBlock();
    EXPECT_EQ (wet.getMagnitude (0, 512), 0.0f) << "with no engine the wet signal is silent";
}

TEST_F (HandOverAlone, ShutdownDuringABuildWaitsForIt)
{
    for (int i = 0; i < 3; ++i)
    {
        GatedBuilder gated;
        // The hand-over calls the builder by reference, so it is declared after it and destroyed
        // first, also when an assertion leaves the loop body early.
        auto h = std::make_unique<EngineHandOver> ([&gated] (int space) { return gated (space); }, 30);
        h->prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);
        gated.hold();
        h->request (2);
        ASSERT_TRUE (gated.waitUntilBuilding());
        std::thread release ([&gated] { juce::Thread::sleep (20); gated.letGo(); });
        h.reset(); // must wait for the build: a service left running would use a dead builder
        release.join();
        // The held build was run to its end, not abandoned, and nothing was built after it.
        EXPECT_EQ (gated.spacesBuilt(), std::vector<int> { 2 });
    }
}

TEST_F (HandOverAlone, OutOfRangeRequestsBuildNothing)
{
    handOver.prepare (makeDelayEngine (1, 48000.0, 512), 48000.0);

    // With 30 spaces the valid numbers are 0 to 29, so 30 is the first one past the end. The wait
    // after each request lets the service see it before the next one replaces it.
    for (int space : { 30, 1000, -7 })
    {
        handOver.request (space);
        juce::Thread::sleep (2 * EngineHandOver::requestPollMs);
    }

    EXPECT_TRUE (builder.spacesBuilt().empty());
}

//==================================================================================================
namespace
{
// The whole processor, with the probe looking at its hand-over. The probe refers to *p, so p is
// declared first and is not replaced during a test.
struct HandOver : ::testing::Test
{
    std::unique_ptr<TarnhollowAudioProcessor> p = std::make_unique<TarnhollowAudioProcessor>();
    TarnhollowProcessorProbe probe { *p };

    int currentLength() { return probe.current() != nullptr ? probe.current()->getResponseLength() : -1; }
};
} // namespace

TEST_F (HandOver, PrepareBuildsTheRecordedSpaceAndLeavesNothingToRedo)
{
    setRaw (*p, "space", 3.0f);
    EXPECT_FALSE (probe.prepared());
    EXPECT_EQ (requested (*p), 3) << "before preparation a change is only recorded";
    EXPECT_EQ (probe.current(), nullptr);

    prepare (*p, 48000.0, 512);
    EXPECT_TRUE (probe.prepared());
    EXPECT_NE (probe.current(), nullptr);
    EXPECT_EQ (probe.outgoing(), nullptr);
    EXPECT_EQ (probe.loadedSpace(), 3);
    EXPECT_FALSE (probe.crossfading());
    EXPECT_EQ (requested (*p), -1) << "a rebuild of the space just built would crossfade to a cold engine";
}

TEST_F (HandOver, MessageThreadChangeBuildsAndFadesInBeforeItReturns)
{
    prepare (*p, 48000.0, 512);
    const auto* before = probe.current();

    // The test's own thread acts as the message thread, so the new engine is built and installed
    // inside this call. setRawFromAudioThread() takes the other route, through a recorded request.
    setRaw (*p, "space", 12.0f);
    const auto* after = probe.current();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before) << "the engine must be built and installed before the change returns";
    EXPECT_EQ (probe.outgoing(), before);
    EXPECT_TRUE (probe.crossfading());
    EXPECT_EQ (requested (*p), -1) << "the immediate path never records a request";

    processSilence (*p, 512, 3);
    EXPECT_EQ (probe.current(), after);
    EXPECT_EQ (probe.outgoing(), nullptr) << "the old engine leaves once its fade is over";
}

TEST_F (HandOver, AutomationFromAnotherThreadIsServedWithoutAnEditor)
{
    // A second processor, at the same rate and block size, supplies the length to expect for space
    // 26, so the test does not depend on a fixed number for it.
    auto fresh = std::make_unique<TarnhollowAudioProcessor>();
    setRaw (*fresh, "space", 26.0f);
    prepare (*fresh, 44100.0, 512);
    ASSERT_TRUE (settleEngine (*fresh, 512));
    const int glassVaseLength = TarnhollowProcessorProbe { *fresh }.current()->getResponseLength();

    // Tin Can Telephone is 2313 samples long, Glass Vase far longer.
    setRaw (*p, "space", 27.0f);
    prepare (*p, 44100.0, 512);
    ASSERT_TRUE (settleEngine (*p, 512));
    ASSERT_EQ (currentLength(), 2313);

    // A burst: the service wakes for the first change; the last one is what stays.
    setRawFromAudioThread (*p, "space", 5.0f);
    setRawFromAudioThread (*p, "space", 26.0f);

    // No editor, no poller of the host's: the processor's own service must serve it.
    ASSERT_TRUE (waitFor ([&] { processSilence (*p, 512); return probe.pending() == nullptr && currentLength() == glassVaseLength && ! probe.crossfading() && requested (*p) < 0; }))
        << "automated space change never heard: the old space keeps playing";
}

TEST_F (HandOver, LengthChangeReloadsTheCurrentSpaceInTheBackground)
{
    setRaw (*p, "space", 27.0f);
    prepare (*p, 44100.0, 512);
    ASSERT_TRUE (settleEngine (*p, 512));
    EXPECT_EQ (currentLength(), 2313);

    setRaw (*p, "length", 10.0f);
    processSilence (*p, 512);
    // 10 % of 2313 is 231, rounded down, and with the added 2048 that makes 2279. This differs
    // from the full 2313, so the length alone shows that the reload was heard.
    ASSERT_TRUE (waitFor ([&] { processSilence (*p, 512); return currentLength() == 231 + 2048; }))
        << "a shorter length is never heard";
}

TEST_F (HandOver, DestroyingWhileABuildRunsWaitsForIt)
{
    for (int i = 0; i < 3; ++i)
    {
        auto q = std::make_unique<TarnhollowAudioProcessor>();
        prepare (*q, 48000.0, 512);
        setRawFromAudioThread (*q, "space", 2.0f);
        // The result is ignored on purpose: a quick build can be over before isLoading() is seen,
        // and destruction must work in that case too.
        waitFor ([&] { return q->engineHandOver().isLoading(); }, 1000);
        q.reset(); // must stop the service; a dangling thread would crash the test run
    }
}

TEST_F (HandOver, ReleaseWhileABuildRunsDropsItsEngineAndPrepareStartsAfresh)
{
    prepare (*p, 48000.0, 512);
    setRawFromAudioThread (*p, "space", 2.0f);
    waitFor ([&] { return p->engineHandOver().isLoading(); }, 1000);
    p->releaseResources();
    EXPECT_FALSE (p->engineHandOver().isLoading());
    EXPECT_EQ (probe.pending(), nullptr);
    EXPECT_EQ (probe.current(), nullptr);
    EXPECT_FALSE (probe.prepared());

    prepare (*p, 48000.0, 512);
    EXPECT_NE (probe.current(), nullptr);
    // The engine of the interrupted build was dropped, but the parameter kept its value, and
    // preparation builds from that.
    EXPECT_EQ (probe.loadedSpace(), 2) << "the automated space is the one prepared";
}

TEST_F (HandOver, AChoiceInTheSelectorDoesNotClick)
{
    // A steady tone through the reverb alone; the space changes on the message thread between two
    // blocks, as a choice in the selector or a host's generic control makes it. Cut over at once,
    // the wet signal jumps by the two rooms' difference; faded, it stays as smooth as the tone.
    struct Case { int from, to; };
    const double rate = 48000.0;
    const int block = 256;

    for (auto c : { Case { 27, 16 }, Case { 0, 26 }, Case { 21, 28 } })
    {
        SCOPED_TRACE (TarnhollowAudioProcessor::spaceNames[c.from] + " to " + TarnhollowAudioProcessor::spaceNames[c.to]);
        auto q = std::make_unique<TarnhollowAudioProcessor>();
        setRaw (*q, "space", (float) c.from);
        setRaw (*q, "reverb", 100.0f);
        prepare (*q, rate, block);
        ASSERT_TRUE (settleEngine (*q, block));

        // Both lengths are cut down to whole blocks: 48000 becomes 187 * 256 = 47872. Without
        // this, start would never equal switchAt and the space would never change.
        const int total = (int) (2.5 * rate) / block * block;
        const int switchAt = (int) (1.0 * rate) / block * block;
        juce::AudioBuffer<float> heard (2, total);

        for (int start = 0; start < total; start += block)
        {
            for (int i = 0; i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    heard.setSample (ch, start + i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) (start + i) / (float) rate));

            if (start == switchAt)
                setRaw (*q, "space", (float) c.to);

            // The chunk refers to the samples of `heard` and does not copy them, so processing in
            // place leaves the output there for the measurements below.
            juce::AudioBuffer<float> chunk (heard.getArrayOfWritePointers(), 2, start, block);
            process (*q, chunk);
        }

        const float before = largestStep (heard, switchAt - (int) (0.3 * rate), switchAt);
        const float after = largestStep (heard, total - (int) (0.3 * rate), total);
        // This window runs from one block before the switch to 4800 samples after it, which covers
        // the whole 960-sample fade. The other two windows measure the steady tone in each room,
        // and the louder one sets the limit, since the rooms may differ in level.
        const float around = largestStep (heard, switchAt - block, switchAt + (int) (0.1 * rate));
        EXPECT_LE (around, 2.0f * std::max (before, after))
            << "a click at the switch (steady steps " << before << " and " << after << ")";
    }
}
