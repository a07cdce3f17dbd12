#include "Kernels.h"

#if TARNHOLLOW_NEON_KERNELS

#include <arm_neon.h>

// The arithmetic kernels in four-float NEON with fused multiply-adds. Every ARMv8-A processor has
// both, so there is one build and nothing to choose at load time. The kernels that only move data
// (copies, sums, the four-step transposes) stay in Kernels.cpp, whose vector types GCC lowers to
// the same NEON registers.

namespace tarnhollow::convolution::kernels
{

void convolveDirect (const float* x, const float* tapsReversed, int taps, float* y, int n) noexcept
{
    int i = 0;

    // Thirty-two outputs held in eight registers while the taps stream past: one load and one
    // fused multiply-add by the tap (a lane broadcast) per four outputs and tap.
    for (; i + 32 <= n; i += 32)
    {
        float32x4_t a[8];
        for (auto& v : a)
            v = vdupq_n_f32 (0.0f);
        const float* xi = x + i;

        for (int j = 0; j < taps; ++j)
        {
            const float t = tapsReversed[j];
            for (int k = 0; k < 8; ++k)
                a[k] = vfmaq_n_f32 (a[k], vld1q_f32 (xi + j + 4 * k), t);
        }

        for (int k = 0; k < 8; ++k)
            vst1q_f32 (y + i + 4 * k, a[k]);
    }

    for (; i + 4 <= n; i += 4)
    {
        float32x4_t a = vdupq_n_f32 (0.0f);
        for (int j = 0; j < taps; ++j)
            a = vfmaq_n_f32 (a, vld1q_f32 (x + i + j), tapsReversed[j]);
        vst1q_f32 (y + i, a);
    }

    for (; i < n; ++i)
    {
        // Four partial sums, so even single samples use the vector unit.
        float32x4_t a = vdupq_n_f32 (0.0f);
        int j = 0;
        for (; j + 4 <= taps; j += 4)
            a = vfmaq_f32 (a, vld1q_f32 (tapsReversed + j), vld1q_f32 (x + i + j));

        float s = vaddvq_f32 (a);
        for (; j < taps; ++j)
            s += tapsReversed[j] * x[i + j];
        y[i] = s;
    }
}

namespace
{
// Sixteen bins' sums (four registers of real parts, four of imaginary) stay in registers over a
// run of partitions whose spectra sit one slot apart, newest first. Each operand's sixteen floats
// come in one four-register load: four loads and sixteen multiply-adds per sixteen bins and
// partition, 24 of the 32 registers.
inline void multiplyRun (float32x4_t (&re)[4], float32x4_t (&im)[4], const float* x, const float* h, int count,
                         long step, int binStride) noexcept
{
    for (int j = 0; j < count; ++j, x -= step, h += step)
    {
        const float32x4x4_t xr = vld1q_f32_x4 (x), xi = vld1q_f32_x4 (x + binStride);
        const float32x4x4_t hr = vld1q_f32_x4 (h), hi = vld1q_f32_x4 (h + binStride);

        for (int g = 0; g < 4; ++g)
        {
            re[g] = vfmaq_f32 (re[g], xr.val[g], hr.val[g]);
            im[g] = vfmaq_f32 (im[g], xr.val[g], hi.val[g]);
            re[g] = vfmsq_f32 (re[g], xi.val[g], hi.val[g]);
            im[g] = vfmaq_f32 (im[g], xi.val[g], hr.val[g]);
        }
    }
}
} // namespace

void multiplyPartitions (float* sum, const float* spectra, int slot, int count, const float* response,
                         int binStride, int begin, int end) noexcept
{
    const long slotFloats = 2L * binStride;

    for (int b = begin; b < end; b += 16)
    {
        float32x4_t re[4], im[4];
        for (int g = 0; g < 4; ++g)
            re[g] = im[g] = vdupq_n_f32 (0.0f);

        // Partitions 0..slot pair with slots slot..0, the rest with slots count - 1 down to slot + 1.
        multiplyRun (re, im, spectra + slot * slotFloats + b, response + b, slot + 1, slotFloats, binStride);
        multiplyRun (re, im, spectra + (count - 1) * slotFloats + b, response + (slot + 1) * slotFloats + b,
                     count - 1 - slot, slotFloats, binStride);

        vst1q_f32_x4 (sum + b, float32x4x4_t { { re[0], re[1], re[2], re[3] } });
        vst1q_f32_x4 (sum + binStride + b, float32x4x4_t { { im[0], im[1], im[2], im[3] } });
    }
}

void multiplyAddInterleave (const float* sum, const float* x, const float* h, int binStride, float* out,
                            int n) noexcept
{
    // The interleaving store (st2) writes real and imaginary parts in turn.
    for (int k = 0; k < n; k += 4)
    {
        const float32x4_t xr = vld1q_f32 (x + k), xi = vld1q_f32 (x + binStride + k);
        const float32x4_t hr = vld1q_f32 (h + k), hi = vld1q_f32 (h + binStride + k);
        const float32x4_t r = vfmsq_f32 (vfmaq_f32 (vld1q_f32 (sum + k), xr, hr), xi, hi);
        const float32x4_t i = vfmaq_f32 (vfmaq_f32 (vld1q_f32 (sum + binStride + k), xr, hi), xi, hr);
        vst2q_f32 (out + 2 * k, float32x4x2_t { { r, i } });
    }
}

void deinterleave (const float* interleaved, float* re, float* im, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const float32x4x2_t v = vld2q_f32 (interleaved + 2 * k);
        vst1q_f32 (re + k, v.val[0]);
        vst1q_f32 (im + k, v.val[1]);
    }

    for (; k < n; ++k)
    {
        re[k] = interleaved[2 * k];
        im[k] = interleaved[2 * k + 1];
    }
}

void interleave (const float* re, const float* im, float* interleaved, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
        vst2q_f32 (interleaved + 2 * k, float32x4x2_t { { vld1q_f32 (re + k), vld1q_f32 (im + k) } });

    for (; k < n; ++k)
    {
        interleaved[2 * k] = re[k];
        interleaved[2 * k + 1] = im[k];
    }
}

void twiddle (float* data, const float* twiddles, int n, bool conjugate) noexcept
{
    // (a + bi)(c + ei) = (ac - be) + (ae + bc)i; with the conjugate, (ac + be) + (bc - ae)i. The
    // de-interleaving loads (ld2) give the parts in registers of their own.
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const float32x4x2_t d = vld2q_f32 (data + 2 * k), t = vld2q_f32 (twiddles + 2 * k);
        const float32x4_t a = d.val[0], b = d.val[1], c = t.val[0], e = t.val[1];
        const float32x4x2_t product = conjugate
                                          ? float32x4x2_t { { vfmaq_f32 (vmulq_f32 (a, c), b, e),
                                                              vfmsq_f32 (vmulq_f32 (b, c), a, e) } }
                                          : float32x4x2_t { { vfmsq_f32 (vmulq_f32 (a, c), b, e),
                                                              vfmaq_f32 (vmulq_f32 (b, c), a, e) } };
        vst2q_f32 (data + 2 * k, product);
    }

    const float sign = conjugate ? -1.0f : 1.0f;
    for (; k < n; ++k)
    {
        const float a = data[2 * k], b = data[2 * k + 1];
        const float c = twiddles[2 * k], e = sign * twiddles[2 * k + 1];
        data[2 * k] = a * c - b * e;
        data[2 * k + 1] = a * e + b * c;
    }
}

} // namespace tarnhollow::convolution::kernels

#endif
