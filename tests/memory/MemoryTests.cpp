// One instance's resident memory: after preparing the longest space, and over a thousand changes
// of space, which must not make it grow. Figures are printed for the record.
//
// Readings are compared like for like: at each checkpoint the longest space is playing. Before
// each reading the C library gives back the free memory it keeps in its heaps (malloc_trim), so
// that the reading follows what is live rather than the allocator's habits.
//
// What a leak would move, and what it is held to:
// - the heap's bytes in use (every engine, response and plan is allocated there): a response or
//   an engine kept per change adds tens of MiB over 800 changes;
// - the thread count: a build or service thread left behind per change;
// - anonymous resident memory beyond what the heap has taken from the system: memory mapped by
//   hand and never unmapped, or thread stacks.
// The total resident figure is printed, not held: it also counts file-backed pages (the embedded
// responses once read, code), which the kernel drops and faults back as the machine is busy, and
// the pages of the heap's own free spaces, which move with the allocator's placement (seen: 8 MiB
// of resident growth between checkpoints on a busy machine, with the heap in use unchanged).
#include "ResidentMemory.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace
{
struct Reading
{
    double residentMiB, heapMiB, heapFromSystemMiB;
    ResidentSplit split;

    /** Anonymous resident memory that the heap does not account for. */
    double beyondHeapMiB() const { return split.anonymousMiB - heapFromSystemMiB; }
};

Reading read()
{
    malloc_trim (0);
    const auto info = mallinfo2();
    constexpr double mib = 1024.0 * 1024.0;
    return { residentMiB(), (double) (info.uordblks + info.hblkhd) / mib, (double) (info.arena + info.hblkhd) / mib,
             residentSplit() };
}

/** Plays silence until a picked-up engine has faded in and the one before it is gone. */
bool playUntilSteady (TarnhollowAudioProcessor& p, int block)
{
    TarnhollowProcessorProbe probe { p };
    return waitFor ([&]
    {
        processSilence (p, block);
        const auto s = probe.engines();
        return s.pending == nullptr && ! s.crossfading && s.outgoing == nullptr && s.retired == 0;
    });
}
} // namespace

TEST (Memory, TheLongestSpaceAndAThousandSpaceChangesWithoutGrowth)
{
    constexpr int block = 512;
    const int longest = TarnhollowAudioProcessor::spaceNames.indexOf ("Abandoned Shipyard");
    ASSERT_GE (longest, 0);
    ASSERT_GT (residentMiB(), 0.0) << "no /proc/self/statm";
    ASSERT_GE (residentSplit().anonymousMiB, 0.0) << "no RssAnon in /proc/self/status";

    const auto before = read();
    auto p = std::make_unique<TarnhollowAudioProcessor>();
    TarnhollowProcessorProbe probe { *p };
    setRaw (*p, "space", (float) longest);

    prepare (*p, 192000.0, block);
    ASSERT_TRUE (settleEngine (*p, block));
    const auto longestAt192k = read();

    prepare (*p, 48000.0, block);
    ASSERT_TRUE (settleEngine (*p, block));
    const auto longestAt48k = read();

    // Each load is let finish. Odd changes are immediate, as from the selector; even ones are
    // automation, served by the request service in the background and picked up with a crossfade. The
    // first sixty go through every space twice, the rest are random.
    constexpr int changes = 1000, warmUp = 200, checkEvery = 100;
    juce::Random random (21);
    int current = longest;
    std::vector<Reading> checkpoints;

    auto change = [&] (int to, bool immediate)
    {
        if (immediate)
        {
            setRaw (*p, "space", (float) to);
        }
        else
        {
            setRawFromAudioThread (*p, "space", (float) to);
            ASSERT_TRUE (waitForLoad (*p));
        }

        ASSERT_TRUE (playUntilSteady (*p, block));
        ASSERT_NE (probe.current(), nullptr);
        current = to;
    };

    for (int n = 1; n <= changes; ++n)
    {
        const int next = n <= 60 ? (current + 1) % SpaceCatalogue::numSpaces
                                 : (current + 1 + random.nextInt (SpaceCatalogue::numSpaces - 1)) % SpaceCatalogue::numSpaces;
        change (next, n % 2 == 1);
        ASSERT_FALSE (HasFatalFailure()) << "change " << n;

        if (n % checkEvery == 0 && n >= warmUp)
        {
            if (current != longest)
                change (longest, true);
            checkpoints.push_back (read());
        }
    }

    p.reset();
    const auto afterDestruction = read();

    std::printf ("memory: %.1f MiB resident before the instance (heap %.1f MiB); with the longest space prepared "
                 "%.1f MiB at 48 kHz (heap +%.1f MiB), %.1f MiB at 192 kHz (heap +%.1f MiB)\n",
                 before.residentMiB, before.heapMiB, longestAt48k.residentMiB, longestAt48k.heapMiB - before.heapMiB,
                 longestAt192k.residentMiB, longestAt192k.heapMiB - before.heapMiB);
    std::printf ("memory: with the longest space after changes");
    for (size_t i = 0; i < checkpoints.size(); ++i)
    {
        const auto& c = checkpoints[i];
        std::printf ("\n  %d: resident %.1f (anonymous %.1f, file %.1f), heap %.1f in use of %.1f taken, %.1f beyond it, "
                     "%d threads",
                     warmUp + (int) i * checkEvery, c.residentMiB, c.split.anonymousMiB, c.split.fileMiB, c.heapMiB,
                     c.heapFromSystemMiB, c.beyondHeapMiB(), c.split.threads);
    }
    std::printf ("\nmemory: after destruction %.1f MiB (heap %.1f MiB)\n", afterDestruction.residentMiB, afterDestruction.heapMiB);

    constexpr double allowedHeapGrowthMiB = 2.0, allowedBeyondHeapGrowthMiB = 4.0;
    for (size_t i = 1; i < checkpoints.size(); ++i)
    {
        const auto& first = checkpoints[0];
        const auto& now = checkpoints[i];
        EXPECT_LT (now.heapMiB - first.heapMiB, allowedHeapGrowthMiB) << "checkpoint " << i << ": the heap in use grew";
        EXPECT_LE (now.split.threads, first.split.threads) << "checkpoint " << i << ": threads were left behind";
        EXPECT_LT (now.beyondHeapMiB() - first.beyondHeapMiB(), allowedBeyondHeapGrowthMiB)
            << "checkpoint " << i << ": memory outside the heap grew";
    }
    EXPECT_LT (afterDestruction.heapMiB - before.heapMiB, allowedHeapGrowthMiB) << "the instance left memory behind";
}
