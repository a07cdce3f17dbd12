#include "ResponsePreparation.h"

#include <algorithm>
#include <cmath>

namespace tarnhollow::convolution
{

std::vector<const float*> PreparedResponse::pointers() const
{
    std::vector<const float*> result;
    for (const auto& c : channels)
        result.push_back (c.data());
    return result;
}

float juceNormalisationFactor (const float* const* channels, int numChannels, int numSamples) noexcept
{
    float largest = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        // One float sum in sample order, as std::accumulate runs it in JUCE; this file is built
        // without contracting multiply-adds so the rounding matches JUCE's baseline build.
        float sum = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            sum = sum + channels[c][i] * channels[c][i];

        largest = std::max (largest, sum);
    }

    if (largest < 1e-8f)
        return 1.0f;

    return 0.125f / std::sqrt (largest);
}

PreparedResponse prepareLikeJuceConvolution (const float* const* channels, int numChannels, int numSamples)
{
    PreparedResponse result;
    const int kept = std::min (numChannels, 2);

    if (channels == nullptr || kept <= 0 || numSamples <= 0)
    {
        result.channels.assign (1, std::vector<float> (1, 1.0f));
    }
    else
    {
        for (int c = 0; c < kept; ++c)
            result.channels.emplace_back (channels[c], channels[c] + numSamples);
    }

    const auto pointers = result.pointers();
    const float factor = juceNormalisationFactor (pointers.data(), result.numChannels(), result.length());

    for (auto& channel : result.channels)
        for (auto& x : channel)
            x *= factor;

    return result;
}

} // namespace tarnhollow::convolution
