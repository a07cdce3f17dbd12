#pragma once

// On 64-bit ARM the arithmetic kernels are NEON's (KernelsNeon.cpp), the rest Kernels.cpp's
// portable ones. TARNHOLLOW_BASELINE_KERNELS builds the portable ones alone everywhere.
#if defined(__aarch64__) && ! defined(TARNHOLLOW_BASELINE_KERNELS)
#define TARNHOLLOW_NEON_KERNELS 1
#else
#define TARNHOLLOW_NEON_KERNELS 0
#endif

namespace tarnhollow::convolution::kernels
{

/** Whether the kernels below run their AVX2 and FMA build on this processor (the cost model
    has figures for each build; NEON's are taken to be the baseline's). */
bool runsWideKernels() noexcept;

/** y[i] = sum over j < taps of tapsReversed[j] * x[i + j], for i < n. */
void convolveDirect (const float* x, const float* tapsReversed, int taps, float* y, int n) noexcept;

/** For every bin in [begin, end) (multiples of 16): sum = sum over partitions j < count of
    spectrum[slot - j (mod count)] * response[j]. Spectra are split: real parts at [0, binStride),
    imaginary parts at [binStride, 2 * binStride); each slot and partition is 2 * binStride floats. */
void multiplyPartitions (float* sum, const float* spectra, int slot, int count, const float* response,
                         int binStride, int begin, int end) noexcept;

/** out = sum + x * h for n bins: sum, x and h split as above (binStride apart), out interleaved
    (whole vectors are written up to n rounded up to 8, which binStride covers). */
void multiplyAddInterleave (const float* sum, const float* x, const float* h, int binStride, float* out,
                            int n) noexcept;

/** Interleaved complex to split halves and back, n bins. */
void deinterleave (const float* interleaved, float* re, float* im, int n) noexcept;
void interleave (const float* re, const float* im, float* interleaved, int n) noexcept;

/** data[k] *= twiddles[k] (or its conjugate) for n interleaved complex values. */
void twiddle (float* data, const float* twiddles, int n, bool conjugate) noexcept;

/** y[i] = x[i] for i < n, in vector loads and stores (no string instructions, so that
    instruction counts mean the same for every copy). */
void copy (float* y, const float* x, int n) noexcept;

/** A four-step level's window, rows [rowBegin, rowEnd) (multiples of 8): sample r * columns + c of
    the window (the history ring's sample first + r * columns + c, `first` a multiple of 8) to
    time[c * columnLength + r]. columns is a multiple of 8. */
void rowsToColumns (const float* history, int historyMask, long long first, int columns, int rowBegin, int rowEnd,
                    float* time, int columnLength) noexcept;

/** The way back, added: ring[(first + r * columns + c) & ringMask] += time[c * columnLength + r] for
    rows [rowBegin, rowEnd) (multiples of 8). */
void columnsToRowsAdd (const float* time, int columnLength, int columns, int rowBegin, int rowEnd, float* ring,
                       int ringMask, long long first) noexcept;

/** y[i] += x[i] for i < n. */
void add (float* y, const float* x, int n) noexcept;

/** out[i] = x[i] + ring[i], then ring[i] = 0, for i < n. */
void addAndClear (float* out, const float* x, float* ring, int n) noexcept;

} // namespace tarnhollow::convolution::kernels
