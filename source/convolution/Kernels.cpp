#include "Kernels.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The hot loops are built twice where the compiler can: for x86-64-v3 (AVX2 and FMA, 8 floats
// an instruction) and for the baseline, picked once at load time by the CPU's features. The
// vector type below is eight floats either way; the baseline build does it as two SSE halves.
// TARNHOLLOW_BASELINE_KERNELS builds the baseline alone, to test it on a machine with AVX2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(TARNHOLLOW_BASELINE_KERNELS)
#define TARNHOLLOW_HOT __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#define TARNHOLLOW_WIDE_CLONES 1
#else
#define TARNHOLLOW_HOT
#define TARNHOLLOW_WIDE_CLONES 0
#endif

namespace tarnhollow::convolution::kernels
{

namespace
{
typedef float Vec __attribute__ ((vector_size (32)));

inline Vec load (const float* p) noexcept
{
    Vec v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Vec v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline Vec broadcast (float x) noexcept { return Vec{} + x; }
} // namespace

bool runsWideKernels() noexcept
{
#if TARNHOLLOW_WIDE_CLONES
    __builtin_cpu_init();
    return __builtin_cpu_supports ("x86-64-v3") != 0;
#else
    return false;
#endif
}

#if ! TARNHOLLOW_NEON_KERNELS
TARNHOLLOW_HOT
void convolveDirect (const float* x, const float* tapsReversed, int taps, float* y, int n) noexcept
{
    int i = 0;

    // Thirty-two outputs held in registers while the taps stream past: one load of the input
    // and one multiply-add per eight outputs and tap.
    for (; i + 32 <= n; i += 32)
    {
        Vec a0{}, a1{}, a2{}, a3{};
        const float* xi = x + i;

        for (int j = 0; j < taps; ++j)
        {
            const Vec t = broadcast (tapsReversed[j]);
            a0 += t * load (xi + j);
            a1 += t * load (xi + j + 8);
            a2 += t * load (xi + j + 16);
            a3 += t * load (xi + j + 24);
        }

        store (y + i, a0);
        store (y + i + 8, a1);
        store (y + i + 16, a2);
        store (y + i + 24, a3);
    }

    for (; i + 8 <= n; i += 8)
    {
        Vec a{};
        for (int j = 0; j < taps; ++j)
            a += broadcast (tapsReversed[j]) * load (x + i + j);
        store (y + i, a);
    }

    for (; i < n; ++i)
    {
        // Eight partial sums, so even single samples use the vector unit.
        Vec a{};
        int j = 0;
        for (; j + 8 <= taps; j += 8)
            a += load (tapsReversed + j) * load (x + i + j);

        float s = ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
        for (; j < taps; ++j)
            s += tapsReversed[j] * x[i + j];
        y[i] = s;
    }
}

#endif

#if ! TARNHOLLOW_NEON_KERNELS
namespace
{
typedef float Vec4 __attribute__ ((vector_size (16)));

template <typename V>
inline V loadAs (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
inline void storeAs (float* p, V v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// Sixteen bins' sums stay in registers over a run of partitions whose spectra sit one slot
// apart, newest first. Eight-float vectors: four loads and eight multiply-adds per sixteen bins
// and partition. Four-float ones (no FMA): every product loads its own operands, so that sums,
// products and temporaries all fit in SSE's sixteen registers.
template <typename V>
__attribute__ ((always_inline)) inline void multiplyRun (V (&sums)[128 / sizeof (V)], const float* x, const float* h,
                                                         int count, long xStep, long hStep, int binStride) noexcept
{
    constexpr int lanes = (int)(sizeof (V) / sizeof (float));
    constexpr int groups = 16 / lanes;

    if constexpr (lanes == 8)
    {
        for (int j = 0; j < count; ++j, x += xStep, h += hStep)
        {
            const V xr0 = loadAs<V> (x), xr1 = loadAs<V> (x + 8);
            const V xi0 = loadAs<V> (x + binStride), xi1 = loadAs<V> (x + binStride + 8);

            // Each operand of the response loaded where it is used: the compiler folds the loads
            // into the multiply-adds.
            sums[0] += xr0 * loadAs<V> (h);
            sums[1] += xr1 * loadAs<V> (h + 8);
            sums[2] += xr0 * loadAs<V> (h + binStride);
            sums[3] += xr1 * loadAs<V> (h + binStride + 8);
            sums[0] -= xi0 * loadAs<V> (h + binStride);
            sums[1] -= xi1 * loadAs<V> (h + binStride + 8);
            sums[2] += xi0 * loadAs<V> (h);
            sums[3] += xi1 * loadAs<V> (h + 8);
        }
        return;
    }

    for (int j = 0; j < count; ++j, x += xStep, h += hStep)
    {
        for (int g = 0; g < groups; ++g)
        {
            const V xr = loadAs<V> (x + g * lanes), xi = loadAs<V> (x + binStride + g * lanes);
            const V hr = loadAs<V> (h + g * lanes), hi = loadAs<V> (h + binStride + g * lanes);

            // One multiply-add each, in an order that needs no reassociation.
            sums[g] += xr * hr;
            sums[groups + g] += xr * hi;
            sums[g] -= xi * hi;
            sums[groups + g] += xi * hr;
        }
    }
}

template <typename V>
__attribute__ ((always_inline)) inline void multiplyPartitionsWith (float* sum, const float* spectra, int slot, int count,
                                                                    const float* response, int binStride, int begin,
                                                                    int end) noexcept
{
    constexpr int lanes = (int)(sizeof (V) / sizeof (float));
    constexpr int groups = 16 / lanes;
    const long slotFloats = 2L * binStride;

    for (int b = begin; b < end; b += 16)
    {
        V sums[128 / sizeof (V)]{};

        // Partitions 0..slot pair with slots slot..0, the rest with slots count - 1 down to slot + 1.
        multiplyRun<V> (sums, spectra + slot * slotFloats + b, response + b, slot + 1, -slotFloats, slotFloats, binStride);
        multiplyRun<V> (sums, spectra + (count - 1) * slotFloats + b, response + (slot + 1) * slotFloats + b,
                        count - 1 - slot, -slotFloats, slotFloats, binStride);

        for (int g = 0; g < groups; ++g)
        {
            storeAs (sum + b + g * lanes, sums[g]);
            storeAs (sum + binStride + b + g * lanes, sums[groups + g]);
        }
    }
}

#if TARNHOLLOW_WIDE_CLONES
// Thirty-two bins at once where the range allows: eight sums, each spectrum operand loaded once
// and every response operand folded into its multiply-add, 28 instructions per 32 bins and
// partition against 20 per 16 with sixteen bins.
__attribute__ ((target ("arch=x86-64-v3"))) inline void multiplyRun32 (__m256 (&re)[4], __m256 (&im)[4], const float* x,
                                                                       const float* h, int count, long step,
                                                                       int binStride) noexcept
{
    for (int j = 0; j < count; ++j, x -= step, h += step)
    {
        __m256 v[4];
        for (int g = 0; g < 4; ++g)
            v[g] = _mm256_loadu_ps (x + 8 * g);
        for (int g = 0; g < 4; ++g)
        {
            re[g] = _mm256_fmadd_ps (v[g], _mm256_loadu_ps (h + 8 * g), re[g]);
            im[g] = _mm256_fmadd_ps (v[g], _mm256_loadu_ps (h + binStride + 8 * g), im[g]);
        }
        for (int g = 0; g < 4; ++g)
            v[g] = _mm256_loadu_ps (x + binStride + 8 * g);
        for (int g = 0; g < 4; ++g)
        {
            re[g] = _mm256_fnmadd_ps (v[g], _mm256_loadu_ps (h + binStride + 8 * g), re[g]);
            im[g] = _mm256_fmadd_ps (v[g], _mm256_loadu_ps (h + 8 * g), im[g]);
        }
    }
}

__attribute__ ((target ("arch=x86-64-v3"))) void multiplyPartitionsWide (float* sum, const float* spectra, int slot,
                                                                         int count, const float* response,
                                                                         int binStride, int begin, int end) noexcept
{
    const long slotFloats = 2L * binStride;
    int b = begin;

    for (; b + 32 <= end; b += 32)
    {
        __m256 re[4], im[4];
        for (int g = 0; g < 4; ++g)
            re[g] = im[g] = _mm256_setzero_ps();

        multiplyRun32 (re, im, spectra + slot * slotFloats + b, response + b, slot + 1, slotFloats, binStride);
        multiplyRun32 (re, im, spectra + (count - 1) * slotFloats + b, response + (slot + 1) * slotFloats + b,
                       count - 1 - slot, slotFloats, binStride);

        for (int g = 0; g < 4; ++g)
        {
            _mm256_storeu_ps (sum + b + 8 * g, re[g]);
            _mm256_storeu_ps (sum + binStride + b + 8 * g, im[g]);
        }
    }

    if (b < end)
        multiplyPartitionsWith<Vec> (sum, spectra, slot, count, response, binStride, b, end);
}
#endif

void multiplyPartitionsBaseline (float* sum, const float* spectra, int slot, int count, const float* response,
                                 int binStride, int begin, int end) noexcept
{
    multiplyPartitionsWith<Vec4> (sum, spectra, slot, count, response, binStride, begin, end);
}

// The build the processor runs, chosen once when the library loads.
const bool wide = runsWideKernels();
} // namespace

void multiplyPartitions (float* sum, const float* spectra, int slot, int count, const float* response,
                         int binStride, int begin, int end) noexcept
{
#if TARNHOLLOW_WIDE_CLONES
    if (wide)
        return multiplyPartitionsWide (sum, spectra, slot, count, response, binStride, begin, end);
#endif
    multiplyPartitionsBaseline (sum, spectra, slot, count, response, binStride, begin, end);
}

#endif

#if ! TARNHOLLOW_NEON_KERNELS
TARNHOLLOW_HOT
void multiplyAddInterleave (const float* sum, const float* x, const float* h, int binStride, float* out,
                            int n) noexcept
{
    for (int k = 0; k < n; k += 8)
    {
        const Vec xr = load (x + k), xi = load (x + binStride + k);
        const Vec hr = load (h + k), hi = load (h + binStride + k);
        const Vec r = load (sum + k) + xr * hr - xi * hi;
        const Vec i = load (sum + binStride + k) + xr * hi + xi * hr;
        store (out + 2 * k, __builtin_shufflevector (r, i, 0, 8, 1, 9, 2, 10, 3, 11));
        store (out + 2 * k + 8, __builtin_shufflevector (r, i, 4, 12, 5, 13, 6, 14, 7, 15));
    }
}

TARNHOLLOW_HOT
void deinterleave (const float* interleaved, float* re, float* im, int n) noexcept
{
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const Vec a = load (interleaved + 2 * k), b = load (interleaved + 2 * k + 8);
        store (re + k, __builtin_shufflevector (a, b, 0, 2, 4, 6, 8, 10, 12, 14));
        store (im + k, __builtin_shufflevector (a, b, 1, 3, 5, 7, 9, 11, 13, 15));
    }

    for (; k < n; ++k)
    {
        re[k] = interleaved[2 * k];
        im[k] = interleaved[2 * k + 1];
    }
}

TARNHOLLOW_HOT
void interleave (const float* re, const float* im, float* interleaved, int n) noexcept
{
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const Vec r = load (re + k), i = load (im + k);
        store (interleaved + 2 * k, __builtin_shufflevector (r, i, 0, 8, 1, 9, 2, 10, 3, 11));
        store (interleaved + 2 * k + 8, __builtin_shufflevector (r, i, 4, 12, 5, 13, 6, 14, 7, 15));
    }

    for (; k < n; ++k)
    {
        interleaved[2 * k] = re[k];
        interleaved[2 * k + 1] = im[k];
    }
}

TARNHOLLOW_HOT
void twiddle (float* data, const float* twiddles, int n, bool conjugate) noexcept
{
    const float sign = conjugate ? -1.0f : 1.0f;
    const Vec alternate{-sign, sign, -sign, sign, -sign, sign, -sign, sign};

    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        // (a + bi)(c + di) = (ac - bd) + (ad + bc)i as d * [a, b] + c-part, pairs swapped once.
        const Vec d = load (data + 2 * k), t = load (twiddles + 2 * k);
        const Vec tRe = __builtin_shufflevector (t, t, 0, 0, 2, 2, 4, 4, 6, 6);
        const Vec tIm = __builtin_shufflevector (t, t, 1, 1, 3, 3, 5, 5, 7, 7);
        const Vec swapped = __builtin_shufflevector (d, d, 1, 0, 3, 2, 5, 4, 7, 6);
        store (data + 2 * k, d * tRe + swapped * tIm * alternate);
    }

    for (; k < n; ++k)
    {
        const float a = data[2 * k], b = data[2 * k + 1];
        const float c = twiddles[2 * k], e = sign * twiddles[2 * k + 1];
        data[2 * k] = a * c - b * e;
        data[2 * k + 1] = a * e + b * c;
    }
}

#endif

TARNHOLLOW_HOT
void copy (float* y, const float* x, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        store (y + i, load (x + i));
    for (; i < n; ++i)
        y[i] = x[i];
}

TARNHOLLOW_HOT
void add (float* y, const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] += x[i];
}

TARNHOLLOW_HOT
void addAndClear (float* out, const float* x, float* ring, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        store (out + i, load (x + i) + load (ring + i));
        store (ring + i, Vec{});
    }
    for (; i < n; ++i)
    {
        out[i] = x[i] + ring[i];
        ring[i] = 0.0f;
    }
}

namespace
{
// Eight rows of eight to eight columns: unpack pairs, then quadruples, then halves.
inline void transpose8 (Vec (&v)[8]) noexcept
{
    Vec t[8], u[8];
    for (int k = 0; k < 8; k += 2)
    {
        t[k] = __builtin_shufflevector (v[k], v[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector (v[k], v[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int k = 0; k < 8; k += 4)
    {
        u[k] = __builtin_shufflevector (t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 1] = __builtin_shufflevector (t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[k + 2] = __builtin_shufflevector (t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 3] = __builtin_shufflevector (t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k)
    {
        v[k] = __builtin_shufflevector (u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        v[k + 4] = __builtin_shufflevector (u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}
} // namespace

TARNHOLLOW_HOT
void rowsToColumns (const float* history, int historyMask, long long first, int columns, int rowBegin, int rowEnd,
                    float* time, int columnLength) noexcept
{
    // Runs of eight never cross the ring's end: every run starts on a multiple of 8.
    for (int r = rowBegin; r < rowEnd; r += 8)
    {
        for (int c = 0; c < columns; c += 8)
        {
            Vec v[8];
            for (int k = 0; k < 8; ++k)
                v[k] = load (history + ((first + (long long) (r + k) * columns + c) & historyMask));
            transpose8 (v);
            for (int k = 0; k < 8; ++k)
                store (time + (long) (c + k) * columnLength + r, v[k]);
        }
    }
}

TARNHOLLOW_HOT
void columnsToRowsAdd (const float* time, int columnLength, int columns, int rowBegin, int rowEnd, float* ring,
                       int ringMask, long long first) noexcept
{
    for (int r = rowBegin; r < rowEnd; r += 8)
    {
        for (int c = 0; c < columns; c += 8)
        {
            Vec v[8];
            for (int k = 0; k < 8; ++k)
                v[k] = load (time + (long) (c + k) * columnLength + r);
            transpose8 (v);
            for (int k = 0; k < 8; ++k)
            {
                float* to = ring + ((first + (long long) (r + k) * columns + c) & ringMask);
                store (to, load (to) + v[k]);
            }
        }
    }
}

} // namespace tarnhollow::convolution::kernels
