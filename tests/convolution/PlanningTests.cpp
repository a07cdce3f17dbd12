#include "FftPlans.h"

#include <gtest/gtest.h>

using tarnhollow::convolution::SplitPlanning;

// The four-step plans come from the carried wisdom wherever FFTW can run its plans. Planner flags
// or four-step shapes changed without new wisdom would otherwise fall back to FFTW's estimate
// without a word: half as many instructions again on the long spaces.
TEST (Planning, FourStepPlansComeFromTheCarriedWisdomWhereFftwCanRunThem)
{
    const auto expected = __builtin_cpu_supports ("avx") ? SplitPlanning::carriedWisdom : SplitPlanning::estimate;
    EXPECT_EQ (tarnhollow::convolution::splitPlanning(), expected)
        << "the carried wisdom no longer fits the plans: measure it again with tools/fftw-wisdom";
}
