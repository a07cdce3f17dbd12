// The saved state as a VST3 host stores it: the built bundle under JUCE's own VST3 hosting.
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>

namespace
{
const char* const ids[] = { "reverb", "lofi", "input", "predelay", "length", "width",
                            "preamp", "noise", "flutter", "space", "output" };

/** A project's settings, as normalised values a host sends. */
const std::map<juce::String, float> projectSettings {
    { "reverb", 0.75f }, { "lofi", 0.3f },           { "input", 0.4f }, { "predelay", 0.25f },
    { "length", 0.4f },  { "width", 0.6f },          { "preamp", 0.5f }, { "noise", 0.1f },
    { "flutter", 0.2f }, { "space", 12.0f / 29.0f }, { "output", 0.55f },
};

void pumpMessages (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < end)
        if (! tarnhollow::dispatchNextMessage())
            juce::Thread::sleep (2);
}

void processSilence (juce::AudioPluginInstance& instance, int blocks = 2)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < blocks; ++i)
    {
        block.clear();
        instance.processBlock (block, midi);
    }
}

void setThroughHost (juce::AudioPluginInstance& instance, const std::map<juce::String, float>& settings)
{
    for (const auto& [id, normalised] : settings)
    {
        auto* p = HostFixture::parameter (instance, id);
        ASSERT_NE (p, nullptr) << id;
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }

    // Parameter changes reach the plug-in with the next processed block.
    processSilence (instance);
    pumpMessages (50);
}

juce::MemoryBlock hostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

/** The plug-in's own block inside the host's: JUCE's VST3 hosting keeps each part of the plug-in
    as base64 text; the component's part is the processor's block followed by the wrapper's
    private data. */
juce::MemoryBlock componentState (const juce::MemoryBlock& hostBlock)
{
    juce::MemoryBlock component;
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());

    if (xml != nullptr)
        if (auto* part = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (part->getAllSubText());

    return component;
}

std::uint32_t readLE32 (const juce::MemoryBlock& block, size_t offset)
{
    auto* b = static_cast<const std::uint8_t*> (block.getData()) + offset;
    return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
}
} // namespace

TEST (HostState, ProjectSavedLoadedIntoASecondInstanceAndSavedAgainIsTheSame)
{
    auto first = HostFixture::instantiate();
    ASSERT_NE (first, nullptr);
    setThroughHost (*first, projectSettings);

    for (auto* id : ids)
        EXPECT_NEAR (HostFixture::parameter (*first, id)->getValue(), projectSettings.at (id), 1.0e-6f) << id;

    const auto saved = hostState (*first);

    // What the host stored holds the plug-in's envelope, with the values the host set.
    const auto component = componentState (saved);
    ASSERT_GE (component.getSize(), 9u);
    EXPECT_EQ (readLE32 (component, 0), 0x21324356u);
    const auto length = readLE32 (component, 4);
    ASSERT_LT (8u + length, component.getSize());
    EXPECT_EQ (static_cast<const char*> (component.getData())[8 + length], 0);
    auto document = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + 8, (int) length));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "PARAMS");
    EXPECT_EQ (document->getNumChildElements(), 11);

    for (auto* e : document->getChildIterator())
        if (e->getStringAttribute ("id") == "space")
            EXPECT_EQ (e->getStringAttribute ("value"), "12.0");
        else if (e->getStringAttribute ("id") == "reverb")
            EXPECT_EQ (e->getStringAttribute ("value"), "75.0");

    // A second instance, as when the project is opened again.
    auto second = HostFixture::instantiate();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    processSilence (*second);
    pumpMessages (50);

    for (auto* id : ids)
    {
        SCOPED_TRACE (id);
        auto* a = HostFixture::parameter (*first, id);
        auto* b = HostFixture::parameter (*second, id);
        // The first instance's host still holds the normalised value it sent; the second one's
        // holds what the plug-in reports back, through its raw value: equal up to rounding.
        EXPECT_NEAR (b->getValue(), a->getValue(), 1.0e-6f);
        EXPECT_EQ (b->getText (b->getValue(), 100), a->getText (a->getValue(), 100));
    }

    EXPECT_EQ (hostState (*second), saved);
}

TEST (HostState, AnOpenEditorChangesNothingInTheSavedState)
{
    auto instance = HostFixture::instantiate();
    ASSERT_NE (instance, nullptr);
    setThroughHost (*instance, projectSettings);

    const auto neverOpened = hostState (*instance);

    // The editor is created as a host creates it, without being put on a screen.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth() * editor->getHeight(), 0) << "the plug-in's editor was not created";
    pumpMessages (300);
    processSilence (*instance);

    EXPECT_EQ (hostState (*instance), neverOpened) << "saved while the editor is open";

    editor.reset();
    pumpMessages (100);
    processSilence (*instance);

    EXPECT_EQ (hostState (*instance), neverOpened) << "saved after the editor closed";
}
