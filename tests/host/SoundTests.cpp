// What a host hears from the built bundle.
#include "HostFixture.h"
#include "../support/SignalChecks.h"
#include "ImpulseShaping.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace
{
/** Processes silence in real time so the plug-in's background engine build finishes and fades in. */
void settle (juce::AudioPluginInstance& instance, int block, double milliseconds = 600.0)
{
    juce::AudioBuffer<float> silence (2, block);
    juce::MidiBuffer midi;
    const auto until = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        silence.clear();
        instance.processBlock (silence, midi);
        juce::Thread::sleep (2);
    }
}

juce::AudioBuffer<float> responseFile (const char* fileName)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = juce::File (TARNHOLLOW_SOURCE_DIR).getChildFile ("resources/impulses").getChildFile (fileName);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> r ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&r, 0, r.getNumSamples(), 0, true, true);
    return r;
}
} // namespace

TEST (HostSound, AnImpulseComesOutAsTheSpacesNormalisedResponseAfterThePreDelay)
{
    const double rate = 48000.0;
    const int block = 512;
    auto instance = HostFixture::instantiate (rate, block);
    ASSERT_NE (instance, nullptr);

    HostFixture::parameter (*instance, "reverb")->setValueNotifyingHost (1.0f);
    HostFixture::parameter (*instance, "predelay")->setValueNotifyingHost (0.0f); // 1 ms
    auto* space = HostFixture::parameter (*instance, "space");
    space->setValueNotifyingHost (space->getValueForText ("Tin Can Telephone"));
    instance->prepareToPlay (rate, block);
    settle (*instance, block);

    // What the plug-in should play: the response normalised to a peak of 1 and convolved by JUCE.
    auto response = responseFile ("Tin_Can_Telephone.wav");
    shapeImpulseToLength (response, 1.0f);
    normalisePeak (response);
    juce::dsp::Convolution reference;
    reference.prepare ({ rate, (juce::uint32) block, 2 });
    reference.loadImpulseResponse (std::move (response), rate, juce::dsp::Convolution::Stereo::yes,
                                   juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);

    const int length = 8 * block;
    juce::AudioBuffer<float> expected (2, length), heard (2, length);
    juce::MidiBuffer midi;
    for (int attempt = 0; attempt < 200 && reference.getCurrentIRSize() != 2313; ++attempt)
    {
        juce::AudioBuffer<float> silence (2, block);
        silence.clear();
        juce::dsp::AudioBlock<float> b (silence);
        reference.process (juce::dsp::ProcessContextReplacing<float> (b));
        juce::Thread::sleep (5);
    }
    ASSERT_EQ (reference.getCurrentIRSize(), 2313);
    reference.reset();

    expected.clear();
    heard.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        expected.setSample (ch, 0, 1.0f);
        heard.setSample (ch, 0, 1.0f);
    }

    for (int start = 0; start < length; start += block)
    {
        juce::dsp::AudioBlock<float> e (expected.getArrayOfWritePointers(), 2, (size_t) start, (size_t) block);
        reference.process (juce::dsp::ProcessContextReplacing<float> (e));

        juce::AudioBuffer<float> chunk (heard.getArrayOfWritePointers(), 2, start, block);
        instance->processBlock (chunk, midi);
    }

    const int preDelay = 48; // 1 ms at 48 kHz
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        peak = std::max (peak, expected.getMagnitude (ch, 0, length));
    ASSERT_GT (peak, 0.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LT (heard.getMagnitude (ch, 0, preDelay), 1.0e-6f * peak) << "nothing before the pre-delay";
        for (int i = 0; i + preDelay < length; ++i)
            ASSERT_NEAR (heard.getSample (ch, i + preDelay), expected.getSample (ch, i), 1.0e-5f * peak)
                << "channel " << ch << ", sample " << i << " of the response";
    }
}

TEST (HostSound, AutomatedSpaceChangeIsHeardWithNoEditorAndCrossfadesWithoutAJump)
{
    const double rate = 48000.0;
    const int block = 256;
    auto instance = HostFixture::instantiate (rate, block);
    ASSERT_NE (instance, nullptr);

    auto* space = HostFixture::parameter (*instance, "space");
    HostFixture::parameter (*instance, "reverb")->setValueNotifyingHost (1.0f);
    space->setValueNotifyingHost (space->getValueForText ("Boiler Room"));
    instance->prepareToPlay (rate, block);
    settle (*instance, block);

    // The host's audio thread plays a sine and, after a second, automates "space".
    const int total = (int) (3.0 * rate) / block * block;
    const int switchAt = (int) (1.0 * rate) / block * block;
    juce::AudioBuffer<float> heard (2, total);
    std::atomic<bool> automated { false };

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < total; start += block)
        {
            for (int i = 0; i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    heard.setSample (ch, start + i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) (start + i) / (float) rate));

            if (start == switchAt)
            {
                space->setValueNotifyingHost (space->getValueForText ("Vinyl Listening Booth"));
                automated = true;
            }

            juce::AudioBuffer<float> chunk (heard.getArrayOfWritePointers(), 2, start, block);
            instance->processBlock (chunk, midi);
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * block / rate)));
        }
    });

    // No window is ever opened: the plug-in serves the change on its own.
    HostFixture::pumpUntil ([&] { return automated.load(); }, 10000);
    HostFixture::pumpFor (2200);
    audio.join();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    const float before = largestStep (heard, switchAt - (int) (0.3 * rate), switchAt);
    const float after = largestStep (heard, total - (int) (0.3 * rate), total);
    const float throughout = largestStep (heard, switchAt - (int) (0.05 * rate), total); // the sine's onset has died away
    // The new room's reverb of the tone builds up from silence while it fades in, and that onset is
    // steeper than the settled tone; an unfaded switch steps by the rooms' difference in level (about
    // 0.16 here) and a dry burst by the tone itself (0.5 x 2 pi 440 / 48000, about 0.029).
    EXPECT_LE (throughout, std::max (before, after) * 2.0f + 1.0e-3f)
        << "the change of space must fade, not jump (steady steps " << before << " and " << after << ")";

    const float levelBefore = heard.getRMSLevel (0, switchAt - (int) (0.3 * rate), (int) (0.3 * rate));
    const float levelAfter = heard.getRMSLevel (0, total - (int) (0.3 * rate), (int) (0.3 * rate));
    EXPECT_GT (std::abs (juce::Decibels::gainToDecibels (levelAfter / levelBefore)), 0.5f)
        << "the new space must actually be playing by the end";
}

TEST (HostSound, ARestoredProjectPlaysItsSpaceWithNoEditor)
{
    // As a host reopens a session: the state arrives on a loading thread of the host's, before the
    // plug-in is activated or while it already plays, and no window is opened.
    const double rate = 48000.0;
    const int block = 512, length = 16 * block;

    juce::MemoryBlock saved;
    {
        auto source = HostFixture::instantiate (rate, block);
        ASSERT_NE (source, nullptr);
        auto* space = HostFixture::parameter (*source, "space");
        space->setValueNotifyingHost (space->getValueForText ("Glass Vase"));
        HostFixture::parameter (*source, "reverb")->setValueNotifyingHost (1.0f);
        source->getStateInformation (saved);
    }

    auto reference = HostFixture::instantiate (rate, block);
    auto* referenceSpace = HostFixture::parameter (*reference, "space");
    referenceSpace->setValueNotifyingHost (referenceSpace->getValueForText ("Glass Vase"));
    HostFixture::parameter (*reference, "reverb")->setValueNotifyingHost (1.0f);
    reference->prepareToPlay (rate, block);
    const auto expected = HostFixture::impulseAnswerAfterBlocks (*reference, block, length);

    auto untouched = HostFixture::instantiate (rate, block);
    HostFixture::parameter (*untouched, "reverb")->setValueNotifyingHost (1.0f);
    untouched->prepareToPlay (rate, block);
    const auto shallowCave = HostFixture::impulseAnswerAfterBlocks (*untouched, block, length);
    ASSERT_GT (maxDifferenceIn (expected, shallowCave, 0, length), 1.0e-2f) << "the two spaces must sound apart";

    for (const bool whilePlaying : { false, true })
    {
        SCOPED_TRACE (whilePlaying ? "restored while playing" : "restored before activation");
        auto instance = HostFixture::instantiate (rate, block);
        ASSERT_NE (instance, nullptr);
        instance->releaseResources();

        if (whilePlaying)
        {
            instance->prepareToPlay (rate, block);
            settle (*instance, block, 200.0);
        }

        // JUCE's hosting takes the host's message-manager lock for the restore, so the host's
        // message loop keeps turning meanwhile.
        std::atomic<bool> restored { false };
        std::thread loader ([&] { instance->setStateInformation (saved.getData(), (int) saved.getSize()); restored = true; });
        HostFixture::pumpUntil ([&] { return restored.load(); }, 20000);
        loader.join();

        if (! whilePlaying)
            instance->prepareToPlay (rate, block);

        const auto heard = HostFixture::impulseAnswerAfterBlocks (*instance, block, length);
        EXPECT_LT (maxDifferenceIn (heard, expected, 0, length), 1.0e-4f) << "the project reopened in another space";
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}

namespace
{
/** The component's block handed back as JUCE's VST3 hosting wraps it. */
void restoreComponentBlock (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (state, hostBlock);
    instance.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
}
} // namespace

TEST (HostSound, ProjectsSavedByTheJuce7AndTheJuce8BuildOpenInEitherAndSoundTheSame)
{
    // Debian 12 builds the module with JUCE 7, Debian 13 with JUCE 8: a project saved with one
    // must open in the other. Each file is the block a host stored from the build named in it;
    // TARNHOLLOW_REGENERATE_FIXTURES=1 writes the running build's file when it is missing (an
    // existing one is never rewritten). No noise, whose seed differs on every start.
    const char* const files[] = { "vst3-project-juce7.bin", "vst3-project-juce8.bin" };
    const std::pair<const char*, float> settings[] = {
        { "reverb", 0.8f },  { "lofi", 0.3f },  { "input", 0.55f },  { "predelay", 0.2f },
        { "length", 0.5f },  { "width", 0.7f }, { "preamp", 0.25f }, { "noise", 0.0f },
        { "flutter", 0.2f }, { "space", 26.0f / 29.0f }, { "output", 0.45f },
    };
    const double rate = 48000.0;
    const int block = 512, length = 16 * block;
    const auto folder = juce::File (TARNHOLLOW_SOURCE_DIR).getChildFile ("tests/data/state");

    auto reference = HostFixture::instantiate (rate, block);
    ASSERT_NE (reference, nullptr);

    for (const auto& [id, value] : settings)
        HostFixture::parameter (*reference, id)->setValueNotifyingHost (value);

    reference->releaseResources();
    reference->prepareToPlay (rate, block);
    const auto expected = HostFixture::impulseAnswerAfterBlocks (*reference, block, length);

    const auto ownFile = folder.getChildFile ("vst3-project-juce" + juce::String (JUCE_MAJOR_VERSION) + ".bin");
    const char* regenerate = std::getenv ("TARNHOLLOW_REGENERATE_FIXTURES");

    if (regenerate != nullptr && std::string (regenerate) == "1" && ! ownFile.existsAsFile())
    {
        const auto saved = HostFixture::componentBlock (*reference);
        ASSERT_TRUE (ownFile.replaceWithData (saved.getData(), saved.getSize()));
    }

    for (const auto* file : files)
    {
        SCOPED_TRACE (file);
        juce::MemoryBlock saved;
        ASSERT_TRUE (folder.getChildFile (file).loadFileAsData (saved)) << "missing fixture " << file;

        auto instance = HostFixture::instantiate (rate, block);
        ASSERT_NE (instance, nullptr);
        instance->releaseResources();
        restoreComponentBlock (*instance, saved);
        instance->prepareToPlay (rate, block);

        for (const auto& [id, value] : settings)
        {
            auto* p = HostFixture::parameter (*instance, id);
            EXPECT_NEAR (p->getValue(), value, 1.0e-6f) << id;
            EXPECT_EQ (p->getText (p->getValue(), 100), p->getText (value, 100)) << id;
        }

        const auto heard = HostFixture::impulseAnswerAfterBlocks (*instance, block, length);
        EXPECT_LT (maxDifferenceIn (heard, expected, 0, length), 1.0e-5f) << "the project sounds different when reopened";
    }
}
