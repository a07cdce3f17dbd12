// The worst wall-clock callback in the second after each kind of space change, against the worst
// callback of steady playing, and the time from automating Space or Length to the crossfade to the
// new engine, with the audio thread paced in real time as a host paces it.
//
//   tarnhollow_benchmarks --transitions           longest space, blocks 64 and 512 (about a minute)
//   tarnhollow_benchmarks --transitions --smoke   one change of each kind on a short space
#include "TransitionFigures.h"

#include "TestHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** Plays blocks on its own thread at the pace of real time and keeps every callback's duration. */
class PacedAudioThread
{
public:
    PacedAudioThread (TarnhollowAudioProcessor& processor, double rate, int blockSize, int totalBlocks)
        : p (processor), block (blockSize), period (std::chrono::duration<double> (blockSize / rate)),
          durations ((size_t) totalBlocks, 0.0), thread ([this] { run(); })
    {
    }

    ~PacedAudioThread()
    {
        stop = true;
        thread.join();
    }

    /** Applies a parameter value inside the next callback, as a host's automation does. */
    void automate (const char* id, float rawValue)
    {
        auto* param = p.parameters.getParameter (id);
        pendingValue = param->convertTo0to1 (rawValue);
        pendingParam = param;
    }

    int blocksPlayed() const { return played.load(); }

    /** Seconds from the last automation to the first callback that crossfaded to its engine;
        negative while none has. */
    double lastLatency() const { return latency.load(); }

    double worstBetween (int firstBlock, int endBlock) const
    {
        double worst = 0.0;
        const int end = std::min ({ endBlock, played.load(), (int) durations.size() });
        for (int b = std::max (0, firstBlock); b < end; ++b)
            worst = std::max (worst, durations[(size_t) b]);
        return worst;
    }

    double budget() const { return period.count(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (11);
        auto next = Clock::now();

        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));

            const auto start = Clock::now();

            if (auto* param = pendingParam.exchange (nullptr))
            {
                // As a host does: the value, then its listeners (the raw values the chain reads).
                param->setValueNotifyingHost (pendingValue.load());
                automatedAt = start;
                latency = -1.0;
                watching = true;
            }

            p.processBlock (buffer, midi);

            if (watching && p.engineHandOver().snapshot().crossfading)
            {
                latency = std::chrono::duration<double> (Clock::now() - automatedAt).count();
                watching = false;
            }
            const auto index = (size_t) played.load();
            if (index < durations.size())
                durations[index] = std::chrono::duration<double> (Clock::now() - start).count();
            ++played;

            next += std::chrono::duration_cast<Clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    TarnhollowAudioProcessor& p;
    const int block;
    const std::chrono::duration<double> period;
    std::vector<double> durations;
    std::atomic<bool> stop { false };
    std::atomic<int> played { 0 };
    std::atomic<juce::AudioProcessorParameter*> pendingParam { nullptr };
    std::atomic<float> pendingValue { 0.0f };
    Clock::time_point automatedAt; // the audio thread's own
    bool watching = false;         // the audio thread's own
    std::atomic<double> latency { -1.0 };
    std::thread thread;
};

struct Kind
{
    const char* name;
    // Makes one change of this kind; `index` counts the changes of the kind.
    std::function<void (TarnhollowAudioProcessor&, PacedAudioThread&, int index)> change;
};

void waitForBlocks (const PacedAudioThread& audio, int target)
{
    while (audio.blocksPlayed() < target)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

void measure (int space, int otherSpace, double rate, int block, int changesPerKind)
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    setRaw (*p, "space", (float) space);
    setRaw (*p, "lofi", 60.0f);
    setRaw (*p, "flutter", 40.0f);
    prepare (*p, rate, block);
    settleEngine (*p, block);

    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        TarnhollowAudioProcessor source;
        setRaw (source, "space", (float) (i == 0 ? otherSpace : space));
        setRaw (source, "lofi", 60.0f);
        setRaw (source, "flutter", 40.0f);
        source.getStateInformation (states[i]);
    }

    const std::vector<Kind> kinds {
        { "automated from the audio thread",
          [=] (auto&, auto& audio, int i) { audio.automate ("space", (float) (i % 2 == 0 ? otherSpace : space)); } },
        { "immediate, on the message thread",
          [=] (auto& q, auto&, int i) { setRaw (q, "space", (float) (i % 2 == 0 ? otherSpace : space)); } },
        { "length moved", [] (auto&, auto& audio, int i) { audio.automate ("length", i % 2 == 0 ? 60.0f : 100.0f); } },
        { "state restored on a loading thread",
          [&] (auto& q, auto&, int i)
          {
              const auto& state = states[i % 2];
              std::thread ([&] { q.setStateInformation (state.getData(), (int) state.getSize()); }).join();
          } },
        { "crossfade interrupted by a pick-up",
          [=] (auto& q, auto& audio, int i)
          {
              audio.automate ("space", (float) (i % 2 == 0 ? otherSpace : space));
              waitForLoad (q);
              // The next engine arrives while the first one still fades in.
              const int from = audio.blocksPlayed();
              while (audio.blocksPlayed() == from)
                  std::this_thread::sleep_for (std::chrono::microseconds (200));
              audio.automate ("space", (float) (i % 2 == 0 ? space : otherSpace));
          } },
    };

    const int blocksPerSecond = (int) (rate / block);
    const int totalBlocks = blocksPerSecond * (2 + (int) kinds.size() * changesPerKind * 2) + blocksPerSecond;
    PacedAudioThread audio (*p, rate, block, totalBlocks);

    // Steady state first: a second of playing with nothing changing.
    waitForBlocks (audio, blocksPerSecond * 2);
    const double steady = audio.worstBetween (blocksPerSecond, blocksPerSecond * 2);
    std::printf ("%-36s block %4d: worst %7.3f ms = %5.0f %% of the period\n", "steady", block, 1000.0 * steady,
                 100.0 * steady / audio.budget());

    for (const auto& kind : kinds)
    {
        double worst = 0.0;

        for (int c = 0; c < changesPerKind; ++c)
        {
            const int at = audio.blocksPlayed();
            kind.change (*p, audio, c);
            waitForBlocks (audio, at + blocksPerSecond);
            worst = std::max (worst, audio.worstBetween (at, at + blocksPerSecond));
            // Let the last change settle before the next.
            waitForLoad (*p);
            waitForBlocks (audio, audio.blocksPlayed() + blocksPerSecond / 2);
        }

        std::printf ("%-36s block %4d: worst %7.3f ms = %5.0f %% of the period (%.1fx steady)\n", kind.name, block,
                     1000.0 * worst, 100.0 * worst / audio.budget(), worst / steady);
    }
}

/** From the callback that automates Space (or Length) to the first callback that crossfades to
    the new engine, in real time with the audio thread paced as a host paces it. */
void measureLatency (int space, int otherSpace, double rate, int block, int changes)
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    setRaw (*p, "space", (float) space);
    prepare (*p, rate, block);
    settleEngine (*p, block);

    const int blocksPerSecond = (int) (rate / block);
    PacedAudioThread audio (*p, rate, block, blocksPerSecond * (2 + 2 * changes));
    waitForBlocks (audio, blocksPerSecond / 2);

    for (const auto* id : { "space", "length" })
    {
        std::vector<double> latencies;

        for (int c = 0; c < changes; ++c)
        {
            if (std::string (id) == "space")
                audio.automate ("space", (float) (c % 2 == 0 ? otherSpace : space));
            else
                audio.automate ("length", c % 2 == 0 ? 60.0f : 100.0f);

            const auto deadline = Clock::now() + std::chrono::seconds (5);
            while (audio.lastLatency() < 0.0 && Clock::now() < deadline)
                std::this_thread::sleep_for (std::chrono::microseconds (500));

            latencies.push_back (audio.lastLatency());
            waitForLoad (*p);
            // Clear of the crossfade, and at a moment unrelated to the service's timing.
            std::this_thread::sleep_for (std::chrono::milliseconds (60 + 7 * c));
        }

        std::sort (latencies.begin(), latencies.end());
        double sum = 0.0;
        for (auto l : latencies)
            sum += l;

        std::printf ("%-8s changed, block %4d: request to crossfade mean %6.1f ms, median %6.1f ms, worst %6.1f ms (%d changes)\n",
                     id, block, 1000.0 * sum / (double) latencies.size(), 1000.0 * latencies[latencies.size() / 2],
                     1000.0 * latencies.back(), (int) latencies.size());
    }
}
} // namespace

int runTransitionFigures (bool smoke)
{
    constexpr int shortest = 27, middle = 21, longest = 2;

    if (smoke)
    {
        measure (shortest, middle, 48000.0, 512, 1);
        measureLatency (shortest, middle, 48000.0, 512, 2);
        return 0;
    }

    std::printf ("Longest space (%s) at 48 kHz, lo-fi on; each change against the space named %s\n",
                 TarnhollowAudioProcessor::spaceNames[longest].toRawUTF8(),
                 TarnhollowAudioProcessor::spaceNames[middle].toRawUTF8());

    for (int block : { 64, 512 })
        measure (longest, middle, 48000.0, block, 4);

    std::printf ("\n");
    return runLatencyFigures();
}

int runLatencyFigures()
{
    constexpr int middle = 21, longest = 2;
    std::printf ("The time from automation to hearing it begin, switching between the longest space (%s) and %s\n",
                 TarnhollowAudioProcessor::spaceNames[longest].toRawUTF8(), TarnhollowAudioProcessor::spaceNames[middle].toRawUTF8());
    for (int block : { 64, 512 })
        measureLatency (longest, middle, 48000.0, block, 20);

    return 0;
}
