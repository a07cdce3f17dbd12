#include "LofiStage.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
 #include <immintrin.h>
#elif defined(__aarch64__)
 #include <arm_neon.h>
#endif

namespace
{
constexpr double piTimesCorner = 25132.741228718343; // pi x 8000 Hz
constexpr double cornerHz = 8000.0;
// Closer to Nyquist than this, the poles sit so near -1 that float coefficients ring or blow up.
constexpr double highestCornerShare = 0.45;
constexpr float twoPi = 6.2831855f;
constexpr float preampThresholdDb = 0.01f;
constexpr float filterFlushLevel = 1.0e-8f;
constexpr int holdPeriod = 8;
constexpr float noisePeak = 0.02f;

// The saturation's loop is built twice where the compiler can: for x86-64-v3 (AVX2, eight samples
// an instruction) and for the baseline, picked once at load time by the CPU's features.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
 #define TARNHOLLOW_WIDE __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define TARNHOLLOW_WIDE
#endif

TARNHOLLOW_WIDE void saturate (float* x, int numSamples, float drive) noexcept;
TARNHOLLOW_WIDE void phasesToDelays (float* delays, int numSamples, float baseSeconds, float depth,
                                     double sampleRate) noexcept;
TARNHOLLOW_WIDE void drawNoise (juce::int64& seed, float* draws, int numDraws) noexcept;
TARNHOLLOW_WIDE void addDraws (float* left, float* right, const float* draws, int numSamples, float amplitude) noexcept;

/** e^y for 0 <= y <= 40, within 2e-7 of the true value's size: 2^n by the exponent bits times a
    degree-6 fit of e^r on |r| <= ln 2 / 2. Branch-free, so the pre-amp's loop vectorises. */
inline float expNonNegative (float y) noexcept
{
    const int n = (int) (y * 1.44269504f + 0.5f);
    const float r = (y - (float) n * 0.693359375f) + (float) n * 2.12194440e-4f;
    float p = 0.001394460926f;
    p = p * r + 0.008371918086f;
    p = p * r + 0.04166628022f;
    p = p * r + 0.1666645581f;
    p = p * r + 0.5000000084f;
    p = p * r + 1.000000028f;
    p = p * r + 1.0f;

    std::int32_t bits;
    std::memcpy (&bits, &p, sizeof bits);
    bits += n << 23;
    std::memcpy (&p, &bits, sizeof p);
    return p;
}

/** tanh to within a few units in the last place of tanhf, without a call into libm: an odd
    polynomial near zero, 1 - 2 / (e^2|x| + 1) further out, 1 beyond 20; NaN gives +-1. */
inline float fastTanh (float x) noexcept
{
    const float ax = std::abs (x);
    const float t = x * x;
    float q = -0.005810467110f;
    q = q * t + 0.02073152839f;
    q = q * t - 0.05376731333f;
    q = q * t + 0.1333176165f;
    q = q * t - 0.3333329315f;
    const float near = x + x * t * q;

    // NaN takes the saturated branch too (the comparison fails), so no conversion below sees it.
    const float e = expNonNegative (2.0f * ax < 40.0f ? 2.0f * ax : 40.0f);
    const float far = std::copysign (1.0f - 2.0f / (e + 1.0f), x);

    // The choice by masks rather than a branch: compilers keep it vectorised for every
    // instruction set.
    std::uint32_t nearBits, farBits;
    std::memcpy (&nearBits, &near, sizeof nearBits);
    std::memcpy (&farBits, &far, sizeof farBits);
    const std::uint32_t takeNear = 0u - (std::uint32_t) (ax < 0.625f);
    const std::uint32_t bits = (nearBits & takeNear) | (farBits & ~takeNear);
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}
} // namespace

float bitCrush (float x) noexcept
{
    // std::round, halves away from zero, without the call into libm: the difference from the
    // truncation is exact in float.
    const float v = x * 128.0f;
    if (! (std::abs (v) < 8388608.0f)) // already whole (or not a number)
        return v / 128.0f;
    const float whole = (float) (int) v;
    const float rest = v - whole;
    const float rounded = rest >= 0.5f ? whole + 1.0f : (rest <= -0.5f ? whole - 1.0f : whole);
    return rounded / 128.0f;
}

void designLofiFilter (LofiFilter& filter, double sampleRate) noexcept
{
    const auto piFc = cornerHz <= highestCornerShare * sampleRate
                          ? piTimesCorner
                          : juce::MathConstants<double>::pi * highestCornerShare * sampleRate;
    const auto c = 1.0 / std::tan (piFc / sampleRate);
    const auto a0 = 1.0 + std::sqrt (2.0) * c + c * c;

    filter.b0 = (float) (1.0 / a0);
    filter.b1 = (float) (2.0 / a0);
    filter.b2 = (float) (1.0 / a0);
    filter.a1 = (float) (2.0 * (1.0 - c * c) / a0);
    filter.a2 = (float) ((1.0 - std::sqrt (2.0) * c + c * c) / a0);

    for (int ch = 0; ch < 2; ++ch)
        filter.s1[ch] = filter.s2[ch] = 0.0f;

    filter.idle = false;
}

void restartLofi (LofiFilter& filter, float (&holdValue)[2], int (&holdCounter)[2]) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        filter.s1[ch] = filter.s2[ch] = 0.0f;
        holdValue[ch] = 0.0f;
        holdCounter[ch] = 0;
    }

    filter.idle = false;
}

FlutterSettings flutterForBlock (float flutterAmount, float sampleRate) noexcept
{
    const float rate = 0.1f + 3.4f * flutterAmount;
    return { flutterAmount * maxFlutterDepthSeconds, rate * twoPi / sampleRate };
}

float nextFlutterOffset (float& phase, const FlutterSettings& settings) noexcept
{
    const float s = sinf (phase);
    phase += settings.increment;

    if (phase > twoPi)
        phase -= twoPi;

    return (s * 0.5f + 0.5f) * settings.depth;
}

void flutterDelaySamples (float& phase, const FlutterSettings& settings, float baseSeconds, double sampleRate,
                          float* delays, int numSamples) noexcept
{
    if (settings.depth == 0.0f)
    {
        // No flutter: a steady delay, and the phase moves on as it would have.
        const float steady = (float) ((double) baseSeconds * sampleRate);
        for (int i = 0; i < numSamples; ++i)
        {
            delays[i] = steady;
            phase += settings.increment;
            if (phase > twoPi)
                phase -= twoPi;
        }
        return;
    }

    // The phases, in the order nextFlutterOffset steps them...
    for (int i = 0; i < numSamples; ++i)
    {
        delays[i] = phase;
        phase += settings.increment;
        if (phase > twoPi)
            phase -= twoPi;
    }

    // ...then their sines in one vectorised pass.
    phasesToDelays (delays, numSamples, baseSeconds, settings.depth, sampleRate);
}

namespace
{
TARNHOLLOW_WIDE void phasesToDelays (float* delays, int numSamples, float baseSeconds, float depth,
                                     double sampleRate) noexcept
{
    // sin (p) = -sin (p - pi), folded into [-pi/2, pi/2] and fitted there by an odd polynomial
    // (within 1e-8).
    constexpr float pi = 3.14159265f, halfPi = 1.57079633f;
    for (int i = 0; i < numSamples; ++i)
    {
        float y = delays[i] - pi;
        y = y > halfPi ? pi - y : (y < -halfPi ? -pi - y : y);
        const float t = y * y;
        float p = 2.598102772e-06f;
        p = p * t - 1.980475172e-04f;
        p = p * t + 8.332963964e-03f;
        p = p * t - 0.1666665152f;
        p = p * t + 0.9999999828f;
        const float s = -(y * p);
        const float seconds = baseSeconds + (s * 0.5f + 0.5f) * depth;
        delays[i] = (float) ((double) seconds * sampleRate);
    }
}

TARNHOLLOW_WIDE void addDraws (float* left, float* right, const float* draws, int numSamples, float amplitude) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = amplitude * (2.0f * draws[i] - 1.0f);
        left[i] += v;
        right[i] += v;
    }
}
} // namespace

namespace
{
/** One sample of the ring's read, as PreDelay::run interpolates it. */
inline void readOne (const float* ring, int mask, int writeIndex, const float* delays, float* left, float* right,
                     int i) noexcept
{
    const int whole = (int) delays[i];
    const float fraction = delays[i] - (float) whole;
    const int newer = (writeIndex + i - whole) & mask;
    const int older = (newer - 1) & mask;
    left[i] = ring[2 * newer] + fraction * (ring[2 * older] - ring[2 * newer]);
    if (right != nullptr)
        right[i] = ring[2 * newer + 1] + fraction * (ring[2 * older + 1] - ring[2 * newer + 1]);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
/** Eight samples at a time: the places in the ring worked out in vector registers, the pairs
    fetched by gathers. Multiplies and adds stay apart (no fused multiply-add), so the samples are
    the sample-by-sample line's to the bit. */
__attribute__ ((target ("arch=x86-64-v3"), optimize ("fp-contract=off"))) void readRingWide (const float* ring, int mask, int writeIndex,
                                                               const float* delays, float* left, float* right,
                                                               int numSamples) noexcept
{
    const __m256i maskV = _mm256_set1_epi32 (mask), one = _mm256_set1_epi32 (1);
    const __m256i lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        const __m256 d = _mm256_loadu_ps (delays + i);
        const __m256i whole = _mm256_cvttps_epi32 (d);
        const __m256 fraction = _mm256_sub_ps (d, _mm256_cvtepi32_ps (whole));
        const __m256i at = _mm256_add_epi32 (_mm256_set1_epi32 (writeIndex + i), lanes);
        const __m256i newer = _mm256_and_si256 (_mm256_sub_epi32 (at, whole), maskV);
        const __m256i older = _mm256_and_si256 (_mm256_sub_epi32 (newer, one), maskV);
        const __m256i newerL = _mm256_add_epi32 (newer, newer), olderL = _mm256_add_epi32 (older, older);

        const __m256 a = _mm256_i32gather_ps (ring, newerL, 4), b = _mm256_i32gather_ps (ring, olderL, 4);
        _mm256_storeu_ps (left + i, _mm256_add_ps (a, _mm256_mul_ps (fraction, _mm256_sub_ps (b, a))));

        if (right != nullptr)
        {
            const __m256 c = _mm256_i32gather_ps (ring + 1, newerL, 4), e = _mm256_i32gather_ps (ring + 1, olderL, 4);
            _mm256_storeu_ps (right + i, _mm256_add_ps (c, _mm256_mul_ps (fraction, _mm256_sub_ps (e, c))));
        }
    }

    for (; i < numSamples; ++i)
        readOne (ring, mask, writeIndex, delays, left, right, i);
}
#endif

void readRingBaseline (const float* ring, int mask, int writeIndex, const float* delays, float* left, float* right,
                       int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        readOne (ring, mask, writeIndex, delays, left, right, i);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
const bool gathers = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("x86-64-v3") != 0; }();
#endif
} // namespace

void readPreDelayRing (const float* ring, int mask, int writeIndex, const float* delays, float* left, float* right,
                       int numSamples) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    if (gathers)
        return readRingWide (ring, mask, writeIndex, delays, left, right, numSamples);
#endif
    readRingBaseline (ring, mask, writeIndex, delays, left, right, numSamples);
}

namespace
{
// The generator's step, s' = (s * a + c) mod 2^48, taken k steps at once: four lanes four steps
// apart advance together, and every lane's draw is the scalar generator's, bit for bit.
constexpr std::uint64_t noiseMultiplier = 0x5deece66dULL, noiseIncrement = 11, noiseMask = 0xffffffffffffULL;

constexpr std::uint64_t multiplierAfter (int k) noexcept
{
    std::uint64_t a = 1;
    for (int i = 0; i < k; ++i)
        a = (a * noiseMultiplier) & noiseMask;
    return a;
}

constexpr std::uint64_t incrementAfter (int k) noexcept
{
    std::uint64_t c = 0;
    for (int i = 0; i < k; ++i)
        c = (c * noiseMultiplier + noiseIncrement) & noiseMask;
    return c;
}

#if defined(__aarch64__)
/** The same four lanes in NEON, which has no 64-bit multiply: each lane's product mod 2^64 is the
    low halves' widened product plus the cross products' low words moved up 32 bits (only the low
    48 bits matter). NEON converts unsigned words to float directly, rounding as the scalar
    conversion does, and times 2^-32 is exact, so the draws are the scalar generator's to the bit. */
void drawNoise (juce::int64& seed, float* draws, int numDraws) noexcept
{
    int i = 0;

    if (numDraws >= 4)
    {
        NoiseGenerator g { seed };
        std::uint64_t firstSeeds[4];
        for (auto& s : firstSeeds)
        {
            g.nextFloat();
            s = (std::uint64_t) g.seed;
        }

        constexpr std::uint64_t a4 = multiplierAfter (4);
        const uint32x2_t aLow = vdup_n_u32 ((std::uint32_t) a4), aHigh = vdup_n_u32 ((std::uint32_t) (a4 >> 32));
        const uint64x2_t c4 = vdupq_n_u64 (incrementAfter (4)), mask = vdupq_n_u64 (noiseMask);
        const float32x4_t one = vdupq_n_f32 (1.0f), belowOne = vdupq_n_f32 (1.0f - std::numeric_limits<float>::epsilon());
        const float32x4_t toUnit = vdupq_n_f32 (1.0f / 4294967296.0f);

        const auto advance = [&] (uint64x2_t s) noexcept
        {
            const uint32x2_t sLow = vmovn_u64 (s), sHigh = vshrn_n_u64 (s, 32);
            const uint32x2_t cross = vmla_u32 (vmul_u32 (sHigh, aLow), sLow, aHigh);
            const uint64x2_t product = vaddq_u64 (vmull_u32 (sLow, aLow), vshll_n_u32 (cross, 32));
            return vandq_u64 (vaddq_u64 (product, c4), mask);
        };

        uint64x2_t s01 = vld1q_u64 (firstSeeds), s23 = vld1q_u64 (firstSeeds + 2);

        for (; i + 4 <= numDraws; i += 4)
        {
            const uint32x4_t word = vcombine_u32 (vshrn_n_u64 (s01, 16), vshrn_n_u64 (s23, 16));
            const float32x4_t value = vmulq_f32 (vcvtq_f32_u32 (word), toUnit);
            vst1q_f32 (draws + i, vbslq_f32 (vceqq_f32 (value, one), belowOne, value));

            seed = (juce::int64) vgetq_lane_u64 (s23, 1);
            s01 = advance (s01);
            s23 = advance (s23);
        }
    }

    NoiseGenerator g { seed };
    for (; i < numDraws; ++i)
        draws[i] = g.nextFloat();
    seed = g.seed;
}
#else
TARNHOLLOW_WIDE void drawNoise (juce::int64& seed, float* draws, int numDraws) noexcept
{
    using Seeds = std::uint64_t __attribute__ ((vector_size (32)));
    using Words = std::int32_t __attribute__ ((vector_size (16)));
    using Floats = float __attribute__ ((vector_size (16)));

    int i = 0;

    if (numDraws >= 4)
    {
        NoiseGenerator g { seed };
        Seeds s;
        for (int k = 0; k < 4; ++k)
        {
            g.nextFloat();
            s[k] = (std::uint64_t) g.seed;
        }

        const Seeds a4 = Seeds {} + multiplierAfter (4), c4 = Seeds {} + incrementAfter (4), mask = Seeds {} + noiseMask;
        const Floats one = Floats {} + 1.0f, belowOne = Floats {} + (1.0f - std::numeric_limits<float>::epsilon());

        for (; i + 4 <= numDraws; i += 4)
        {
            // (uint32) (seed >> 16) to float as the scalar conversion rounds it: both 16-bit halves
            // are exact, so their sum is rounded once, the same way.
            const Seeds word = (s >> 16) & 0xffffffffULL;
            const Words high = __builtin_convertvector (word >> 16, Words);
            const Words low = __builtin_convertvector (word & 0xffffULL, Words);
            const Floats value = (__builtin_convertvector (high, Floats) * 65536.0f + __builtin_convertvector (low, Floats))
                                 / 4294967296.0f;
            const Floats draw = value == one ? belowOne : value;
            std::memcpy (draws + i, &draw, sizeof (draw));

            seed = (juce::int64) s[3];
            s = (s * a4 + c4) & mask;
        }
    }

    NoiseGenerator g { seed };
    for (; i < numDraws; ++i)
        draws[i] = g.nextFloat();
    seed = g.seed;
}
#endif
} // namespace

void applyPreamp (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float preampDb) noexcept
{
    if (! (preampDb > preampThresholdDb))
        return;

    const float drive = juce::Decibels::decibelsToGain (preampDb * 0.5f);

    for (int ch = 0; ch < numChannels; ++ch)
        saturate (block.getWritePointer (ch), numSamples, drive);
}

namespace
{
TARNHOLLOW_WIDE void saturate (float* x, int numSamples, float drive) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        x[i] = fastTanh (x[i] * drive);
}
} // namespace

namespace
{
/** One channel's filter state and hold, as runLofiPath keeps it. */
void runLofiChannel (float* x, int numSamples, float& heldValue, int& holdCounter, const LofiFilter& f,
                     float& state1, float& state2, float (*crusher) (float)) noexcept
{
    // Locals: the stores to x could otherwise alias the coefficients and force their reloads.
    const float b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    float s1 = state1, s2 = state2;
    int counter = holdCounter;
    float held = heldValue;
    // The held value only changes every holdPeriod samples, and so does its reduction.
    float q = crusher (held);

    for (int i = 0; i < numSamples;)
    {
        if (counter < 2)
        {
            held = x[i];
            counter = holdPeriod + 1;
            q = crusher (held);
        }

        // The samples until the next pick-up all filter the same q.
        const int run = juce::jmin (counter - 1, numSamples - i);
        counter -= run;
        const float q0 = b0 * q, q1 = b1 * q, q2 = b2 * q;

        for (const int end = i + run; i < end; ++i)
        {
            float y = q0 + s1;

            // Explicit flush: the filter's tail would otherwise crawl through denormals.
            y = std::abs (y) <= filterFlushLevel ? 0.0f : y;

            s1 = q1 - a1 * y + s2;
            s2 = q2 - a2 * y;
            x[i] = y;
        }
    }

    state1 = s1;
    state2 = s2;
    holdCounter = counter;
    heldValue = held;
}

// Two lanes, left and right: the filter's recursion is serial in time, so the channels share
// its instructions instead.
using Pair = float __attribute__ ((vector_size (8)));
using PairBits = std::int32_t __attribute__ ((vector_size (8)));

/** Both channels at once, when their holds run in step (as they do from preparation on):
    the same arithmetic lane by lane as runLofiChannel. */
template <bool mixIntoInput>
void runLofiPair (float* left, float* right, int numSamples, float (&holdValue)[2], int& holdCounter,
                  LofiFilter& f, float (*crusher) (float), float lofiMix = 1.0f) noexcept
{
    const Pair wetShare = { lofiMix, lofiMix }, cleanShare = { 1.0f - lofiMix, 1.0f - lofiMix };
    const Pair b0 = { f.b0, f.b0 }, b1 = { f.b1, f.b1 }, b2 = { f.b2, f.b2 };
    const Pair a1 = { f.a1, f.a1 }, a2 = { f.a2, f.a2 };
    const Pair flush = { filterFlushLevel, filterFlushLevel };
    const PairBits absMask = { 0x7fffffff, 0x7fffffff };
    Pair s1 = { f.s1[0], f.s1[1] }, s2 = { f.s2[0], f.s2[1] };
    Pair held = { holdValue[0], holdValue[1] };
    Pair q = { crusher (held[0]), crusher (held[1]) };
    int counter = holdCounter;

    for (int i = 0; i < numSamples;)
    {
        if (counter < 2)
        {
            held = Pair { left[i], right[i] };
            counter = holdPeriod + 1;
            q = Pair { crusher (held[0]), crusher (held[1]) };
        }

        const int run = juce::jmin (counter - 1, numSamples - i);
        counter -= run;
        const Pair q0 = b0 * q, q1 = b1 * q, q2 = b2 * q;

        for (const int end = i + run; i < end; ++i)
        {
            // The magnitude by its sign bit and the flush by a mask: two instructions where the
            // comparisons and blends took eight, with the same results.
            Pair y = q0 + s1;
            const Pair magnitude = (Pair) ((PairBits) y & absMask);
            y = (Pair) ((PairBits) y & ~(magnitude <= flush));

            s1 = q1 - a1 * y + s2;
            s2 = q2 - a2 * y;

            if constexpr (mixIntoInput)
                y = Pair { left[i], right[i] } * cleanShare + y * wetShare;

            left[i] = y[0];
            right[i] = y[1];
        }
    }

    f.s1[0] = s1[0];
    f.s1[1] = s1[1];
    f.s2[0] = s2[0];
    f.s2[1] = s2[1];
    holdValue[0] = held[0];
    holdValue[1] = held[1];
    holdCounter = counter;
}
} // namespace

void runLofiPath (juce::AudioBuffer<float>& lofiBuffer, int numChannels, int numSamples,
                  float (&holdValue)[2], int (&holdCounter)[2], LofiFilter& f,
                  float (*crusher) (float)) noexcept
{
    if (numChannels >= 2 && holdCounter[0] == holdCounter[1])
    {
        runLofiPair<false> (lofiBuffer.getWritePointer (0), lofiBuffer.getWritePointer (1), numSamples, holdValue,
                            holdCounter[0], f, crusher);
        holdCounter[1] = holdCounter[0];
        return;
    }

    for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
        runLofiChannel (lofiBuffer.getWritePointer (ch), numSamples, holdValue[ch], holdCounter[ch], f,
                        f.s1[ch], f.s2[ch], crusher);
}

void runLofiPathAndMix (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& lofiBuffer, int numChannels,
                        int numSamples, float (&holdValue)[2], int (&holdCounter)[2], LofiFilter& filter,
                        float (*crusher) (float), float lofiMix) noexcept
{
    if (numChannels == 2 && holdCounter[0] == holdCounter[1])
    {
        runLofiPair<true> (block.getWritePointer (0), block.getWritePointer (1), numSamples, holdValue,
                           holdCounter[0], filter, crusher, lofiMix);
        holdCounter[1] = holdCounter[0];
        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        lofiBuffer.copyFrom (ch, 0, block, ch, 0, numSamples);

    runLofiPath (lofiBuffer, numChannels, numSamples, holdValue, holdCounter, filter, crusher);
    mixLofi (block, lofiBuffer, numChannels, numSamples, lofiMix);
}

void mixLofi (juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& lofiBuffer,
              int numChannels, int numSamples, float lofiMix) noexcept
{
    const float cleanShare = 1.0f - lofiMix;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = block.getWritePointer (ch);
        const auto* l = lofiBuffer.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
            x[i] = x[i] * cleanShare + l[i] * lofiMix;
    }
}

void addNoise (juce::AudioBuffer<float>& block, int numChannels, int numSamples, float noiseAmount,
               NoiseGenerator& noiseL, NoiseGenerator& noiseR) noexcept
{
    if (! (noiseAmount > 0.0001f))
        return;

    const float amplitude = noiseAmount * noisePeak;
    auto* left = block.getWritePointer (0);
    auto* right = numChannels > 1 ? block.getWritePointer (1) : nullptr;

    // Generators at the same point of their sequence (as prepared) give the same noise: one draw
    // serves both channels.
    if (right != nullptr && noiseL.seed == noiseR.seed)
    {
        // The generator is serial; the scaling and adding vectorise in their own pass, over
        // chunks of a stack buffer.
        constexpr int chunk = 256;
        float draws[chunk];

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int m = std::min (chunk, numSamples - start);
            drawNoise (noiseL.seed, draws, m);
            addDraws (left + start, right + start, draws, m, amplitude);
        }

        noiseR.seed = noiseL.seed;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += amplitude * (2.0f * noiseL.nextFloat() - 1.0f);

        if (right != nullptr)
            right[i] += amplitude * (2.0f * noiseR.nextFloat() - 1.0f);
    }
}
