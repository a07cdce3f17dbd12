#include "Kernels.h"

#include <cstring>

// The hot loops are built twice where the compiler can: for x86-64-v3 (AVX2 and FMA, 8 floats
// an instruction) and for the baseline, picked once at load time by the CPU's features. The
// vector type below is eight floats either way; the baseline build does it as two SSE halves.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #define TARNHOLLOW_HOT __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
    #define TARNHOLLOW_HOT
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

inline Vec broadcast (float x) noexcept { return Vec { x, x, x, x, x, x, x, x }; }
} // namespace

TARNHOLLOW_HOT
void convolveDirect (const float* x, const float* tapsReversed, int taps, float* y, int n) noexcept
{
    int i = 0;

    // Thirty-two outputs held in registers while the taps stream past: one load of the input
    // and one multiply-add per eight outputs and tap.
    for (; i + 32 <= n; i += 32)
    {
        Vec a0 {}, a1 {}, a2 {}, a3 {};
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
        Vec a {};
        for (int j = 0; j < taps; ++j)
            a += broadcast (tapsReversed[j]) * load (x + i + j);
        store (y + i, a);
    }

    for (; i < n; ++i)
    {
        // Eight partial sums, so even single samples use the vector unit.
        Vec a {};
        int j = 0;
        for (; j + 8 <= taps; j += 8)
            a += load (tapsReversed + j) * load (x + i + j);

        float s = ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
        for (; j < taps; ++j)
            s += tapsReversed[j] * x[i + j];
        y[i] = s;
    }
}

TARNHOLLOW_HOT
void multiplyPartitions (float* sum, const float* spectra, int slot, int count, const float* response,
                         int binStride, int begin, int end) noexcept
{
    const int slotFloats = 2 * binStride;

    for (int b = begin; b < end; b += 16)
    {
        // Sixteen bins' sums stay in registers over all partitions: four loads and four
        // multiply-adds per eight bins and partition.
        Vec re0 {}, re1 {}, im0 {}, im1 {};
        int s = slot;

        for (int j = 0; j < count; ++j)
        {
            const float* x = spectra + (long) s * slotFloats + b;
            const float* h = response + (long) j * slotFloats + b;

            const Vec xr0 = load (x), xr1 = load (x + 8);
            const Vec xi0 = load (x + binStride), xi1 = load (x + binStride + 8);
            const Vec hr0 = load (h), hr1 = load (h + 8);
            const Vec hi0 = load (h + binStride), hi1 = load (h + binStride + 8);

            re0 += xr0 * hr0 - xi0 * hi0;
            re1 += xr1 * hr1 - xi1 * hi1;
            im0 += xr0 * hi0 + xi0 * hr0;
            im1 += xr1 * hi1 + xi1 * hr1;

            s = (s == 0 ? count : s) - 1;
        }

        store (sum + b, re0);
        store (sum + b + 8, re1);
        store (sum + binStride + b, im0);
        store (sum + binStride + b + 8, im1);
    }
}

TARNHOLLOW_HOT
void deinterleave (const float* interleaved, float* re, float* im, int n) noexcept
{
    typedef int Index __attribute__ ((vector_size (32)));
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const Vec a = load (interleaved + 2 * k), b = load (interleaved + 2 * k + 8);
        store (re + k, __builtin_shuffle (a, b, Index { 0, 2, 4, 6, 8, 10, 12, 14 }));
        store (im + k, __builtin_shuffle (a, b, Index { 1, 3, 5, 7, 9, 11, 13, 15 }));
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
    typedef int Index __attribute__ ((vector_size (32)));
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const Vec r = load (re + k), i = load (im + k);
        store (interleaved + 2 * k, __builtin_shuffle (r, i, Index { 0, 8, 1, 9, 2, 10, 3, 11 }));
        store (interleaved + 2 * k + 8, __builtin_shuffle (r, i, Index { 4, 12, 5, 13, 6, 14, 7, 15 }));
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
    typedef int Index __attribute__ ((vector_size (32)));
    const Index swapPairs { 1, 0, 3, 2, 5, 4, 7, 6 };
    const float sign = conjugate ? -1.0f : 1.0f;
    const Vec alternate { -sign, sign, -sign, sign, -sign, sign, -sign, sign };

    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        // (a + bi)(c + di) = (ac - bd) + (ad + bc)i as d * [a, b] + c-part, pairs swapped once.
        const Vec d = load (data + 2 * k), t = load (twiddles + 2 * k);
        const Vec tRe = __builtin_shuffle (t, Index { 0, 0, 2, 2, 4, 4, 6, 6 });
        const Vec tIm = __builtin_shuffle (t, Index { 1, 1, 3, 3, 5, 5, 7, 7 });
        const Vec swapped = __builtin_shuffle (d, swapPairs);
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

TARNHOLLOW_HOT
void add (float* y, const float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] += x[i];
}

} // namespace tarnhollow::convolution::kernels
