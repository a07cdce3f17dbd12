// The editor's poller: when it hands a queued request to the background loader, and which.
#include "EditorFixture.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The response length an engine plays once its background build has finished. */
int settledSize (TarnhollowAudioProcessor::Engine& engine)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    // Silent blocks keep the engine running until its length passes 1. The wait's outcome is not
    // checked, so after a timeout the caller gets whatever length the engine has then.
    waitFor ([&]
    {
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        return engine.getCurrentIRSize() > 1;
    });
    return engine.getCurrentIRSize();
}

class Poller : public EditorFixture
{
protected:
    void SetUp() override { prepare (*processor, rate, blockSize); }

    void TearDown() override
    {
        // Tests set this flag by hand, so it is cleared here, and the loader is joined before the
        // base fixture tears down.
        processor->loadInProgress = false;
        TarnhollowProcessorProbe { *processor }.joinLoader();
        EditorFixture::TearDown();
    }

    /** The space the processor plays after the load the poller started has been picked up,
        told apart by the length of its response. */
    int sizeNowPlaying()
    {
        // The order matters: the load has to finish and the engine has to settle before the length
        // is read, or it could still be the previous space's.
        EXPECT_TRUE (waitForLoad (*processor));
        EXPECT_TRUE (settleEngine (*processor, blockSize));
        return TarnhollowProcessorProbe { *processor }.current()->getCurrentIRSize();
    }

    // Gives the reference length for a space, or -1 when no engine comes back, which cannot match
    // a finished build because those are longer than 1.
    int sizeOfSpace (int index)
    {
        auto engine = processor->loadIRSync (index);
        return engine != nullptr ? settledSize (*engine) : -1;
    }

    bool loadStarted() { return TarnhollowProcessorProbe { *processor }.loaderRunning(); }
};
} // namespace

TEST_F (Poller, TakesOnlyValidRequestsAndOnlyWhileNoLoadRuns)
{
    struct Case
    {
        const char* name;
        int requested;
        bool loadRunning;
        // -1 means the slot is empty, so a request of 30 that ends at -1 was consumed, while 9
        // that stays 9 is still waiting.
        int requestedAfter;
        bool loads;
    };

    const Case cases[] = {
        { "nothing requested", -1, false, -1, false },
        { "index 30 is consumed, not loaded", 30, false, -1, false },
        { "index 1000 is consumed, not loaded", 1000, false, -1, false },
        { "a load is running: the request waits", 9, true, 9, false },
        { "a valid request is taken", 9, false, -1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Ends any loader left from an earlier row, so loadStarted() speaks for this row alone.
        TarnhollowProcessorProbe { *processor }.joinLoader();
        auto poller = TarnhollowEditorProbe::makePoller (*processor);

        processor->requestedSpace = c.requested;
        // Only the flag is set and no thread runs behind it, so a running loader after the tick
        // was started by the poller.
        processor->loadInProgress = c.loadRunning;
        TarnhollowEditorProbe::tick (*poller);

        EXPECT_EQ (processor->requestedSpace.load(), c.requestedAfter);
        EXPECT_EQ (loadStarted(), c.loads);

        processor->loadInProgress = false;
    }
}

TEST_F (Poller, OfTwoRequestsInOneIntervalOnlyTheLaterIsLoaded)
{
    const int earlier = 7, later = 9;
    const int sizeEarlier = sizeOfSpace (earlier), sizeLater = sizeOfSpace (later);
    ASSERT_GT (sizeLater, 1);
    ASSERT_NE (sizeEarlier, sizeLater) << "the two spaces cannot be told apart";

    auto poller = TarnhollowEditorProbe::makePoller (*processor);

    processor->requestedSpace = earlier;
    // The slot holds one index: 9 overwrites 7 before the tick.
    processor->requestedSpace = later;
    TarnhollowEditorProbe::tick (*poller);

    EXPECT_EQ (processor->requestedSpace.load(), -1);
    EXPECT_EQ (sizeNowPlaying(), sizeLater);
}

TEST_F (Poller, RequestsMadeDuringALoadWaitAndTheLastOneIsLoadedAfterIt)
{
    const int sizeLast = sizeOfSpace (21);
    ASSERT_NE (sizeOfSpace (4), sizeLast);

    auto poller = TarnhollowEditorProbe::makePoller (*processor);

    processor->loadInProgress = true; // as if a load were running
    // Both ticks find the flag set and start nothing; 21 then replaces 4 in the slot, so one load
    // remains to be done.
    for (const int index : { 4, 21 })
    {
        processor->requestedSpace = index;
        TarnhollowEditorProbe::tick (*poller);
        EXPECT_FALSE (loadStarted());
    }

    processor->loadInProgress = false; // it finished
    TarnhollowEditorProbe::tick (*poller);

    EXPECT_EQ (processor->requestedSpace.load(), -1);
    EXPECT_EQ (sizeNowPlaying(), sizeLast);
}

TEST_F (Poller, AnOpenedEditorServesARequestQueuedWhileItWasClosed)
{
    const int sizeQueued = sizeOfSpace (13);

    // What automation during playback leaves behind with no editor open.
    setRawFromAudioThread (*processor, "space", 13.0f);
    ASSERT_EQ (processor->requestedSpace.load(), 13);

    open();
    // No tick is forced here: the open editor has to take the request itself while messages are
    // pumped.
    EXPECT_TRUE (pumpUntil ([&] { return processor->requestedSpace.load() == -1; }));
    EXPECT_EQ (sizeNowPlaying(), sizeQueued);
}
