#include "FftPlans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace tarnhollow::convolution;

namespace
{
/** The forward transforms of a fixed signal for each size, whole and (where the size has them)
    four-step, with each size's plans made for it and let go again straight after. */
std::map<int, std::vector<float>> transformsPlannedInOrder (const std::vector<int>& sizes)
{
    std::map<int, std::vector<float>> spectra;

    for (int size : sizes)
    {
        const auto plans = transformPlans (size);
        AlignedBuffer time ((std::size_t)size), spectrum ((std::size_t) (2 * std::max (plans->wholeBins(), plans->splitBins())));

        for (int i = 0; i < size; ++i)
            time.data()[i] = (float) ((i * 7919) % 2003) / 1001.0f - 1.0f;

        fftwf_execute_dft_r2c (plans->wholeForward, time.data(), reinterpret_cast<fftwf_complex*> (spectrum.data()));
        auto& kept = spectra[size];
        kept.assign (spectrum.data(), spectrum.data() + 2 * plans->wholeBins());

        if (plans->canSplit())
        {
            splitForwardColumns (*plans, time.data(), spectrum.data(), 0, plans->columns);
            splitForwardRows (*plans, spectrum.data(), 0, plans->rowsKept());
            kept.insert (kept.end(), spectrum.data(), spectrum.data() + 2 * plans->splitBins());
        }
    }

    return spectra;
}
} // namespace

// The four-step plans come from the carried wisdom wherever FFTW can run its plans. Planner flags
// or four-step shapes changed without new wisdom would otherwise fall back to FFTW's estimate
// without a word: half as many instructions again on the long spaces. The wisdom names x86 AVX
// solvers, which an ARM build of FFTW does not have: there every size is FFTW's estimate, which
// repeats as surely as the wisdom does.
TEST (Planning, FourStepPlansComeFromTheCarriedWisdomWhereFftwCanRunThem)
{
#if defined(__x86_64__)
    const auto expected = __builtin_cpu_supports ("avx") ? SplitPlanning::carriedWisdom : SplitPlanning::estimate;
#else
    const auto expected = SplitPlanning::estimate;
#endif
    EXPECT_EQ (splitPlanning(), expected)
        << "the carried wisdom no longer fits the plans: measure it again with tools/fftw-wisdom";
}

// A size's plans are the same whatever the process planned before them, so that an engine gives
// the same bits whichever spaces were loaded before it: every size planned afresh, smallest
// first and then largest first, transforms alike to the bit.
TEST (Planning, ASizePlansTheSameWhateverWasPlannedBefore)
{
    ASSERT_EQ (transformSizesHeld(), 0);
    std::vector<int> ascending;
    for (int size = 16; size <= 131072; size *= 2)
        ascending.push_back (size);
    const std::vector<int> descending (ascending.rbegin(), ascending.rend());

    const auto first = transformsPlannedInOrder (ascending);
    const auto second = transformsPlannedInOrder (descending);

    for (const auto& [size, spectrum] : first)
    {
        const auto& again = second.at (size);
        ASSERT_EQ (spectrum.size(), again.size());
        EXPECT_EQ (std::memcmp (spectrum.data(), again.data(), spectrum.size() * sizeof (float)), 0)
            << "the plans of " << size << " samples changed with the order of planning";
    }
}
