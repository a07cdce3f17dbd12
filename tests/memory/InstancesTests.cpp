// Sixteen instances of the built bundle in one host process, playing at once: two host worker
// threads, eight instances each, every callback paced like a 48 kHz device at 512 samples.
#include "HostFixture.h"
#include "ResidentMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The main thread builds and prepares all the instances, two workers then play them while it keeps
// pumping messages, and the results are judged only after both have joined. Memory readings are
// printed, never asserted.
TEST (Instances, SixteenInOneHostPlayAtOnceAndEachStillReverberates)
{
    constexpr int count = 16, block = 512;
    constexpr double rate = 48000.0;
    const double before = residentMiB();

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (int i = 0; i < count; ++i)
    {
        auto instance = HostFixture::instantiate (rate, block);
        ASSERT_NE (instance, nullptr) << "instance " << i;

        // Different spaces, the longest among them, fully wet so that each one's tail shows.
        auto* space = HostFixture::parameter (*instance, "space");
        auto* reverb = HostFixture::parameter (*instance, "reverb");
        ASSERT_NE (space, nullptr);
        ASSERT_NE (reverb, nullptr);
        // Since 7 and 30 share no factor, the sixteen choices all differ: 0, 7, 14, 21, 28, 5 and
        // so on, scaled to 0..1 by 29. Both parameters are set before prepareToPlay, so it runs
        // with the space already chosen.
        space->setValueNotifyingHost ((float) ((i * 7) % 30) / 29.0f);
        reverb->setValueNotifyingHost (1.0f);
        instance->prepareToPlay (rate, block);
        instances.push_back (std::move (instance));
    }

    const double loaded = residentMiB();

    // Two seconds of noise, then one of silence in which every tail must ring.
    constexpr int blocks = (int) (3.0 * rate / block), noiseBlocks = (int) (2.0 * rate / block);
    std::atomic<int> problems { 0 };
    std::vector<double> tails (count, 0.0);
    std::vector<juce::String> firstProblem (count);
    std::atomic<bool> done[2] = { { false }, { false } };

    // Called with 0 or 1 and stepping by two, each worker touches only even or only odd slots, so
    // the shared vectors need no lock.
    auto worker = [&] (int first)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (first + 1);
        auto next = std::chrono::steady_clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = first; i < count; i += 2)
            {
                // Eight instances share this buffer and process it in place. Without the clear,
                // the silent part would feed one instance's tail into the next.
                buffer.clear();

                if (b < noiseBlocks)
                    for (int ch = 0; ch < 2; ++ch)
                        for (int s = 0; s < block; ++s)
                            buffer.setSample (ch, s, 0.5f * random.nextFloat() - 0.25f);

                instances[(size_t) i]->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < block; ++s)
                    {
                        const float v = buffer.getSample (ch, s);
                        // A NaN compares false with any limit, hence the separate finiteness test.
                        if (! std::isfinite (v) || std::abs (v) >= 15.848932f)
                        {
                            // Only the first problem across both threads is described; later ones
                            // just raise the count.
                            if (problems.fetch_add (1) == 0)
                                firstProblem[(size_t) i] = "block " + juce::String (b) + ": " + juce::String (v);
                        }
                    }

                // With 187 noise blocks this sums the left channel over blocks 189 to 206, clear
                // of the noise itself.
                if (b >= noiseBlocks + 2 && b < noiseBlocks + 20)
                    tails[(size_t) i] += buffer.getRMSLevel (0, 0, block);
            }

            // Deadlines advance by 10666 microseconds from the previous deadline, not from now, so
            // a late block is caught up instead of adding drift.
            next += std::chrono::microseconds ((int) (1.0e6 * block / rate));
            std::this_thread::sleep_until (next);
        }

        done[first & 1] = true;
    };

    std::thread a (worker, 0), b (worker, 1);

    // The host's message thread keeps turning meanwhile.
    const bool finished = HostFixture::pumpUntil ([&] { return done[0].load() && done[1].load(); }, 60000);
    // Join before asserting: a failed ASSERT returns, and destroying a joinable std::thread
    // terminates the process.
    a.join();
    b.join();
    ASSERT_TRUE (finished) << "three seconds of audio took more than a minute";

    const double played = residentMiB();
    EXPECT_EQ (problems.load(), 0);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ (firstProblem[(size_t) i], "") << "instance " << i;
        EXPECT_GT (tails[(size_t) i], 1.0e-4) << "instance " << i << " has no reverb tail";
    }

    for (auto& instance : instances)
        instance->releaseResources();
    instances.clear();
    HostFixture::pumpFor (200);

    std::printf ("instances: %.1f MiB before, %.1f MiB with %d prepared (%.1f each), %.1f MiB after playing, %.1f MiB after closing\n",
                 before, loaded, count, (loaded - before) / count, played, residentMiB());
}
