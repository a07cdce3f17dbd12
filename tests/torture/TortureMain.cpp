// The built bundle, loaded through JUCE's VST3 hosting and abused the way hosts abuse plug-ins,
// for a bounded time:
//   - an audio thread plays blocks of random size (0 to the prepared maximum) and content
//     (silence, full-scale noise, sines, impulses, DC, values near the smallest float, and now
//     and then a NaN or an infinity) and automates parameters in bursts;
//   - this thread, the message thread, re-prepares at random rates and maximum block sizes (with
//     and without releaseResources first), automates in bursts, opens and closes the editor,
//     saves the state while it plays and restores it into the same and into a fresh instance,
//     and now and then lets the fresh instance take over the playing;
//   - a watchdog thread fails the run when a block takes more than 100 times its real-time length
//     or the message thread stands still for 6 s.
// Every output sample must be finite, below +24 dBFS and not subnormal, and every restored state
// must show the host the values it saved. Random choices come from one seed, printed at the
// start and with any failure; thread timing is not replayed, so a replay with the same seed
// makes the same choices but need not fail at the same moment.
//
//   tarnhollow_torture [--seconds N] [--seed S] [--no-editor] [--slowdown K] [--plugin PATH]
//
// --slowdown stretches the watchdog's limits for sanitizer builds, which run several times slower.
#include <juce_audio_processors/juce_audio_processors.h>

#include "XErrors.h"
#include "platform/MessageLoop.h"
#include <dlfcn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr float ceilingGain = 15.848932f; // +24 dBFS
constexpr double blockBudgetMultiple = 100.0;
// A block shorter than this is still given this long: below it, the scheduler's time slice on a
// loaded machine and one burst of the engines' tail partitions would pass for a hang.
constexpr double shortestBudgetSeconds = 0.002;
// A space chosen on the message thread builds its engine right there; the longest space at the
// highest rates is over a million taps, and with the audio thread and the editor busy on two cores
// that build alone has taken two seconds. A hang lasts far longer.
constexpr double messageStallSeconds = 6.0;
constexpr int largestBlock = 8192;

const char* const parameterIds[] = { "reverb", "lofi",   "input", "predelay", "length", "width",
                                     "preamp", "noise",  "flutter", "space",  "output" };
constexpr int numParameters = 11;
constexpr int spaceParameter = 9;
constexpr int numSpaces = 30;

juce::int64 nanosNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
}

//==================================================================================================
struct Options
{
    double seconds = 60.0;
    juce::int64 seed = 20261216;
    bool editor = true;
    double slowdown = 1.0;
    juce::String plugin = TARNHOLLOW_VST3_BUNDLE;
};

bool parseOptions (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (arg == "--seconds" && hasValue)
            options.seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--seed" && hasValue)
            options.seed = juce::String (argv[++i]).getLargeIntValue();
        else if (arg == "--slowdown" && hasValue)
            options.slowdown = juce::jmax (1.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--plugin" && hasValue)
            options.plugin = argv[++i];
        else if (arg == "--no-editor")
            options.editor = false;
        else
            return false;
    }

    return options.seconds > 0.0;
}

//==================================================================================================
//==================================================================================================
/** Lets the message thread stop the audio thread between blocks, as a host does around
    prepareToPlay, releaseResources and swapping a plug-in. */
class AudioGate
{
public:
    void enter()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return ! pauseWanted; });
        inside = true;
    }

    void leave()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            inside = false;
        }
        changed.notify_all();
    }

    void pause()
    {
        std::unique_lock<std::mutex> lock (mutex);
        pauseWanted = true;
        changed.wait (lock, [this] { return ! inside; });
    }

    void resume()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            pauseWanted = false;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool pauseWanted = false, inside = false;
};

//==================================================================================================
enum class Content { silence, noise, sine, impulses, dc, tiny, poisoned };

const char* contentName (Content c)
{
    switch (c)
    {
        case Content::silence: return "silence";
        case Content::noise: return "full-scale noise";
        case Content::sine: return "sine";
        case Content::impulses: return "impulses";
        case Content::dc: return "DC";
        case Content::tiny: return "subnormal-range noise";
        case Content::poisoned: return "noise with NaN/Inf";
    }
    return "?";
}

/** A normalised value for automation: the ends of the range often, anywhere otherwise. */
float pickValue (juce::Random& random)
{
    switch (random.nextInt (8))
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        default: return random.nextFloat();
    }
}

/** A maximum block size from 1 to 8192, the extremes and powers of two more often. */
int pickMaximumBlock (juce::Random& random)
{
    switch (random.nextInt (6))
    {
        case 0: return 1;
        case 1: return largestBlock;
        case 2: return 1 << random.nextInt (14);
        default: return 1 + random.nextInt (largestBlock);
    }
}

double pickSampleRate (juce::Random& random)
{
    static const double common[] = { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    if (random.nextInt (3) == 0)
        return 22050.0 + random.nextDouble() * (192000.0 - 22050.0);

    return common[random.nextInt (8)];
}

//==================================================================================================
class Torture
{
public:
    explicit Torture (const Options& o) : options (o), random (o.seed) {}

    int run();

private:
    //==============================================================================================
    // Hosting
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate, int block)
    {
        juce::String error;
        auto made = formats.createPluginInstance (description, rate, block, error);

        if (made == nullptr)
            fail ("the host could not create an instance: " + error);

        return made;
    }

    /** A new instance ready to play: the host's processBlock does nothing until it is prepared. */
    std::unique_ptr<juce::AudioPluginInstance> createPreparedInstance (double rate, int block)
    {
        auto made = createInstance (rate, block);

        if (made != nullptr)
            made->prepareToPlay (rate, block);

        return made;
    }

    static std::vector<juce::AudioProcessorParameter*> hostParameters (juce::AudioPluginInstance& instance)
    {
        // The VST3 wrapper keys each parameter by a 31-bit hash of its ID string.
        std::vector<juce::AudioProcessorParameter*> found (numParameters, nullptr);

        for (auto* p : instance.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                for (int i = 0; i < numParameters; ++i)
                    if (withId->getParameterID() == juce::String ((juce::uint32) juce::String (parameterIds[i]).hashCode() & 0x7fffffffu))
                        found[(size_t) i] = p;

        return found;
    }

    static std::vector<float> hostValues (const std::vector<juce::AudioProcessorParameter*>& params)
    {
        std::vector<float> values;
        for (auto* p : params)
            values.push_back (p->getValue());
        return values;
    }

    //==============================================================================================
    // Failures
    void fail (const juce::String& what)
    {
        const std::lock_guard<std::mutex> lock (failureMutex);

        if (! failed.exchange (true))
            firstFailure = what;
    }

    juce::String describeSettings()
    {
        // Normalised values: the hosted parameters' texts take the message manager's lock, which
        // the audio thread must not wait for while the message thread waits at the gate.
        juce::String s;
        for (int i = 0; i < numParameters; ++i)
            if (auto* p = playingParams[(size_t) i])
                s << parameterIds[i] << "=" << juce::String (p->getValue(), 4) << " ";
        return s.trimEnd();
    }

    //==============================================================================================
    // The audio thread
    void audioLoop();
    int fillBlock (juce::AudioBuffer<float>& buffer, int n, Content content, juce::Random& audioRandom, double& phase, double rate);
    juce::String checkOutput (const juce::AudioBuffer<float>& buffer, int n);
    void automateFromAudioThread (juce::Random& audioRandom);

    // The message thread
    void automateFromMessageThread();
    void reprepare();
    void toggleEditor();
    void saveAndRestore();
    bool waitForAudioBlocks (int count);
    bool compareRestored (const std::vector<float>& saved, const std::vector<float>& restored, const char* where);
    void closeEditor();
    void finalCheck();
    void beat (const char* doing)
    {
        messageDoing = doing;
        messageBeat = nanosNow();
    }

    // The watchdog
    void watchdogLoop();
    [[noreturn]] void trip (const juce::String& what);

    //==============================================================================================
    const Options options;
    juce::Random random; // message thread only

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;

    AudioGate gate;
    // Replaced only while the audio thread is held at the gate.
    std::unique_ptr<juce::AudioPluginInstance> playing;
    std::vector<juce::AudioProcessorParameter*> playingParams;
    double rate = 48000.0;
    int maxBlock = 512;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double editorCloseAt = 0.0;

    std::atomic<bool> stopAudio { false }, stopWatchdog { false };
    std::atomic<bool> audioAutomationPaused { false };

    // Figures
    std::atomic<juce::int64> blocks { 0 }, blocksWithSamples { 0 }, emptyBlocks { 0 }, poisonedBlocks { 0 },
        samplesPlayed { 0 }, audioChanges { 0 }, audioSpaceChanges { 0 };
    juce::int64 messageChanges = 0, messageSpaceChanges = 0, prepares = 0, releases = 0, editorCycles = 0,
                saves = 0, sameRestores = 0, freshRestores = 0, takeOvers = 0;
    double worstBlockRatio = 0.0, worstLargeBlockRatio = 0.0, audioSeconds = 0.0; // audio thread only until it is joined
    double slowestPrepare = 0.0;
    juce::String slowestPrepareWhat;
    juce::String worstBlock, worstLargeBlock;

    // Watchdog state
    std::atomic<juce::int64> blockStart { 0 }, blockLimit { 0 }, messageBeat { 0 };
    std::atomic<const char*> messageDoing { "starting" };
    std::atomic<int> currentBlockSize { 0 };
    std::atomic<double> currentRate { 0.0 };
    std::atomic<int> currentContent { 0 };
    std::atomic<double> preparingRate { 0.0 };
    std::atomic<int> preparingBlock { 0 };

    std::atomic<bool> failed { false };
    std::mutex failureMutex;
    juce::String firstFailure;
};

//==================================================================================================
int Torture::fillBlock (juce::AudioBuffer<float>& buffer, int n, Content content, juce::Random& r, double& phase, double sampleRate)
{
    buffer.clear();

    switch (content)
    {
        case Content::silence:
            break;

        case Content::noise:
        case Content::poisoned:
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, 2.0f * r.nextFloat() - 1.0f);

            if (content == Content::poisoned && n > 0)
            {
                const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity() };
                for (int k = 1 + r.nextInt (4); --k >= 0;)
                    buffer.setSample (r.nextInt (2), r.nextInt (n), bad[r.nextInt (3)]);
            }
            break;

        case Content::sine:
        {
            const double hz = 20.0 * std::pow (1000.0, r.nextDouble()); // 20 Hz to 20 kHz
            const float level = r.nextBool() ? 1.0f : r.nextFloat();
            const double step = juce::MathConstants<double>::twoPi * juce::jmin (hz, 0.49 * sampleRate) / sampleRate;
            for (int i = 0; i < n; ++i)
            {
                const auto v = level * (float) std::sin (phase);
                phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            break;
        }

        case Content::impulses:
            for (int k = 0; n > 0 && k < 1 + r.nextInt (3); ++k)
            {
                const float sign = r.nextBool() ? 1.0f : -1.0f;
                const int at = r.nextInt (n);
                buffer.setSample (0, at, sign);
                buffer.setSample (1, at, sign);
            }
            break;

        case Content::dc:
        {
            const float level = r.nextBool() ? (r.nextBool() ? 1.0f : -1.0f) : 2.0f * r.nextFloat() - 1.0f;
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, n);
            break;
        }

        case Content::tiny:
            // What a decaying tail from the plug-in before this one looks like at its very end.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, (2.0f * r.nextFloat() - 1.0f) * 4.0f * FLT_MIN);
            break;
    }

    return n;
}

juce::String Torture::checkOutput (const juce::AudioBuffer<float>& buffer, int n)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* y = buffer.getReadPointer (ch);

        for (int i = 0; i < n; ++i)
        {
            const float v = y[i];
            const float a = std::abs (v);

            if (! std::isfinite (v))
                return "a non-finite sample (" + juce::String (v) + ")";
            if (a >= ceilingGain)
                return "a sample at " + juce::String (juce::Decibels::gainToDecibels (a), 1) + " dBFS";
            if (a > 0.0f && a < FLT_MIN)
                return "a subnormal sample (" + juce::String (v, 50) + ")";

            juce::ignoreUnused (i);
        }
    }

    return {};
}

void Torture::automateFromAudioThread (juce::Random& r)
{
    // A burst: several changes before one block, as sample-accurate automation collapses them.
    for (int k = 1 + r.nextInt (6); --k >= 0;)
    {
        const int which = r.nextInt (4) == 0 ? spaceParameter : r.nextInt (numParameters);
        playingParams[(size_t) which]->setValue (pickValue (r));
        ++audioChanges;
        audioSpaceChanges += which == spaceParameter ? 1 : 0;
    }
}

void Torture::audioLoop()
{
    juce::Random r (options.seed * 7919 + 1);
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    double phase = 0.0;
    Content content = Content::noise;

    while (! stopAudio)
    {
        gate.enter();

        if (stopAudio)
        {
            gate.leave();
            break;
        }

        // Content changes every few blocks, so sines and DC run on across blocks.
        if (r.nextInt (8) == 0)
        {
            const int pick = r.nextInt (100);
            content = pick < 15 ? Content::silence
                    : pick < 40 ? Content::noise
                    : pick < 60 ? Content::sine
                    : pick < 72 ? Content::impulses
                    : pick < 84 ? Content::dc
                    : pick < 94 ? Content::tiny
                                : Content::poisoned;
        }

        const int pick = r.nextInt (10);
        const int n = pick == 0 ? 0 : pick == 1 ? maxBlock : pick == 2 ? 1 : 1 + r.nextInt (maxBlock);
        const auto blockContent = content == Content::poisoned && r.nextInt (4) != 0 ? Content::noise : content;

        buffer.setSize (2, n, false, false, true);
        fillBlock (buffer, n, blockContent, r, phase, rate);

        if (! audioAutomationPaused && r.nextInt (3) == 0)
            automateFromAudioThread (r);

        const double seconds = (double) n / rate;
        const double limit = blockBudgetMultiple * juce::jmax (seconds, shortestBudgetSeconds) * options.slowdown;
        currentBlockSize = n;
        currentRate = rate;
        currentContent = (int) blockContent;
        blockLimit = (juce::int64) (limit * 1.0e9);
        const auto started = nanosNow();
        blockStart = started;

        playing->processBlock (buffer, midi);

        const auto took = nanosNow() - started;
        blockStart = 0;

        if (n > 0)
        {
            const double ratio = (double) took * 1.0e-9 / seconds;
            const auto what = [&] { return juce::String (n) + " samples at " + juce::String (rate, 0) + " Hz, maximum " + juce::String (maxBlock); };

            if (ratio > worstBlockRatio)
            {
                worstBlockRatio = ratio;
                worstBlock = what();
            }

            // Tiny blocks now and then carry a whole tail partition; from 256 samples on, the
            // ratio says more about keeping up with a device.
            if (n >= 256 && ratio > worstLargeBlockRatio)
            {
                worstLargeBlockRatio = ratio;
                worstLargeBlock = what();
            }
        }

        if (const auto problem = checkOutput (buffer, n); problem.isNotEmpty())
            fail ("block " + juce::String (blocks.load()) + " (" + juce::String (n) + " samples of "
                  + contentName (blockContent) + " at " + juce::String (rate, 0) + " Hz, maximum block "
                  + juce::String (maxBlock) + ") put out " + problem + "; settings: " + describeSettings());

        ++blocks;
        samplesPlayed += n;
        audioSeconds += seconds;
        (n == 0 ? emptyBlocks : blocksWithSamples) += 1;
        poisonedBlocks += blockContent == Content::poisoned ? 1 : 0;

        gate.leave();

        // Leave the other threads some room on a small machine.
        if (r.nextInt (4) == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}

//==================================================================================================
void Torture::automateFromMessageThread()
{
    // Faster than the request service looks: up to a dozen changes within a few milliseconds.
    for (int k = 1 + random.nextInt (12); --k >= 0;)
    {
        const int which = random.nextInt (3) == 0 ? spaceParameter : random.nextInt (numParameters);
        playingParams[(size_t) which]->setValueNotifyingHost (pickValue (random));
        ++messageChanges;
        messageSpaceChanges += which == spaceParameter ? 1 : 0;

        // Each space change here builds its engine before it returns; the stall limit is for one
        // such call, not for a burst of them.
        beat ("automating from the message thread");

        if (random.nextBool())
            tarnhollow::dispatchNextMessage();
    }
}

void Torture::reprepare()
{
    gate.pause();

    if (random.nextBool())
    {
        playing->releaseResources();
        ++releases;
    }

    rate = pickSampleRate (random);
    maxBlock = pickMaximumBlock (random);
    preparingRate = rate;
    preparingBlock = maxBlock;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    playing->prepareToPlay (rate, maxBlock);
    const auto took = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    ++prepares;

    if (took > slowestPrepare)
    {
        slowestPrepare = took;
        slowestPrepareWhat = juce::String (rate, 0) + " Hz, maximum block " + juce::String (maxBlock);
    }

    gate.resume();
}

void Torture::closeEditor()
{
    if (editor == nullptr)
        return;

    editor.reset();
    ++editorCycles;
}

void Torture::toggleEditor()
{
    if (editor != nullptr)
    {
        if (juce::Time::getMillisecondCounterHiRes() >= editorCloseAt)
            closeEditor();
        return;
    }

    editor.reset (playing->createEditorIfNeeded());

    if (editor == nullptr)
    {
        fail ("the plug-in offered no editor");
        return;
    }

    editor->setTopLeftPosition (40 + random.nextInt (200), 40 + random.nextInt (200));
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Mostly short visits; now and then long enough for several background loads to finish.
    editorCloseAt = juce::Time::getMillisecondCounterHiRes() + (random.nextInt (4) == 0 ? 400.0 + random.nextInt (1200) : random.nextInt (150));
}

bool Torture::waitForAudioBlocks (int count)
{
    const auto target = blocksWithSamples.load() + count;
    const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 5000.0 * options.slowdown;

    while (blocksWithSamples.load() < target)
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUp)
            return false;

        beat ("waiting for the audio thread");
        if (! tarnhollow::dispatchNextMessage())
            juce::Thread::sleep (1);
    }

    return true;
}

bool Torture::compareRestored (const std::vector<float>& saved, const std::vector<float>& restored, const char* where)
{
    for (int i = 0; i < numParameters; ++i)
    {
        const float a = saved[(size_t) i], b = restored[(size_t) i];

        // "space" is a choice: a host may set any value between two choices, and the plug-in keeps
        // the choice it falls on.
        const bool same = i == spaceParameter ? juce::roundToInt (a * (numSpaces - 1)) == juce::roundToInt (b * (numSpaces - 1))
                                              : std::abs (a - b) <= 1.0e-5f;
        if (! same)
        {
            fail (juce::String ("the state restored into ") + where + " shows " + parameterIds[i] + " = " + juce::String (b, 6)
                  + " where " + juce::String (a, 6) + " was saved");
            return false;
        }
    }

    return true;
}

void Torture::saveAndRestore()
{
    // Audio-thread automation in flight would change the values between the save and the look
    // after the restore; hold it (the audio keeps playing) until the host has delivered it all.
    audioAutomationPaused = true;

    if (! waitForAudioBlocks (3))
    {
        audioAutomationPaused = false;
        fail ("the audio thread played no block in 5 s");
        return;
    }

    // JUCE's VST3 hosting passes a change made on the audio thread to the plug-in's controller
    // again on a 60 Hz timer, even when a newer change from the message thread has reached the
    // plug-in since, which leaves the plug-in an older value than the host shows (and
    // getStateInformation runs that timer's queue too). Let the queue run dry, then tell the
    // plug-in every value the host shows, so that what is saved is what the host sees.
    beat ("settling the parameters before saving");
    const auto settleUntil = juce::Time::getMillisecondCounterHiRes() + 80.0;
    while (juce::Time::getMillisecondCounterHiRes() < settleUntil)
        if (! tarnhollow::dispatchNextMessage())
            juce::Thread::sleep (1);

    for (auto* p : playingParams)
        p->setValueNotifyingHost (p->getValue());

    if (! waitForAudioBlocks (3))
    {
        audioAutomationPaused = false;
        fail ("the audio thread played no block in 5 s");
        return;
    }

    beat ("saving the state");
    juce::MemoryBlock saved;
    playing->getStateInformation (saved);
    const auto savedValues = hostValues (playingParams);
    ++saves;

    // Move everything away first, so a restore that does nothing cannot pass.
    beat ("moving every parameter before restoring");
    for (auto* p : playingParams)
        p->setValueNotifyingHost (pickValue (random));

    // The host hands those changes to the plug-in with the next blocks; one still on its way
    // when the state is restored would land after it, as a host's automation does.
    if (! waitForAudioBlocks (3))
    {
        audioAutomationPaused = false;
        fail ("the audio thread played no block in 5 s");
        return;
    }

    beat ("restoring into the playing instance");
    playing->setStateInformation (saved.getData(), (int) saved.getSize());
    ++sameRestores;

    if (! compareRestored (savedValues, hostValues (playingParams), "the playing instance"))
    {
        audioAutomationPaused = false;
        return;
    }

    beat ("restoring into a fresh instance");
    auto fresh = createInstance (rate, maxBlock);
    if (fresh == nullptr)
    {
        audioAutomationPaused = false;
        return;
    }

    // Hosts differ: some restore before preparing, some after.
    const bool restoreFirst = random.nextBool();
    if (restoreFirst)
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());

    fresh->prepareToPlay (rate, maxBlock);

    if (! restoreFirst)
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());

    ++freshRestores;
    const auto freshParams = hostParameters (*fresh);
    const bool same = compareRestored (savedValues, hostValues (freshParams), "a fresh instance");
    audioAutomationPaused = false;

    if (! same)
        return;

    // Now and then the fresh instance takes over, as when a host reloads a project: the old one
    // goes with its editor, mid-stream.
    if (random.nextInt (3) == 0)
    {
        beat ("swapping in the fresh instance");
        closeEditor();
        gate.pause();
        std::swap (playing, fresh);
        playingParams = freshParams;
        gate.resume();
        ++takeOvers;
    }

    beat ("destroying an instance");
    fresh.reset();
}

//==================================================================================================
void Torture::watchdogLoop()
{
    while (! stopWatchdog)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const auto now = nanosNow();

        if (const auto started = blockStart.load(); started != 0 && now - started > blockLimit.load())
            trip ("a block of " + juce::String (currentBlockSize.load()) + " samples at " + juce::String (currentRate.load(), 0)
                  + " Hz (" + contentName ((Content) currentContent.load()) + ") has taken "
                  + juce::String ((double) (now - started) * 1.0e-9, 3) + " s, over 100 times its length");

        if (now - messageBeat.load() > (juce::int64) (messageStallSeconds * options.slowdown * 1.0e9))
            trip ("the message thread has stood still for " + juce::String ((double) (now - messageBeat.load()) * 1.0e-9, 3)
                  + " s while " + messageDoing.load() + " (last prepared for " + juce::String (preparingRate.load(), 0)
                  + " Hz, maximum block " + juce::String (preparingBlock.load()) + ")");
    }
}

void Torture::trip (const juce::String& what)
{
    std::fprintf (stderr, "\nWATCHDOG: %s\nseed %lld: replay with --seed %lld --seconds %g\n", what.toRawUTF8(),
                  (long long) options.seed, (long long) options.seed, options.seconds);
    std::fflush (stderr);

    // Where every thread stands, when a debugger is at hand.
    if (juce::File ("/usr/bin/gdb").existsAsFile())
    {
        const auto command = "/usr/bin/gdb -p " + juce::String (getpid()) + " -batch -ex 'thread apply all bt 25' 2>&1 | grep -E '^(Thread|#)' 1>&2";
        [[maybe_unused]] const auto ignored = std::system (command.toRawUTF8());
    }

    std::_Exit (70);
}

//==================================================================================================
void Torture::finalCheck()
{
    // Whatever happened, the reverb must still be a reverb: default settings, a burst of noise,
    // then silence, and the tail must ring on after the noise stops.
    closeEditor();
    gate.pause();
    stopAudio = true;
    gate.resume();

    for (int i = 0; i < numParameters; ++i)
        playingParams[(size_t) i]->setValueNotifyingHost (playingParams[(size_t) i]->getDefaultValue());

    // Played as an export: a change of space or length from the defaults is then built in the
    // block that brings it. In real time the service builds it in its own time, and the old
    // engine (a tiny space cut short, say) can fall silent before a sanitizer build's is ready.
    beat ("preparing for the last check");
    playing->setNonRealtime (true);
    playing->releaseResources();
    playing->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    juce::Random r (options.seed);
    double tail = 0.0;

    for (int b = 0; b < 200; ++b)
    {
        beat ("playing the last check");
        block.clear();

        if (b < 100)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    block.setSample (ch, i, 0.5f * r.nextFloat() - 0.25f);

        playing->processBlock (block, midi);

        if (const auto problem = checkOutput (block, 512); problem.isNotEmpty())
            fail ("with default settings the plug-in put out " + problem);

        if (b >= 105 && b < 120)
            tail += block.getRMSLevel (0, 0, 512);
    }

    if (! (tail > 1.0e-4))
        fail ("with default settings no reverb tail follows a burst of noise: the plug-in has gone silent");
}

int Torture::run()
{
    std::printf ("torture: seed %lld, %g s, editor %s, watchdog slowdown x%g\n", (long long) options.seed,
                 options.seconds, options.editor ? "on" : "off", options.slowdown);
    std::fflush (stdout);

    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, juce::File (options.plugin).getFullPathName());

    if (found.size() != 1)
    {
        std::fprintf (stderr, "torture: no single plug-in in %s\n", options.plugin.toRawUTF8());
        return 2;
    }

    description = *found[0];
    playing = createPreparedInstance (rate, maxBlock);
    if (playing == nullptr)
        return 2;
    playingParams = hostParameters (*playing);

    for (int i = 0; i < numParameters; ++i)
        if (playingParams[(size_t) i] == nullptr)
        {
            std::fprintf (stderr, "torture: the host does not see \"%s\"\n", parameterIds[i]);
            return 2;
        }

    beat ("starting");
    std::thread watchdog ([this] { watchdogLoop(); });
    std::thread audio ([this] { audioLoop(); });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto end = start + options.seconds * 1000.0;
    auto nextReport = start + 10000.0;

    while (! failed && juce::Time::getMillisecondCounterHiRes() < end)
    {
        beat ("turning the message loop");
        for (int k = 0; k < 4; ++k)
            if (! tarnhollow::dispatchNextMessage())
                break;

        const int action = random.nextInt (1000);

        if (action < 300)
        {
            beat ("automating from the message thread");
            automateFromMessageThread();
        }
        else if (action < 315)
        {
            beat ("re-preparing");
            reprepare();
        }
        else if (action < 335 && options.editor)
        {
            beat ("opening or closing the editor");
            toggleEditor();
        }
        else if (action < 342)
        {
            saveAndRestore();
        }
        else if (action < 350)
        {
            // Saved while it plays and automation runs, as a host's autosave does; only the
            // restores above compare, since the values move under this one.
            beat ("saving mid-stream");
            juce::MemoryBlock state;
            playing->getStateInformation (state);
            ++saves;
        }

        if (editor != nullptr && juce::Time::getMillisecondCounterHiRes() >= editorCloseAt)
        {
            beat ("closing the editor");
            closeEditor();
        }

        if (juce::Time::getMillisecondCounterHiRes() > nextReport)
        {
            std::printf ("  %.0f s: %lld blocks, %lld + %lld parameter changes, %lld re-prepares, %lld editor cycles, %lld restores\n",
                         (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, (long long) blocks.load(),
                         (long long) audioChanges.load(), (long long) messageChanges, (long long) prepares,
                         (long long) editorCycles, (long long) (sameRestores + freshRestores));
            std::fflush (stdout);
            nextReport += 10000.0;
        }

        juce::Thread::sleep (random.nextInt (3));
    }

    const double minutes = (juce::Time::getMillisecondCounterHiRes() - start) / 60000.0;

    if (! failed)
        finalCheck();

    stopAudio = true;
    gate.resume();
    audio.join();

    beat ("closing down");
    editor.reset();
    playing.reset();
    stopWatchdog = true;
    watchdog.join();

    auto perMinute = [minutes] (juce::int64 count) { return (double) count / minutes; };
    std::printf ("torture figures over %.2f min (per minute):\n", minutes);
    std::printf ("  blocks                  %lld (%.0f), of them empty %lld, with NaN/Inf %lld; %.1f s of audio\n",
                 (long long) blocks.load(), perMinute (blocks.load()), (long long) emptyBlocks.load(),
                 (long long) poisonedBlocks.load(), audioSeconds);
    std::printf ("  parameter changes       audio thread %lld (%.0f, space %lld), message thread %lld (%.0f, space %lld)\n",
                 (long long) audioChanges.load(), perMinute (audioChanges.load()), (long long) audioSpaceChanges.load(),
                 (long long) messageChanges, perMinute (messageChanges), (long long) messageSpaceChanges);
    std::printf ("  re-prepares             %lld (%.0f), %lld after releaseResources\n", (long long) prepares,
                 perMinute (prepares), (long long) releases);
    std::printf ("  editor cycles           %lld (%.0f)\n", (long long) editorCycles, perMinute (editorCycles));
    std::printf ("  saves                   %lld (%.0f); restores into the same instance %lld (%.0f), into a fresh one %lld (%.0f); take-overs %lld\n",
                 (long long) saves, perMinute (saves), (long long) sameRestores, perMinute (sameRestores),
                 (long long) freshRestores, perMinute (freshRestores), (long long) takeOvers);
    std::printf ("  slowest block           %.1f times its length (%s)\n", worstBlockRatio, worstBlock.toRawUTF8());
    std::printf ("  of 256 samples or more  %.1f times its length (%s)\n", worstLargeBlockRatio, worstLargeBlock.toRawUTF8());
    std::printf ("  slowest re-prepare      %.3f s (%s)\n", slowestPrepare, slowestPrepareWhat.toRawUTF8());

    if (failed)
    {
        std::fprintf (stderr, "\nFAILED: %s\nseed %lld: replay with --seed %lld --seconds %g\n", firstFailure.toRawUTF8(),
                      (long long) options.seed, (long long) options.seed, options.seconds);
        return 1;
    }

    std::printf ("torture: passed (seed %lld)\n", (long long) options.seed);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parseOptions (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--seconds N] [--seed S] [--no-editor] [--slowdown K] [--plugin PATH]\n", argv[0]);
        return 2;
    }

    XErrors::install();

    // Lets the watchdog's debugger attach to this process where ptrace is restricted to parents.
    prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        Torture torture (options);
        result = torture.run();
    }

    if (XErrors::count > 0)
        std::printf ("%d X errors ignored (a bare X server refuses some window-manager requests)\n", XErrors::count.load());

    return result;
}
