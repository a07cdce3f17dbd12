#pragma once

#include "AlignedBuffer.h"

#include <fftw3.h>

#include <memory>
#include <string>

namespace tarnhollow::convolution
{

/** FFTW plans and tables for real transforms of one size (`size` real samples).

    Whole transforms are FFTW's own real-to-complex and back. At or above splitThreshold a
    transform can also run as a four-step transform in small batches, so that a large transform
    is spread over many audio callbacks instead of running in one. The samples are split into
    `columns` interleaved columns of `columnLength` (sample r * columns + c is element r of
    column c) and held column after column, so that every column is contiguous: real transforms
    down the columns, twiddles, then complex transforms across the columns, in place.

    The split spectrum keeps the order that leaves: frequency r + columnLength * c at
    c * columnStride + r, for r up to columnLength / 2 (the rest of each stride is padding that
    stays zero). That is all a product of spectra needs.

    Every buffer handed to execute must be aligned like AlignedBuffer; batches start at offsets
    that keep that alignment. Both directions are unnormalised: back and forth scales by `size`. */
struct TransformPlans
{
    static constexpr int splitThreshold = 2048;

    int size = 0;

    fftwf_plan wholeForward = nullptr;  ///< real [size] -> complex [size / 2 + 1], out of place
    fftwf_plan wholeBackward = nullptr; ///< complex [size / 2 + 1] -> real [size], out of place

    int columnLength = 0, columns = 0;
    int columnStride = 0;              ///< complex values per column of the split spectrum
    int columnBatch = 0, rowBatch = 0; ///< batches keep the alignment: columnBatch * columnStride is a multiple of 8

    /** columnBatch contiguous columns: real [columnLength] <-> complex [columnLength / 2 + 1]
        at columnStride, out of place. Index 0 forward, 1 backward. */
    fftwf_plan columnPlans[2] = {nullptr, nullptr};

    /** rowBatch adjacent frequencies across all columns (stride columnStride), in place;
        rowPlans1 does one. */
    fftwf_plan rowPlans[2] = {nullptr, nullptr};
    fftwf_plan rowPlans1[2] = {nullptr, nullptr};

    /** exp(-2 pi i r c / size) interleaved at c * columnStride + r. */
    AlignedBuffer twiddles;

    bool canSplit() const noexcept { return columns > 0; }
    int rowsKept() const noexcept { return columnLength / 2 + 1; }
    int wholeBins() const noexcept { return size / 2 + 1; }
    int splitBins() const noexcept { return columns * columnStride; }
};

/** The plans for a real transform of `size` samples (a power of two from 16 to 131072), shared by
    every engine that holds them: made on the first request, kept while any holder lives and freed
    with the last one (but for FFTW's four-step plans, which every size keeps: 140 kB for all).
    Nothing frees them behind a holder's back, not even the end of the process while a host's
    audio thread still runs an engine.

    Planning takes a lock (the planner is not thread-safe) and allocates; the first call of a process
    also makes the four-step plans of every size (about a millisecond): call it from a loading
    thread, never from the audio thread. Letting go of the last holder takes the same lock: never on
    the audio thread either. */
std::shared_ptr<const TransformPlans> transformPlans (int size);

/** The number of sizes whose plans are held at the moment. */
int transformSizesHeld();

/** How the four-step plans are chosen in this process, decided on the first request for plans:
    from the wisdom the plug-in carries (the same plans wherever FFTW can run them), or, where FFTW
    cannot run every carried plan (a processor without AVX), by FFTW's estimate. Neither times the
    machine, so a render repeats to the bit. Takes the planner lock. */
enum class SplitPlanning { notYetChosen, carriedWisdom, estimate };
SplitPlanning splitPlanning();

/** Measures the four-step plans of every size on this machine and returns FFTW's wisdom of them,
    which tools/fftw-wisdom writes into CarriedWisdom.cpp. The process's own plans still come from
    the carried wisdom. */
std::string measureSplitWisdom();

/** FFTW's wisdom text for the four-step plans (CarriedWisdom.cpp). */
extern const char* const carriedFftwWisdom;

/** The four steps of a split transform, each over a range of columns (multiples of
    columnBatch) or of kept frequencies (multiples of rowBatch, the last range may end anywhere).
    `time` holds the samples column after column, `spectrum` the split spectrum. The forward
    pair turns time into spectrum, the backward pair spectrum into time (destroying spectrum). */
void splitForwardColumns (const TransformPlans& plans, float* time, float* spectrum, int begin, int end) noexcept;
void splitForwardRows (const TransformPlans& plans, float* spectrum, int begin, int end) noexcept;
void splitBackwardRows (const TransformPlans& plans, float* spectrum, int begin, int end) noexcept;
void splitBackwardColumns (const TransformPlans& plans, float* spectrum, float* time, int begin, int end) noexcept;

} // namespace tarnhollow::convolution
