/*
 * Builds a fixed seven-second stereo test signal by writing clicks, a chord and a noise burst into
 * a cleared buffer at set times; the sound ends at 3.68 s and the rest stays silent.
 */
#include "TestSignal.h"

#include <cmath>

juce::AudioBuffer<float> makeTestSignal (double sampleRate)
{
    const auto seconds = [sampleRate] (double s) { return (int) std::lround (s * sampleRate); };
    juce::AudioBuffer<float> signal (2, seconds (7.0));
    signal.clear();

    // Clicks: a single full-scale sample each, left, centre, right.
    const float pans[][2] = { { 0.8f, 0.2f }, { 0.5f, 0.5f }, { 0.2f, 0.8f } };
    for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, seconds (0.1 + 0.5 * k), pans[k][ch]);

    // A minor chord with a gentle attack and release.
    const double freqs[] = { 220.0, 261.63, 329.63, 440.0 };
    const int chordStart = seconds (1.8), chordLength = seconds (1.2);
    for (int i = 0; i < chordLength; ++i)
    {
        const double t = i / sampleRate;
        // Rises over 20 ms, holds at 1 and falls over the last 0.3 s. Four sines at 0.12 each keep
        // the sum within 0.48.
        const double envelope = std::min ({ 1.0, t / 0.02, (chordLength - i) / (0.3 * sampleRate) });
        double sample = 0.0;
        for (auto f : freqs)
            sample += std::sin (2.0 * juce::MathConstants<double>::pi * f * t);

        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, chordStart + i, (float) (0.12 * envelope * sample));
    }

    // Noise burst, 80 ms, fixed seed.
    juce::Random random (20261216);
    // Each channel draws its own number, so left and right differ; values lie between -0.3 and
    // 0.3.
    const int burstStart = seconds (3.6), burstLength = seconds (0.08);
    for (int i = 0; i < burstLength; ++i)
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, burstStart + i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

    return signal;
}
