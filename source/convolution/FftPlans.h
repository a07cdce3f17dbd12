#pragma once

#include "AlignedBuffer.h"

#include <fftw3.h>

#include <mutex>

namespace tarnhollow::convolution
{

/** FFTW plans and tables for real transforms of one size (`size` real samples).

    Whole transforms are FFTW's own real-to-complex and back. At or above splitThreshold a
    transform can also run as a four-step transform in small batches, so that a large transform
    is spread over many audio callbacks instead of running in one: the samples, laid out as
    `rows` x `columns` (sample r * columns + c), go through real transforms down the columns,
    twiddles, and complex transforms along the rows. Its spectrum keeps that transposed order
    (bin of frequency r + rows * c at r * columns + c, rows 0 to rows / 2), which is all a
    product of spectra needs; a little longer than the whole transform's (size / 2 + columns bins
    against size / 2 + 1).

    Every buffer handed to execute must be aligned like AlignedBuffer; batches start at offsets
    that keep that alignment. Both directions are unnormalised: back and forth scales by `size`. */
struct TransformPlans
{
    static constexpr int splitThreshold = 2048;

    int size = 0;

    fftwf_plan wholeForward = nullptr;  ///< real [size] -> complex [size / 2 + 1], out of place
    fftwf_plan wholeBackward = nullptr; ///< complex [size / 2 + 1] -> real [size], out of place

    int rows = 0, columns = 0;
    int columnBatch = 0, rowBatch = 0;

    /** columnBatch adjacent columns: real [rows] at stride `columns` <-> complex [rows / 2 + 1]
        at stride `columns`, out of place. Index 0 forward, 1 backward. */
    fftwf_plan columnPlans[2] = { nullptr, nullptr };

    /** rowBatch adjacent rows of `columns` complex points, in place; rowPlans1 does one row. */
    fftwf_plan rowPlans[2] = { nullptr, nullptr };
    fftwf_plan rowPlans1[2] = { nullptr, nullptr };

    /** exp(-2 pi i r c / size) interleaved at r * columns + c, rows 0 to rows / 2. */
    AlignedBuffer twiddles;

    bool canSplit() const noexcept { return rows > 0; }
    int wholeBins() const noexcept { return size / 2 + 1; }
    int splitBins() const noexcept { return (rows / 2 + 1) * columns; }
};

/** The plans for a real transform of `size` samples (a power of two from 16 to 131072), made on
    first request and shared by every engine for the lifetime of the process.

    Planning takes a lock (FFTW's planner is not thread-safe), may measure for a while on first
    use of a size, and allocates: call it from a loading thread, never from the audio thread. */
const TransformPlans& transformPlans (int size);

/** The lock every FFTW planner call in the process should hold (FFTW's execute functions need no
    lock; its planner and plan destruction do). */
std::mutex& fftwPlannerLock();

} // namespace tarnhollow::convolution
