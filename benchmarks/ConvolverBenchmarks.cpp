// The convolution engine against zita-convolver 4 on the same normalised responses, in the same
// run. Google Benchmark gives CPU time; the modes below are for callgrind (instructions) and for
// per-callback profiles. benchmarks/CONVOLVER.md has the figures and the commands.
//
//   tarnhollow_convolver_benchmarks [google benchmark flags]
//   valgrind --tool=callgrind --instr-atstart=no ... --instructions ours|zita SPACE BLOCK
//   valgrind --tool=callgrind --instr-atstart=no ... --callbacks ours|zita SPACE BLOCK
//   tarnhollow_convolver_benchmarks --callback-times ours|zita SPACE BLOCK SECONDS
//   tarnhollow_convolver_benchmarks --build-time SPACE BLOCK
//   tarnhollow_convolver_benchmarks --partitioning SPACE BLOCK
//   valgrind --tool=callgrind --instr-atstart=no ... --cost-model

#include "CpuClock.h"
#include "FftPlans.h"
#include "Kernels.h"
#include "PartitionedConvolver.h"
#include "WavFile.h"
#include "ZitaThreads.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarnhollow;

namespace
{
constexpr double sampleRate = 48000.0;

using Channels = std::vector<std::vector<float>>;

const Channels& response (const std::string& space)
{
    static std::vector<std::pair<std::string, Channels>> cache;
    for (const auto& [name, channels] : cache)
        if (name == space)
            return channels;

    cache.emplace_back (space, testing::engineResponse (space));
    return cache.back().second;
}

/** One stereo engine behind one interface, so both are driven by the same loop. */
struct Engine
{
    virtual ~Engine() = default;
    virtual void process (float* const* channels, int numSamples) = 0;
};

struct Ours final : Engine
{
    convolution::PartitionedConvolver engine;

    Ours (const Channels& taps, int block)
    {
        std::vector<const float*> pointers;
        for (const auto& c : taps)
            pointers.push_back (c.data());

        engine.prepare (block, 2);
        if (!engine.load (pointers.data(), (int)pointers.size(), (int)taps.front().size()))
            throw std::runtime_error ("the engine refused the response");
    }

    void process (float* const* channels, int numSamples) override
    {
        engine.process (channels, channels, 2, numSamples);
    }
};

// Driven as benchmarks/ZitaYardstick.cpp drives it for the plug-in's yardstick: partitions from
// the block up to the response's length (at most zita's largest), its own threads, synchronous.
struct Zita final : Engine
{
    Convproc conv;
    zitaThreads::LevelThreads levelThreads;

    Zita (const Channels& taps, int block)
    {
        const int length = (int)taps.front().size();
        const auto partition = (uint32_t)std::max ((int)Convproc::MINPART, block);
        int largestPower = 1;
        while (largestPower < length)
            largestPower *= 2;
        const auto largest = (uint32_t)std::clamp (largestPower, (int)partition, (int)Convproc::MAXPART);

        if (conv.configure (2, 2, (uint32_t)length, (uint32_t)block, partition, largest, 0.5f) != 0)
            throw std::runtime_error ("zita-convolver refused the configuration");

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& source = taps[(size_t)std::min (ch, (int)taps.size() - 1)];
            conv.impdata_create ((uint32_t)ch, (uint32_t)ch, 1, const_cast<float*> (source.data()), 0, length);
        }

        levelThreads.start (conv);
    }

    ~Zita() override
    {
        levelThreads.stop (conv);
    }

    void process (float* const* channels, int numSamples) override
    {
        // Vector copies rather than memcpy, whose string instructions callgrind counts byte by byte.
        for (uint32_t ch = 0; ch < 2; ++ch)
            convolution::kernels::copy (conv.inpdata (ch), channels[ch], numSamples);

        conv.process (true);

        for (uint32_t ch = 0; ch < 2; ++ch)
            convolution::kernels::copy (channels[ch], conv.outdata (ch), numSamples);
    }
};

std::unique_ptr<Engine> makeEngine (const std::string& which, const std::string& space, int block)
{
    if (which == "ours")
        return std::make_unique<Ours> (response (space), block);
    if (which == "zita")
        return std::make_unique<Zita> (response (space), block);
    throw std::invalid_argument ("engine is ours or zita");
}

/** Stereo noise, one block at a time, the same for every engine. The noise is made before
    anything is counted and copied in with plain vector loads and stores, so the counts hold the
    engines' work and next to nothing else. */
struct Feed
{
    static constexpr int length = 1 << 16;
    std::vector<float> noise[2], block[2];
    float* channels[2];
    int position = 0;

    explicit Feed (int blockSize)
    {
        std::mt19937 random (7u);
        std::uniform_real_distribution<float> value (-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
        {
            noise[c].resize ((size_t)(length + blockSize));
            for (auto& x : noise[c])
                x = value (random);
            block[c].resize ((size_t)blockSize);
            channels[c] = block[c].data();
        }
    }

    float* const* next()
    {
        const int n = (int)block[0].size();
        for (int c = 0; c < 2; ++c)
            convolution::kernels::copy (channels[c], noise[c].data() + position, n);
        position = (position + n) % length;
        return channels;
    }
};

const std::vector<std::string> spaces{"Abandoned_Shipyard", "Shoe_Box_Practice_Amp", "Tin_Can_Telephone"};
const std::vector<int> blocks{64, 128, 256, 512, 1024};

// Three periods of the largest partitions (2 x 65536) either engine uses: every level's work is
// in the count a whole number of times, give or take a period of the smaller ones.
constexpr int measuredSamples = 3 * 131072;

void registerBenchmarks()
{
    for (const auto& space : spaces)
    {
        for (const char* which : {"ours", "zita"})
        {
            for (int block : blocks)
            {
                const auto name = std::string (which) + "/" + space + "/" + std::to_string (block);
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& state)
                                              {
                                                  auto engine = makeEngine (which, space, block);
                                                  Feed feed (block);
                                                  for (auto _ : state)
                                                      engine->process (feed.next(), block);
                                                  // CPU seconds per second of audio.
                                                  state.counters["load"] = benchmark::Counter (
                                                      (double) state.iterations() * block / sampleRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert); })
                    ->Unit (benchmark::kMicrosecond);
            }
        }

        benchmark::RegisterBenchmark (("build/" + space).c_str(), [=] (benchmark::State& state)
                                      {
                                          const auto& taps = response (space);
                                          std::vector<const float*> pointers;
                                          for (const auto& c : taps)
                                              pointers.push_back (c.data());
                                          for (auto _ : state)
                                          {
                                              convolution::PartitionedConvolver engine;
                                              engine.prepare (64, 2);
                                              benchmark::DoNotOptimize (engine.load (pointers.data(), (int) pointers.size(),
                                                                                     (int) taps.front().size()));
                                          } })
            ->Unit (benchmark::kMillisecond);
    }
}

int instructions (const std::string& which, const std::string& space, int block)
{
    auto engine = makeEngine (which, space, block);
    Feed feed (block);

    // A second to settle (zita's threads start, every level has run a period) before counting.
    for (int done = 0; done < (int)sampleRate; done += block)
        engine->process (feed.next(), block);

    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    for (int done = 0; done < measuredSamples; done += block)
        engine->process (feed.next(), block);
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT ("measured");

    std::printf ("%s %s %d: %d samples counted\n", which.c_str(), space.c_str(), block, measuredSamples);
    return 0;
}

int callbacks (const std::string& which, const std::string& space, int block)
{
    auto engine = makeEngine (which, space, block);
    Feed feed (block);

    for (int done = 0; done < (int)sampleRate; done += block)
        engine->process (feed.next(), block);

    // 65536 samples, one dump per callback: four periods of the largest partitions this engine
    // picks for the longest space (16384), eight of zita's (8192).
    CALLGRIND_START_INSTRUMENTATION;
    for (int done = 0; done < 65536; done += block)
    {
        auto* channels = feed.next();
        CALLGRIND_ZERO_STATS;
        engine->process (channels, block);
        CALLGRIND_DUMP_STATS_AT ("callback");
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
}

int callbackTimes (const std::string& which, const std::string& space, int block, double seconds)
{
    auto engine = makeEngine (which, space, block);
    Feed feed (block);

    for (int done = 0; done < (int)sampleRate; done += block)
        engine->process (feed.next(), block);

    std::vector<double> times;
    for (int done = 0; done < (int)(seconds * sampleRate); done += block)
    {
        auto* channels = feed.next();
        const double start = cpuSeconds();
        engine->process (channels, block);
        times.push_back (cpuSeconds() - start);
    }

    double sum = 0.0;
    for (auto t : times)
        sum += t;
    const double mean = sum / (double)times.size();
    std::sort (times.begin(), times.end());
    const double period = block / sampleRate;

    std::printf ("%s %s %d: mean %.2f us, p99.9 %.2f us, worst %.2f us (%.1f %% of the period), worst/mean %.2f\n",
                 which.c_str(), space.c_str(), block, 1e6 * mean, 1e6 * times[times.size() * 999 / 1000],
                 1e6 * times.back(), 100.0 * times.back() / period, times.back() / mean);
    return 0;
}

int showPartitioning (const std::string& space, int block)
{
    const auto p = convolution::choosePartitioning ((int)response (space).front().size(), block);
    std::printf ("%s at block %d: head %d, estimated %.0f instructions per sample and channel\n",
                 space.c_str(), block, p.headLength, p.costPerSample);
    for (const auto& level : p.levels)
        std::printf ("  %2d x %5d from %6d%s\n", level.count, level.size, level.offset, level.split ? " (four-step)" : "");
    return 0;
}

int buildTime (const std::string& space, int block)
{
    const auto& taps = response (space);
    std::vector<const float*> pointers;
    for (const auto& c : taps)
        pointers.push_back (c.data());

    for (int run = 0; run < 6; ++run)
    {
        convolution::PartitionedConvolver engine;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        engine.prepare (block, 2);
        engine.load (pointers.data(), (int)pointers.size(), (int)taps.front().size());
        const double cpu = cpuSeconds() - cpuStart;
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::printf ("%s at block %d, build %d%s: %.2f ms (%.2f ms of CPU time)\n", space.c_str(), block, run + 1,
                     run == 0 ? " (plans the sizes first)" : "", took.count(), 1e3 * cpu);
    }
    return 0;
}

// The same products as kernels::multiplyPartitions written as plain loops for the compiler to
// vectorise (one partition at a time, sums in memory), built the same two ways: the yardstick
// for the kernel's hand-held registers.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void
multiplyPlainLoops (float* __restrict sum, const float* __restrict spectra, int count,
                    const float* __restrict response, int binStride, int bins) noexcept
{
    float* __restrict re = sum;
    float* __restrict im = sum + binStride;
    for (int k = 0; k < bins; ++k)
        re[k] = im[k] = 0.0f;

    for (int j = 0; j < count; ++j)
    {
        const float* xr = spectra + (long)j * 2 * binStride;
        const float* xi = xr + binStride;
        const float* hr = response + (long)j * 2 * binStride;
        const float* hi = hr + binStride;
        for (int k = 0; k < bins; ++k)
        {
            re[k] += xr[k] * hr[k] - xi[k] * hi[k];
            im[k] += xr[k] * hi[k] + xi[k] * hr[k];
        }
    }
}

// The cost model's figures: instructions of each kind of work, one callgrind dump each. Run
// under callgrind and read the dumps with benchmarks/convolver-callgrind.sh cost-model.
int costModel()
{
    using namespace convolution;
    constexpr int repeats = 16;

    AlignedBuffer a (131072 + 64), b (2 * 131072 + 4096), c (2 * 131072 + 4096), d (2 * 131072 + 4096);
    std::mt19937 random (3u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (size_t i = 0; i < a.size(); ++i)
        a.data()[i] = noise (random);

    // Held for the whole run, so the instrumented part finds every size planned.
    std::vector<std::shared_ptr<const TransformPlans>> held;
    for (int size = 16; size <= 131072; size *= 2)
        held.push_back (transformPlans (size));

    CALLGRIND_START_INSTRUMENTATION;

    for (size_t i = 0; i < held.size(); ++i)
    {
        const auto& plans = *held[i];
        const int size = plans.size;
        CALLGRIND_ZERO_STATS;
        for (int r = 0; r < repeats; ++r)
        {
            fftwf_execute_dft_r2c (plans.wholeForward, a.data(), reinterpret_cast<fftwf_complex*> (b.data()));
            fftwf_execute_dft_c2r (plans.wholeBackward, reinterpret_cast<fftwf_complex*> (b.data()), c.data());
        }
        char name[64];
        std::snprintf (name, sizeof (name), "whole %d x%d", size, repeats);
        CALLGRIND_DUMP_STATS_AT (name);

        if (!plans.canSplit())
            continue;

        CALLGRIND_ZERO_STATS;
        for (int r = 0; r < repeats; ++r)
        {
            splitForwardColumns (plans, a.data(), b.data(), 0, plans.columns);
            splitForwardRows (plans, b.data(), 0, plans.rowsKept());
            splitBackwardRows (plans, b.data(), 0, plans.rowsKept());
            splitBackwardColumns (plans, b.data(), c.data(), 0, plans.columns);
        }
        std::snprintf (name, sizeof (name), "split %d x%d", size, repeats);
        CALLGRIND_DUMP_STATS_AT (name);
    }

    // 64 partitions of 4096 bins, 16 times: per bin and partition.
    CALLGRIND_ZERO_STATS;
    for (int r = 0; r < repeats; ++r)
        kernels::multiplyPartitions (d.data(), b.data(), 0, 32, c.data(), 4096, 0, 4096);
    CALLGRIND_DUMP_STATS_AT ("multiply 4096 bins x32 partitions x16");

    CALLGRIND_ZERO_STATS;
    for (int r = 0; r < repeats; ++r)
        multiplyPlainLoops (d.data(), b.data(), 32, c.data(), 4096, 4096);
    CALLGRIND_DUMP_STATS_AT ("multiply as plain loops 4096 bins x32 partitions x16");

    // 64 taps over 8192 outputs, 16 times: per tap and output.
    CALLGRIND_ZERO_STATS;
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < 8192; i += 64)
            kernels::convolveDirect (a.data() + i, c.data(), 64, d.data() + i, 64);
    CALLGRIND_DUMP_STATS_AT ("direct 64 taps x8192 outputs x16");

    // A level's per-point work: copy 2 floats, (de)interleave a bin each way, add a sample.
    CALLGRIND_ZERO_STATS;
    for (int r = 0; r < repeats; ++r)
    {
        kernels::copy (b.data(), a.data(), 16384);
        kernels::deinterleave (b.data(), c.data(), c.data() + 8192, 8192);
        kernels::interleave (c.data(), c.data() + 8192, d.data(), 8192);
        kernels::add (d.data(), a.data(), 8192);
    }
    CALLGRIND_DUMP_STATS_AT ("points 8192 x16");

    CALLGRIND_STOP_INSTRUMENTATION;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    try
    {
        if (args.size() == 4 && args[0] == "--instructions")
            return instructions (args[1], args[2], std::stoi (args[3]));
        if (args.size() == 4 && args[0] == "--callbacks")
            return callbacks (args[1], args[2], std::stoi (args[3]));
        if (args.size() == 5 && args[0] == "--callback-times")
            return callbackTimes (args[1], args[2], std::stoi (args[3]), std::stod (args[4]));
        if (args.size() == 3 && args[0] == "--build-time")
            return buildTime (args[1], std::stoi (args[2]));
        if (args.size() == 3 && args[0] == "--partitioning")
            return showPartitioning (args[1], std::stoi (args[2]));
        if (args.size() == 1 && args[0] == "--cost-model")
            return costModel();
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }

    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
