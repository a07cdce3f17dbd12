// How engines are asked for, built, handed to the audio thread, crossfaded and destroyed.
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct HandOver : ::testing::Test
{
    std::unique_ptr<TarnhollowAudioProcessor> p = std::make_unique<TarnhollowAudioProcessor>();
    TarnhollowProcessorProbe probe { *p };

    void startBackgroundLoad (int space)
    {
        setRawFromAudioThread (*p, "space", (float) space);
        ASSERT_EQ (p->requestedSpace.load(), space);
        pollOnce (*p);
    }
};
} // namespace

TEST_F (HandOver, PrepareBuildsTheCurrentSpaceIntoSlotZero)
{
    setRaw (*p, "space", 3.0f);
    EXPECT_FALSE (probe.prepared());
    EXPECT_EQ (p->requestedSpace.load(), 3) << "before preparation a change is only recorded";
    EXPECT_EQ (probe.current(), nullptr);

    prepare (*p, 48000.0, 512);
    EXPECT_TRUE (probe.prepared());
    EXPECT_EQ (probe.activeSlot(), 0);
    EXPECT_NE (probe.engine (0), nullptr);
    EXPECT_EQ (probe.engine (1), nullptr);
    EXPECT_EQ (probe.loadedSpace(), 3);
    EXPECT_FALSE (probe.crossfading());
    EXPECT_EQ (p->requestedSpace.load(), 3) << "a request for the space just loaded stays pending";
}

TEST_F (HandOver, PrepareServesARequestForAnotherSpace)
{
    p->parameterChanged ("space", 7.0f); // recorded: not prepared yet
    prepare (*p, 44100.0, 256);
    EXPECT_EQ (probe.loadedSpace(), 7);
    EXPECT_EQ (p->requestedSpace.load(), -1);
    EXPECT_NE (probe.current(), nullptr);
}

TEST_F (HandOver, ImmediateSwitchOnTheMessageThread)
{
    prepare (*p, 48000.0, 512);
    const auto* before = probe.current();

    setRaw (*p, "space", 12.0f);
    const auto* after = probe.current();
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after, before) << "the engine must be built and installed before the change returns";
    EXPECT_EQ (probe.outgoing(), before);
    EXPECT_FALSE (probe.crossfading()) << "an immediate switch does not crossfade";
    EXPECT_EQ (p->requestedSpace.load(), -1) << "the immediate path never records a request";

    processSilence (*p, 512);
    EXPECT_EQ (probe.current(), after);
    EXPECT_EQ (probe.outgoing(), nullptr) << "the old engine is dropped in the next block";
}

TEST_F (HandOver, AutomationFromTheAudioThreadOnlyRecords)
{
    prepare (*p, 48000.0, 512);
    const auto* before = probe.current();

    setRawFromAudioThread (*p, "space", 5.0f);
    EXPECT_EQ (p->requestedSpace.load(), 5);
    setRawFromAudioThread (*p, "space", 9.0f);
    EXPECT_EQ (p->requestedSpace.load(), 9) << "a second change replaces the first";
    processSilence (*p, 512, 4);
    EXPECT_EQ (probe.current(), before) << "nothing loads until the poller serves the request";
}

TEST_F (HandOver, StatesFromLoadingThroughCrossfadeToSteadyAt44k)
{
    prepare (*p, 44100.0, 512);
    const auto* old = probe.current();

    startBackgroundLoad (8); // Loading
    EXPECT_TRUE (p->loadInProgress.load() || probe.pendingReady());
    ASSERT_TRUE (waitForLoad (*p));
    ASSERT_TRUE (probe.pendingReady()); // Pending
    const auto* incoming = probe.pending();
    ASSERT_NE (incoming, nullptr);
    EXPECT_EQ (probe.current(), old) << "a finished engine waits for the audio thread";

    // 20 ms at 44.1 kHz is 882 samples: the fade spans two 512-sample blocks.
    processSilence (*p, 512);
    EXPECT_EQ (probe.current(), incoming);
    EXPECT_EQ (probe.outgoing(), old);
    EXPECT_TRUE (probe.crossfading());
    EXPECT_FALSE (probe.pendingReady());
    EXPECT_EQ (probe.pending(), nullptr);

    processSilence (*p, 512);
    EXPECT_EQ (probe.outgoing(), old) << "the outgoing engine runs through the second block";
    EXPECT_FALSE (probe.crossfading());

    processSilence (*p, 512); // Dropping -> Steady
    EXPECT_EQ (probe.outgoing(), nullptr);
    EXPECT_EQ (probe.current(), incoming);
}

TEST_F (HandOver, CrossfadeLengthFollowsTheSampleRate)
{
    struct Case { double rate; int steps; };
    for (auto c : { Case { 44100.0, 882 }, Case { 48000.0, 960 }, Case { 96000.0, 1920 } })
    {
        auto q = std::make_unique<TarnhollowAudioProcessor>();
        TarnhollowProcessorProbe qp { *q };
        prepare (*q, c.rate, 1);
        setRawFromAudioThread (*q, "space", 27.0f);
        pollOnce (*q);
        ASSERT_TRUE (waitForLoad (*q));

        int blocks = 0;
        processSilence (*q, 1);
        while (qp.crossfading() && blocks < 10000)
        {
            processSilence (*q, 1);
            ++blocks;
        }

        EXPECT_EQ (blocks + 1, c.steps) << c.rate;
    }
}

TEST_F (HandOver, PickUpDuringACrossfadeRestartsTheFade)
{
    prepare (*p, 48000.0, 256);
    startBackgroundLoad (4);
    ASSERT_TRUE (waitForLoad (*p));
    processSilence (*p, 256);
    const auto* fadingIn = probe.current();
    ASSERT_TRUE (probe.crossfading());

    startBackgroundLoad (6);
    ASSERT_TRUE (waitForLoad (*p));
    const auto* newest = probe.pending();
    ASSERT_NE (newest, nullptr);

    processSilence (*p, 1);
    EXPECT_EQ (probe.current(), newest);
    EXPECT_EQ (probe.outgoing(), fadingIn) << "the engine that was fading in now fades out";
    EXPECT_TRUE (probe.crossfading());
}

TEST_F (HandOver, TwoRequestsInOnePollIntervalLoadOnlyTheLater)
{
    prepare (*p, 48000.0, 512);
    setRawFromAudioThread (*p, "space", 3.0f);
    setRawFromAudioThread (*p, "space", 19.0f);
    pollOnce (*p);
    EXPECT_EQ (p->requestedSpace.load(), -1);
    ASSERT_TRUE (waitForLoad (*p));
    pollOnce (*p); // nothing left to load
    EXPECT_FALSE (p->loadInProgress.load());
    EXPECT_FALSE (probe.loaderRunning() && p->loadInProgress.load());
    ASSERT_TRUE (probe.pendingReady());
}

TEST_F (HandOver, ALateBackgroundEngineNeverUndoesAnImmediateSwitch)
{
    prepare (*p, 48000.0, 512);
    startBackgroundLoad (2); // long to decode: still building when the user picks another space
    setRaw (*p, "space", 20.0f);
    const auto* chosen = probe.current();
    ASSERT_TRUE (waitForLoad (*p));

    processSilence (*p, 512, 3);
    EXPECT_EQ (probe.current(), chosen);
    EXPECT_EQ (probe.pending(), nullptr);
    EXPECT_FALSE (probe.pendingReady());
}

TEST_F (HandOver, RequestBeforePreparationWaitsForIt)
{
    p->parameterChanged ("space", 4.0f);
    pollOnce (*p);
    EXPECT_FALSE (p->loadInProgress.load());
    EXPECT_FALSE (probe.loaderRunning());
    EXPECT_EQ (p->requestedSpace.load(), 4) << "the request is kept, not lost";

    prepare (*p, 48000.0, 512);
    EXPECT_EQ (probe.loadedSpace(), 4);
    EXPECT_EQ (p->requestedSpace.load(), -1);
}

TEST_F (HandOver, ReleaseWhileALoadRunsWaitsForItAndDropsItsEngine)
{
    prepare (*p, 48000.0, 512);
    startBackgroundLoad (2);
    p->releaseResources();
    EXPECT_FALSE (p->loadInProgress.load());
    EXPECT_EQ (probe.pending(), nullptr);
    EXPECT_FALSE (probe.pendingReady());
    EXPECT_EQ (probe.engine (0), nullptr);
    EXPECT_EQ (probe.engine (1), nullptr);
    EXPECT_FALSE (probe.prepared());

    // Released and prepared again: plays as before.
    prepare (*p, 48000.0, 512);
    EXPECT_NE (probe.current(), nullptr);
}

TEST_F (HandOver, DestroyingWhileALoadRunsWaitsForIt)
{
    for (int i = 0; i < 3; ++i)
    {
        auto q = std::make_unique<TarnhollowAudioProcessor>();
        prepare (*q, 48000.0, 512);
        setRawFromAudioThread (*q, "space", 2.0f);
        pollOnce (*q);
        q.reset(); // must join the loader; a dangling thread would crash the test run
    }
}

TEST_F (HandOver, LengthChangeReloadsTheCurrentSpaceInTheBackground)
{
    setRaw (*p, "space", 27.0f);
    prepare (*p, 44100.0, 512);
    ASSERT_TRUE (settleEngine (*p, 512));
    EXPECT_EQ (probe.current()->getCurrentIRSize(), 2313);

    setRaw (*p, "length", 10.0f);
    processSilence (*p, 512);
    EXPECT_EQ (p->requestedSpace.load(), 27);
    pollOnce (*p);
    ASSERT_TRUE (waitForLoad (*p));
    ASSERT_TRUE (settleEngine (*p, 512));
    EXPECT_EQ (probe.current()->getCurrentIRSize(), 231 + 2048);
}
