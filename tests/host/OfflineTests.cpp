// A host exporting through the built bundle (VST3 process mode "offline"): automation of Space and
// Length lands in the block that brings it, and two exports of one project are the same file.
#include "HostFixture.h"
#include "../support/SignalChecks.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256, blocks = 60, changeBlock = 37;

struct Change
{
    const char* id;
    const char* from;
    const char* to;
};

void setText (juce::AudioPluginInstance& instance, const char* id, const juce::String& text)
{
    auto* p = HostFixture::parameter (instance, id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->getValueForText (text));
}

/** One export: the host's own thread runs the blocks back to back, as fast as the plug-in allows,
    and automates the parameter at the start of changeBlock when told to. */
juce::AudioBuffer<float> exportOnce (const Change& change, bool automated)
{
    juce::AudioBuffer<float> out (2, block * blocks);
    out.clear();

    auto instance = HostFixture::instantiate (rate, block);
    if (instance == nullptr)
        return out;

    setText (*instance, "reverb", "100");
    setText (*instance, "predelay", "1");
    setText (*instance, change.id, change.from);
    instance->setNonRealtime (true);
    instance->prepareToPlay (rate, block);

    auto* parameter = HostFixture::parameter (*instance, change.id);
    const auto target = parameter->getValueForText (change.to);
    const auto signal = steadyNoise (block * blocks);

    std::thread renderer ([&]
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            if (automated && b == changeBlock)
                parameter->setValueNotifyingHost (target);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * block, signal, ch, b * block, block);

            juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), 2, b * block, block);
            instance->processBlock (chunk, midi);
        }
    });
    renderer.join();

    instance->releaseResources();
    return out;
}

} // namespace

TEST (HostOffline, AnExportHearsAChangeOfSpaceOrLengthInTheBlockThatBringsItEveryTime)
{
    for (const auto& change : { Change { "space", "Shallow Cave", "Glass Vase" }, Change { "length", "100", "25" } })
    {
        SCOPED_TRACE (change.id);

        const auto first = exportOnce (change, true);
        const auto second = exportOnce (change, true);
        const auto unchanged = exportOnce (change, false);
        const int total = block * blocks;

        EXPECT_EQ (maxDifferenceIn (first, second, 0, total), 0.0f) << "two exports of the same project must be identical";
        EXPECT_EQ (maxDifferenceIn (first, unchanged, 0, changeBlock * block), 0.0f)
            << "nothing may change before the automation point";
        EXPECT_GT (maxDifferenceIn (first, unchanged, changeBlock * block, block), 1.0e-3f)
            << "the change must start fading in within the block that brings it";
    }
}
