#include "ResponsePreparation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnhollow::convolution;

namespace
{
PreparedResponse prepare (const std::vector<std::vector<float>>& channels)
{
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    return prepareLikeJuceConvolution (pointers.data(), (int)pointers.size(),
                                       channels.empty() ? 0 : (int)channels.front().size());
}
} // namespace

// JUCE scales every channel by 0.125 / sqrt of the largest channel energy.
TEST (JucePreparation, ScalesAllChannelsByTheLoudestChannelsEnergy)
{
    const auto prepared = prepare ({{3.0f, 4.0f}, {1.0f, 0.0f}});
    ASSERT_EQ (prepared.numChannels(), 2);
    const float factor = 0.125f / 5.0f;
    EXPECT_EQ (prepared.channels[0], (std::vector<float>{3.0f * factor, 4.0f * factor}));
    EXPECT_EQ (prepared.channels[1], (std::vector<float>{1.0f * factor, 0.0f}));
}

TEST (JucePreparation, KeepsTwoChannelsAtMost)
{
    const auto prepared = prepare ({{1.0f}, {0.5f}, {100.0f}});
    ASSERT_EQ (prepared.numChannels(), 2);
    // The dropped third channel has no say in the factor.
    EXPECT_FLOAT_EQ (prepared.channels[0][0], 0.125f);
}

TEST (JucePreparation, AnEmptyResponseIsAScaledUnitImpulse)
{
    const auto prepared = prepare ({});
    ASSERT_EQ (prepared.numChannels(), 1);
    EXPECT_EQ (prepared.channels[0], (std::vector<float>{0.125f}));
}

TEST (JucePreparation, ANearlySilentResponseIsLeftAsItIs)
{
    // Energy below 1e-8: JUCE leaves the gain at 1.
    const auto prepared = prepare ({{1e-5f, -1e-5f}});
    EXPECT_EQ (prepared.channels[0], (std::vector<float>{1e-5f, -1e-5f}));
}

TEST (JucePreparation, SumsInSinglePrecisionInSampleOrder)
{
    // 1 followed by many tiny values: a double sum would count them, JUCE's float sum rounds
    // each one away, so the factor stays exactly 0.125.
    std::vector<float> channel (1000, 1e-5f);
    channel[0] = 1.0f;
    const float* p[1] = {channel.data()};
    EXPECT_EQ (juceNormalisationFactor (p, 1, 1000), 0.125f);
}
