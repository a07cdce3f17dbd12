// CPU per second of audio of the whole processBlock, the worst callbacks against their real-time
// budget, the cost of building an engine, and zita-convolver on the same responses as yardstick.
//
//   tarnhollow_benchmarks                      the full table (several minutes)
//   tarnhollow_benchmarks --smoke              a short pass that only proves it all still runs
//   tarnhollow_benchmarks --instructions S R B [zita|clean]  one configuration for callgrind
//                                              (lo-fi on; clean: lo-fi off; zita: zita alone)
//   tarnhollow_benchmarks --callbacks S R B            each callback's instructions, for callgrind
//   tarnhollow_benchmarks --paced S B SECONDS          wall-clock callbacks paced in real time
//   tarnhollow_benchmarks --unpaced S B SECONDS        the same callbacks back to back, dearest five
//   tarnhollow_benchmarks --transitions [--smoke]      worst callbacks after space changes
//   tarnhollow_benchmarks --latency                    automation to crossfade, in real time
// (S is the space's index, R the rate, B the block; benchmarks/plugin-callgrind.sh runs the
// callgrind ones as tables.)
#include "CpuClock.h"
#include "ProcessorProbe.h"
#include "TestHelpers.h"
#include "TransitionFigures.h"
#include "Yardstick.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
#else
 #define CALLGRIND_START_INSTRUMENTATION
 #define CALLGRIND_STOP_INSTRUMENTATION
 #define CALLGRIND_ZERO_STATS
 #define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <pthread.h>
#include <sys/mman.h>
#include <thread>

namespace
{
constexpr int shortest = 27, middle = 21, longest = 2;

struct Figures
{
    double cpuPerAudioSecond = 0.0;
    double worstShare = 0.0;
    double p999Share = 0.0;
};

std::map<std::string, Figures> results;

juce::AudioBuffer<float> testInput (int frames)
{
    juce::Random random (7);
    juce::AudioBuffer<float> b (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
    return b;
}

/** Times each callback of a loop and turns the durations into shares of the block's budget. */
struct CallbackTimer
{
    explicit CallbackTimer (double budgetSeconds) : budget (budgetSeconds) { durations.reserve (1 << 20); }

    template <typename Fn>
    void time (Fn&& fn)
    {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (durations.size() < durations.capacity())
            durations.push_back (seconds);
    }

    void report (Figures& f)
    {
        if (durations.empty())
            return;
        std::sort (durations.begin(), durations.end());
        f.worstShare = durations.back() / budget;
        f.p999Share = durations[(size_t) ((double) (durations.size() - 1) * 0.999)] / budget;
    }

    double budget;
    std::vector<double> durations;
};

/** Feeds blocks of the test input to processBlockOf, timing every callback, and records the
    figures under the benchmark's key. */
template <typename ProcessFn>
void runTimedLoop (benchmark::State& state, const std::string& key, double rate, int block, ProcessFn&& processBlockOf)
{
    auto input = testInput (1 << 16);
    juce::AudioBuffer<float> buffer (2, block);
    CallbackTimer timer (block / rate);
    int offset = 0;
    juce::int64 samples = 0;
    const double cpuStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, offset, block);
        offset = (offset + block) % ((1 << 16) - block);
        timer.time ([&] { processBlockOf (buffer); });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += block;
    }

    auto& f = results[key];
    f.cpuPerAudioSecond = (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / ((double) samples / rate);
    timer.report (f);
    state.counters["cpu_per_audio_s"] = f.cpuPerAudioSecond;
    state.counters["worst_callback"] = f.worstShare;
    state.counters["p99.9_callback"] = f.p999Share;
}

/** A processor playing `space` with the lo-fi stage on (or off), prepared and settled; empty when
    its engine did not load. */
std::unique_ptr<TarnhollowAudioProcessor> makeProcessor (int space, double rate, int block, bool lofi)
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    setRaw (*p, "space", (float) space);
    if (lofi)
    {
        setRaw (*p, "lofi", 60.0f);
        setRaw (*p, "flutter", 40.0f);
        setRaw (*p, "preamp", 6.0f);
        setRaw (*p, "noise", 10.0f);
    }
    prepare (*p, rate, block);
    if (! settleEngine (*p, block))
        return {};
    return p;
}

void processBenchmark (benchmark::State& state, std::string key, int space, double rate, int block, bool lofi)
{
    auto p = makeProcessor (space, rate, block, lofi);
    if (p == nullptr)
    {
        state.SkipWithError ("engine did not load");
        return;
    }

    juce::MidiBuffer midi;
    runTimedLoop (state, key, rate, block, [&] (juce::AudioBuffer<float>& buffer) { p->processBlock (buffer, midi); });
}

void zitaBenchmark (benchmark::State& state, std::string key, int space, double rate, int block)
{
    // One convolver per configuration for the whole run: zita-convolver's worker threads crash
    // when convolvers are set up and torn down in quick succession, as the benchmark's repeated
    // runs would do. They live until the program ends.
    static std::map<std::string, ZitaYardstick*> convolvers;
    auto*& cached = convolvers[key];
    if (cached == nullptr)
        cached = new ZitaYardstick (shapedResponse (space), block);
    auto& zita = *cached;
    runTimedLoop (state, key, rate, block,
                  [&] (juce::AudioBuffer<float>& buffer) { zita.process (buffer.getArrayOfWritePointers(), block); });
}

void loadBenchmark (benchmark::State& state, int space, int block)
{
    TarnhollowAudioProcessor p;
    prepare (p, 48000.0, block);

    for (auto _ : state)
        benchmark::DoNotOptimize (p.loadIRSync (space));
}

std::string name (const char* kind, int space, double rate, int block, const std::string& extra = {})
{
    return std::string (kind) + "/" + TarnhollowAudioProcessor::spaceNames[space].replace (" ", "_").toStdString()
           + "/" + std::to_string ((int) rate) + "/" + std::to_string (block) + extra;
}

void registerAll (bool smoke)
{
    const std::vector<int> spaces = smoke ? std::vector<int> { shortest } : std::vector<int> { shortest, middle, longest };
    const std::vector<double> rates = smoke ? std::vector<double> { 48000.0 } : std::vector<double> { 44100.0, 48000.0 };
    const std::vector<int> blocks = smoke ? std::vector<int> { 512 } : std::vector<int> { 32, 64, 128, 256, 512, 1024 };

    for (int space : spaces)
        for (double rate : rates)
            for (int block : blocks)
            {
                for (bool lofi : { true, false })
                {
                    if (! lofi && rate != 48000.0)
                        continue;
                {
                    const auto key = name ("process", space, rate, block, lofi ? "/lofi" : "/clean");
                    benchmark::RegisterBenchmark (key.c_str(), processBenchmark, key, space, rate, block, lofi)
                        ->MeasureProcessCPUTime()->UseRealTime()->Unit (benchmark::kMicrosecond);
                }
                }

                // zita-convolver's smallest partition is 64 samples; at smaller blocks it stalls.
                // The smoke pass leaves the yardstick out: it only proves our own code still runs.
                if (block >= 64 && ! smoke)
                {
                    const auto zitaKey = name ("zita", space, rate, block);
                    benchmark::RegisterBenchmark (zitaKey.c_str(), zitaBenchmark, zitaKey, space, rate, block)
                        ->MeasureProcessCPUTime()->UseRealTime()->Unit (benchmark::kMicrosecond);
                }
            }

    // Decoding, shaping and the engine's build, as the request service does it for a change of
    // space, with the engine partitioned for the host's block.
    for (int space : spaces)
        for (int block : { 64, 512 })
            benchmark::RegisterBenchmark ((name ("load", space, 48000.0, block)).c_str(), loadBenchmark, space, block)
                ->Unit (benchmark::kMillisecond);
}

void printRatios()
{
    std::printf ("\n%-52s %10s %10s %8s %12s\n", "processBlock vs zita-convolver", "plug-in", "zita", "ratio", "worst cb");
    for (const auto& [key, figures] : results)
    {
        if (key.rfind ("process/", 0) != 0)
            continue;
        auto zitaKey = "zita/" + key.substr (8);
        zitaKey = zitaKey.substr (0, zitaKey.rfind ('/'));
        const auto zita = results.find (zitaKey);
        if (zita == results.end())
            continue;
        std::printf ("%-52s %10.4f %10.4f %8.2f %11.0f%%\n", key.c_str(), figures.cpuPerAudioSecond,
                     zita->second.cpuPerAudioSecond, figures.cpuPerAudioSecond / zita->second.cpuPerAudioSecond,
                     100.0 * figures.worstShare);
    }
}

/** Copies block number b of the test input into the buffer. */
void feed (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& input, int b, int block)
{
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, input, ch, (b * block) % (input.getNumSamples() - block), block);
}

/** Blocks of the test input through processOne (a processor's or zita's), as a host feeds them. */
template <typename ProcessOne>
void play (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& buffer, int blocks, ProcessOne&& processOne)
{
    for (int b = 0; b < blocks; ++b)
    {
        feed (buffer, input, b, buffer.getNumSamples());
        processOne (buffer);
    }
}

/** One configuration, with only the processing itself counted by callgrind: three periods of the
    engines' largest partitions (393216 samples) after a second of playing, the whole
    processBlock, lo-fi on or off (or zita-convolver alone on the same response). */
int countInstructions (int space, double rate, int block, bool zitaInstead, bool lofi)
{
    const int blocks = 393216 / block;
    auto input = testInput (1 << 16);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::unique_ptr<ZitaYardstick> zita;
    std::unique_ptr<TarnhollowAudioProcessor> p;

    if (zitaInstead)
        zita = std::make_unique<ZitaYardstick> (shapedResponse (space), block);
    else if ((p = makeProcessor (space, rate, block, lofi)) == nullptr)
        return 1;

    auto processOne = [&] (juce::AudioBuffer<float>& b)
    {
        if (zita != nullptr)
            zita->process (b.getArrayOfWritePointers(), block);
        else
            p->processBlock (b, midi);
    };

    play (input, buffer, (int) rate / block, processOne);
    CALLGRIND_START_INSTRUMENTATION;
    play (input, buffer, blocks, processOne);
    CALLGRIND_DUMP_STATS_AT ("measured");
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf ("counted %d blocks = %.3f s of audio\n", blocks, blocks * (double) block / rate);
    return 0;
}

/** Each callback's instructions on their own, one callgrind dump per callback, over 65536
    samples (a whole period of the largest partitions) after a second of playing. */
int countCallbacks (int space, double rate, int block)
{
    auto input = testInput (1 << 16);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    auto p = makeProcessor (space, rate, block, true);
    if (p == nullptr)
        return 1;

    play (input, buffer, (int) rate / block, [&] (juce::AudioBuffer<float>& b) { p->processBlock (b, midi); });

    CALLGRIND_START_INSTRUMENTATION;
    for (int b = 0; b < 65536 / block; ++b)
    {
        feed (buffer, input, b, block);
        CALLGRIND_ZERO_STATS;
        p->processBlock (buffer, midi);
        CALLGRIND_DUMP_STATS_AT ("callback");
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
}

/** As a host's audio thread: one callback per block period, on a thread of its own at real-time
    priority where the system allows it, for `seconds`; prints the callbacks' wall-clock and CPU
    time as shares of the period. */
int pacedRun (int space, int block, double seconds)
{
    const double rate = 48000.0;
    auto p = makeProcessor (space, rate, block, true);
    if (p == nullptr)
        return 1;

    // As real-time hosts (JACK, Ardour) do: memory locked in, so no callback waits on the pager.
    const bool locked = mlockall (MCL_CURRENT | MCL_FUTURE) == 0;

    const auto period = std::chrono::duration<double> (block / rate);
    const int blocks = (int) (seconds * rate / block);
    std::vector<double> wall, cpu;
    wall.reserve ((size_t) blocks);
    cpu.reserve ((size_t) blocks);
    bool realtime = false;

    std::thread audio ([&]
    {
        sched_param param {};
        param.sched_priority = 70;
        realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;

        auto input = testInput (1 << 16);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            feed (buffer, input, b, block);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = cpuSeconds();
            p->processBlock (buffer, midi);
            cpu.push_back (cpuSeconds() - cpuStart);
            wall.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_until (next);
        }
    });
    audio.join();

    auto share = [&] (std::vector<double> v, double q)
    {
        std::sort (v.begin(), v.end());
        return 100.0 * v[(size_t) ((double) (v.size() - 1) * q)] / period.count();
    };
    auto mean = [&] (const std::vector<double>& v)
    {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        return 100.0 * sum / (double) v.size() / period.count();
    };

    std::printf ("space %s, block %d, %.0f s paced at 48 kHz (%s scheduling, memory %s), lo-fi on\n",
                 TarnhollowAudioProcessor::spaceNames[space].toRawUTF8(), block, seconds,
                 realtime ? "SCHED_FIFO" : "ordinary", locked ? "locked" : "not locked");
    std::printf ("%-10s %8s %8s %8s %8s   (%% of the %.3f ms period)\n", "", "mean", "p99", "p99.9", "worst",
                 1000.0 * period.count());
    std::printf ("%-10s %7.1f%% %7.1f%% %7.1f%% %7.1f%%\n", "wall", mean (wall), share (wall, 0.99),
                 share (wall, 0.999), share (wall, 1.0));
    std::printf ("%-10s %7.1f%% %7.1f%% %7.1f%% %7.1f%%\n", "cpu", mean (cpu), share (cpu, 0.99),
                 share (cpu, 0.999), share (cpu, 1.0));
    const auto worst = std::max_element (wall.begin(), wall.end()) - wall.begin();
    std::printf ("worst wall-clock callback: number %d of %d (%.3f s in)\n", (int) worst, blocks,
                 (double) worst * block / rate);
    return 0;
}
/** Diagnostic: the same callbacks as --paced, back to back, and the five dearest in CPU time. */
int dearestCallbacks (int space, int block, double seconds)
{
    auto p = makeProcessor (space, 48000.0, block, true);
    if (p == nullptr)
        return 1;

    const int blocks = (int) (seconds * 48000.0 / block);
    auto input = testInput (1 << 16);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<std::pair<double, int>> costs;
    for (int b = 0; b < blocks; ++b)
    {
        feed (buffer, input, b, block);
        const double c0 = cpuSeconds();
        p->processBlock (buffer, midi);
        costs.push_back ({ cpuSeconds() - c0, b });
    }

    std::sort (costs.rbegin(), costs.rend());
    for (size_t k = 0; k < std::min<size_t> (5, costs.size()); ++k)
        std::printf ("callback %d: %.3f ms\n", costs[k].second, 1000.0 * costs[k].first);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<char*> args (argv, argv + argc);

    if (argc >= 5 && std::string (argv[1]) == "--instructions")
        return countInstructions (std::atoi (argv[2]), std::atof (argv[3]), std::atoi (argv[4]),
                                  argc >= 6 && std::string (argv[5]) == "zita",
                                  ! (argc >= 6 && std::string (argv[5]) == "clean"));

    if (argc >= 5 && std::string (argv[1]) == "--callbacks")
        return countCallbacks (std::atoi (argv[2]), std::atof (argv[3]), std::atoi (argv[4]));

    if (argc >= 5 && std::string (argv[1]) == "--unpaced")
        return dearestCallbacks (std::atoi (argv[2]), std::atoi (argv[3]), std::atof (argv[4]));

    if (argc >= 5 && std::string (argv[1]) == "--paced")
        return pacedRun (std::atoi (argv[2]), std::atoi (argv[3]), std::atof (argv[4]));

    const auto smoke = std::find_if (args.begin(), args.end(), [] (char* a) { return std::string (a) == "--smoke"; });
    const bool isSmoke = smoke != args.end();
    if (isSmoke)
        args.erase (smoke);

    if (std::find_if (args.begin(), args.end(), [] (char* a) { return std::string (a) == "--transitions"; }) != args.end())
        return runTransitionFigures (isSmoke);

    if (std::find_if (args.begin(), args.end(), [] (char* a) { return std::string (a) == "--latency"; }) != args.end())
        return runLatencyFigures();

    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    registerAll (isSmoke);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
