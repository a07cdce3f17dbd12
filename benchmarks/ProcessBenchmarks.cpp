// CPU per second of audio of the whole processBlock, the worst callbacks against their real-time
// budget, the cost of building an engine, and zita-convolver on the same responses as yardstick.
//
//   tarnhollow_benchmarks                      the full table (several minutes)
//   tarnhollow_benchmarks --smoke              a short pass that only proves it all still runs
//   tarnhollow_benchmarks --instructions S R B H   one configuration for callgrind (see README)
//   tarnhollow_benchmarks --transitions [--smoke]  worst callbacks after space changes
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
#endif

namespace
{
constexpr int shortest = 27, middle = 21, longest = 2;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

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
    const double cpuStart = processCpuSeconds();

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
    f.cpuPerAudioSecond = (processCpuSeconds() - cpuStart) / ((double) samples / rate);
    timer.report (f);
    state.counters["cpu_per_audio_s"] = f.cpuPerAudioSecond;
    state.counters["worst_callback"] = f.worstShare;
    state.counters["p99.9_callback"] = f.p999Share;
}

void processBenchmark (benchmark::State& state, std::string key, int space, double rate, int block, bool lofi, int headSize)
{
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    TarnhollowProcessorProbe probe { *p };
    probe.setHeadSize (headSize);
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

void loadBenchmark (benchmark::State& state, int space)
{
    TarnhollowAudioProcessor p;
    prepare (p, 48000.0, 512);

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
                    benchmark::RegisterBenchmark (key.c_str(), processBenchmark, key, space, rate, block, lofi, 0)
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

    if (! smoke)
        for (int block : { 64, 512 })
            for (int head : { -1, 512, 1024, 2048, 4096, 8192, 16384 })
                if (head < 0 || head >= block)
                {
                    const auto key = name ("head", longest, 48000.0, block, "/" + std::to_string (head));
                    benchmark::RegisterBenchmark (key.c_str(), processBenchmark, key, longest, 48000.0, block, true, head)
                        ->MeasureProcessCPUTime()->UseRealTime()->Unit (benchmark::kMicrosecond);
                }

    for (int space : spaces)
        benchmark::RegisterBenchmark (("load/" + TarnhollowAudioProcessor::spaceNames[space].replace (" ", "_").toStdString()).c_str(),
                                      loadBenchmark, space)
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

/** One configuration, with only the processing itself counted by callgrind. */
int countInstructions (int space, double rate, int block, int headSize, bool zitaInstead)
{
    const double seconds = 2.0;
    const int blocks = (int) (seconds * rate / block);
    auto input = testInput (1 << 16);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    if (zitaInstead)
    {
        ZitaYardstick zita (shapedResponse (space), block);
        CALLGRIND_START_INSTRUMENTATION;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, (b * block) % ((1 << 16) - block), block);
            zita.process (buffer.getArrayOfWritePointers(), block);
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        return 0;
    }

    auto p = std::make_unique<TarnhollowAudioProcessor>();
    TarnhollowProcessorProbe probe { *p };
    probe.setHeadSize (headSize);
    setRaw (*p, "space", (float) space);
    setRaw (*p, "lofi", 60.0f);
    setRaw (*p, "flutter", 40.0f);
    prepare (*p, rate, block);
    waitFor ([&] { processSilence (*p, block); return probe.current()->getCurrentIRSize() > 1; }, 600000);
    processSilence (*p, block, (int) (0.1 * rate) / block + 1);

    CALLGRIND_START_INSTRUMENTATION;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, (b * block) % ((1 << 16) - block), block);
        p->processBlock (buffer, midi);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf ("counted %d blocks = %.1f s of audio\n", blocks, blocks * (double) block / rate);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<char*> args (argv, argv + argc);

    if (argc >= 6 && std::string (argv[1]) == "--instructions")
        return countInstructions (std::atoi (argv[2]), std::atof (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]),
                                 argc >= 7 && std::string (argv[6]) == "zita");

    const auto smoke = std::find_if (args.begin(), args.end(), [] (char* a) { return std::string (a) == "--smoke"; });
    const bool isSmoke = smoke != args.end();
    if (isSmoke)
        args.erase (smoke);

    if (std::find_if (args.begin(), args.end(), [] (char* a) { return std::string (a) == "--transitions"; }) != args.end())
        return runTransitionFigures (isSmoke);

    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());
    registerAll (isSmoke);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
