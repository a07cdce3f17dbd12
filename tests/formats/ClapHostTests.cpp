// The built Tarnhollow.clap driven by our own CLAP host (tools/render/ClapHost), as a DAW drives it,
// and held against the VST3 bundle hosted by JUCE in the same process.

#include "ClapHost.h"
#include "HostFixture.h"
#include "../support/SignalChecks.h"

#include <clap/ext/audio-ports.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace
{
std::shared_ptr<ClapModule> module()
{
    static std::shared_ptr<ClapModule> loaded = []
    {
        std::string error;
        auto m = ClapModule::load (TARNHOLLOW_CLAP_BINARY, error);
        EXPECT_NE (m, nullptr) << error;
        return m;
    }();
    return loaded;
}

std::unique_ptr<ClapInstance> makeInstance()
{
    std::string error;
    auto m = module();
    auto instance = m != nullptr ? ClapInstance::create (m, error) : nullptr;
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** Fails the test when the plug-in called into the host on a thread CLAP does not allow. */
void expectThreadsRespected (const ClapInstance& instance)
{
    for (const auto& call : instance.record().wrongThread)
        ADD_FAILURE() << "the plug-in called " << call;
}

clap_id idOf (const char* key)
{
    return (clap_id) HostFixture::vst3ParameterNumber (key).getLargeIntValue();
}

const char* const keys[] = { "reverb", "lofi", "input", "predelay", "length", "width",
                             "preamp", "noise", "flutter", "space", "output" };

// A setting away from every default, the space included; Noise stays 0, its seed is new each time.
const std::pair<const char*, double> tweaked[] = {
    { "reverb", 85.0 }, { "lofi", 40.0 }, { "input", -3.0 }, { "predelay", 7.0 },
    { "length", 60.0 }, { "width", 35.0 }, { "preamp", 9.0 }, { "noise", 0.0 },
    { "flutter", 30.0 }, { "space", 17.0 }, { "output", 2.5 },
};

/** Clicks, a tone burst and a little noise: every stage has something to do. */
juce::AudioBuffer<float> programme (int numSamples, double rate)
{
    juce::AudioBuffer<float> x (2, numSamples);
    x.clear();
    juce::Random random (3);

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const bool burst = t > 0.05 && t < 0.12;
        x.setSample (0, i, (i % 4000 == 7 ? 0.8f : 0.0f) + (burst ? 0.25f * (float) std::sin (2 * M_PI * 330 * t) : 0.0f));
        x.setSample (1, i, (i % 5000 == 900 ? -0.6f : 0.0f) + 0.02f * (random.nextFloat() - 0.5f));
    }

    return x;
}

/** Runs the signal through the instance in blocks of the given length, in place. */
juce::AudioBuffer<float> render (ClapInstance& instance, const juce::AudioBuffer<float>& signal, int block)
{
    juce::AudioBuffer<float> out (signal);

    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = std::min (block, out.getNumSamples() - start);
        juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, n);
        EXPECT_EQ (instance.process (piece), CLAP_PROCESS_CONTINUE);
    }

    return out;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal, int block)
{
    juce::AudioBuffer<float> out (signal);
    juce::MidiBuffer midi;

    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = std::min (block, out.getNumSamples() - start);
        juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, start, n);
        instance.processBlock (piece, midi);
    }

    return out;
}

float peakOf (const juce::AudioBuffer<float>& x)
{
    return std::max (x.getMagnitude (0, 0, x.getNumSamples()), x.getMagnitude (1, 0, x.getNumSamples()));
}

double decibels (float difference, float peak)
{
    return difference > 0.0f ? 20.0 * std::log10 (difference / peak) : -std::numeric_limits<double>::infinity();
}

/** The CLAP set up as a host sets up a project before it plays: the values flushed, then
    activated, rendering offline (an export). */
std::unique_ptr<ClapInstance> clapWith (const std::pair<const char*, double> (&settings)[11], double rate, int block)
{
    auto instance = makeInstance();
    if (instance == nullptr)
        return nullptr;

    EXPECT_TRUE (instance->setOffline (true));
    for (const auto& [key, value] : settings)
        instance->queueValue (idOf (key), value);
    instance->flush();
    EXPECT_TRUE (instance->activate (rate, 1, (uint32_t) block));
    return instance;
}

/** What a VST3 host does with a project it opens: the component state restored, then prepared. */
void restoreComponentBlock (juce::AudioPluginInstance& instance, const void* data, size_t size)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (state, hostBlock);
    instance.setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());
}

/** The VST3, hosted by JUCE, opening the project the CLAP instance saves, rendering offline. */
std::unique_ptr<juce::AudioPluginInstance> vst3Opening (const ClapInstance& clap, double rate, int block)
{
    const auto saved = clap.saveState();
    EXPECT_TRUE (saved.has_value());
    auto instance = HostFixture::instantiate (rate, block);
    if (instance == nullptr || ! saved)
        return nullptr;

    instance->releaseResources();
    restoreComponentBlock (*instance, saved->data(), saved->size());
    instance->setNonRealtime (true);
    instance->prepareToPlay (rate, block);
    return instance;
}

/** The VST3 with the settings made by a host through its parameters. */
std::unique_ptr<juce::AudioPluginInstance> vst3SetByHost (const std::pair<const char*, double> (&settings)[11], double rate, int block)
{
    auto instance = HostFixture::instantiate (rate, block);
    if (instance == nullptr)
        return nullptr;

    instance->setNonRealtime (true);
    for (const auto& [key, value] : settings)
    {
        auto* p = HostFixture::parameter (*instance, key);
        EXPECT_NE (p, nullptr) << key;

        // As a host's generic control takes typed text; Space by its place among the 30 choices.
        if (p != nullptr)
            p->setValueNotifyingHost (std::strcmp (key, "space") == 0 ? (float) (value / 29.0)
                                                                      : p->getValueForText (juce::String (value)));
    }

    juce::AudioBuffer<float> silence (2, block);
    silence.clear();
    juce::MidiBuffer midi;
    instance->processBlock (silence, midi);
    instance->releaseResources();
    instance->prepareToPlay (rate, block);
    return instance;
}
} // namespace

//==================================================================================================
TEST (ClapModule, OnePlugInWithTheIdentityOfTheVst3)
{
    auto m = module();
    ASSERT_NE (m, nullptr);
    const auto descriptors = m->descriptors();
    ASSERT_EQ (descriptors.size(), 1u);

    const auto& d = *descriptors[0];
    const auto vst3 = HostFixture::describe();
    EXPECT_TRUE (clap_version_is_compatible (d.clap_version));
    EXPECT_STREQ (d.id, "com.fenwrack.tarnhollow");
    EXPECT_EQ (juce::String (d.name), vst3.name);
    EXPECT_EQ (juce::String (d.vendor), vst3.manufacturerName);
    EXPECT_EQ (juce::String (d.version), vst3.version);
    EXPECT_STREQ (d.url, "https://fenwrack.example");

    std::vector<std::string> features;
    for (auto** f = d.features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "reverb", "stereo" }));

    // A host asks for nothing else at the entry.
    EXPECT_EQ (m->entry().get_factory ("clap.preset-discovery-factory"), nullptr);
    auto* factory = m->factory();
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);
}

TEST (ClapModule, PortsLatencyAndTailAsTheVst3Reports)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);

    auto* ports = static_cast<const clap_plugin_audio_ports_t*> (instance->extension (CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE (ports, nullptr);

    for (bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (&instance->raw(), isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (&instance->raw(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE (info.flags & CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ (info.in_place_pair, info.id) << "in-place processing is allowed";
        EXPECT_FALSE (ports->get (&instance->raw(), 1, isInput, &info));
    }

    EXPECT_EQ (instance->latencySamples(), 0u);

    for (double rate : { 44100.0, 96000.0 })
    {
        ASSERT_TRUE (instance->activate (rate, 1, 512));
        auto vst3 = HostFixture::instantiate (rate, 512);
        ASSERT_NE (vst3, nullptr);
        const auto expected = (uint32_t) std::lround (vst3->getTailLengthSeconds() * rate);
        EXPECT_GT (vst3->getTailLengthSeconds(), 5.0);
        EXPECT_NEAR ((double) instance->tailSamples().value_or (0), (double) expected, 1.0) << rate;
        instance->deactivate();
    }

    expectThreadsRespected (*instance);
}

//==================================================================================================
TEST (ClapParameters, TheElevenAsTheTableAndTheVst3HaveThem)
{
    auto instance = makeInstance();
    auto vst3 = HostFixture::instantiate();
    ASSERT_TRUE (instance != nullptr && vst3 != nullptr);

    const auto params = instance->parameters();
    ASSERT_EQ (params.size(), 11u);

    struct Expected
    {
        const char* name;
        double minimum, maximum, defaultValue;
    };

    const std::map<std::string, Expected> table {
        { "reverb", { "Reverb", 0, 100, 50 } },   { "lofi", { "Lo-Fi", 0, 100, 0 } },
        { "input", { "Input", -24, 24, 0 } },     { "predelay", { "PreDelay", 1, 200, 20 } },
        { "length", { "Length", 1, 100, 100 } },  { "width", { "Width", 0, 100, 100 } },
        { "preamp", { "Preamp", 0, 24, 0 } },     { "noise", { "Noise", 0, 100, 0 } },
        { "flutter", { "Flutter", 0, 100, 0 } },  { "space", { "Space", 0, 29, 0 } },
        { "output", { "Output", -24, 24, 0 } },
    };

    for (size_t i = 0; i < params.size(); ++i)
    {
        const auto& p = params[i];
        const auto& e = table.at (keys[i]);
        SCOPED_TRACE (keys[i]);

        // The same number a host stores for the VST3's parameter, and in the same order.
        EXPECT_EQ (p.id, idOf (keys[i]));
        EXPECT_EQ (juce::String (p.id), dynamic_cast<juce::HostedAudioProcessorParameter*> (vst3->getParameters()[(int) i])->getParameterID());
        EXPECT_STREQ (p.name, e.name);
        EXPECT_EQ (p.min_value, e.minimum);
        EXPECT_EQ (p.max_value, e.maximum);
        EXPECT_EQ (p.default_value, e.defaultValue);
        EXPECT_TRUE (p.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_STEPPED) != 0, std::string (keys[i]) == "space");
        EXPECT_FALSE (p.flags & (CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_MODULATABLE));
        EXPECT_EQ (instance->value (p.id), e.defaultValue) << "a fresh instance holds the default";
    }

    EXPECT_FALSE (instance->value (12345).has_value());
}

TEST (ClapParameters, TextBothWaysThroughOurReaders)
{
    auto instance = makeInstance();
    auto vst3 = HostFixture::instantiate();
    ASSERT_TRUE (instance != nullptr && vst3 != nullptr);

    struct Shown
    {
        const char* key;
        double value;
        const char* text;
    };

    for (const auto& c : { Shown { "reverb", 75, "75.00 %" }, Shown { "input", -3.25, "-3.25 dB" },
                           Shown { "predelay", 200, "200.00 ms" }, Shown { "output", 99, "24.00 dB" },
                           Shown { "space", 0, "Shallow Cave" }, Shown { "space", 26.7, "Glass Vase" } })
        EXPECT_EQ (instance->valueToText (idOf (c.key), c.value), std::string (c.text)) << c.key << " " << c.value;

    // Every space by its name, as the VST3 names them.
    auto* vst3Space = HostFixture::parameter (*vst3, "space");
    for (int i = 0; i < 30; ++i)
    {
        const auto name = vst3Space->getText ((float) i / 29.0f, 256).toStdString();
        EXPECT_EQ (instance->valueToText (idOf ("space"), i), name);
        EXPECT_EQ (instance->textToValue (idOf ("space"), name), (double) i) << name;
    }

    struct Typed
    {
        const char* key;
        const char* text;
        std::optional<double> value;
    };

    const Typed typed[] = {
        { "reverb", "75", 75.0 },         { "reverb", "75 %", 75.0 },      { "reverb", " 75% ", 75.0 },
        { "reverb", "1e999", 100.0 },     { "reverb", "-5", 0.0 },         { "reverb", ".5", 0.5 },
        { "input", "-3.5 dB", -3.5 },     { "input", "-3.5db", -3.5 },     { "predelay", "12ms", 12.0 },
        { "reverb", "abc", std::nullopt }, { "reverb", "", std::nullopt }, { "reverb", "nan", std::nullopt },
        { "reverb", "%", std::nullopt },  { "space", "glass vase", 26.0 }, { "space", "17", 17.0 },
        { "space", "17.9", 17.0 },        { "space", "99", 29.0 },         { "space", "Nowhere", std::nullopt },
    };

    for (const auto& t : typed)
        EXPECT_EQ (instance->textToValue (idOf (t.key), t.text), t.value) << t.key << " \"" << t.text << "\"";

    EXPECT_FALSE (instance->valueToText (12345, 1.0).has_value());
    EXPECT_FALSE (instance->textToValue (12345, "1").has_value());
}

TEST (ClapParameters, ChangesFlushedWhileStoppedAreKeptAndPlayed)
{
    auto flushed = makeInstance();
    ASSERT_NE (flushed, nullptr);

    // Out of range, NaN and an unknown ID on the way: limited, ignored, ignored.
    flushed->queueValue (idOf ("reverb"), 150.0);
    flushed->queueValue (idOf ("space"), 21.6);
    flushed->queueValue (idOf ("predelay"), std::nan (""));
    flushed->queueValue (4242, 1.0);
    flushed->flush();

    EXPECT_EQ (flushed->value (idOf ("reverb")), 100.0);
    EXPECT_EQ (flushed->value (idOf ("space")), 21.0);
    EXPECT_EQ (flushed->value (idOf ("predelay")), 20.0);

    // Activated afterwards, it plays the flushed space from the first sample on.
    auto reference = makeInstance();
    ASSERT_NE (reference, nullptr);
    reference->queueValue (idOf ("reverb"), 100.0);
    reference->queueValue (idOf ("space"), 21.0);
    reference->flush();

    const double rate = 48000.0;
    const auto signal = programme (24000, rate);
    ASSERT_TRUE (flushed->activate (rate, 1, 256) && reference->activate (rate, 1, 256));
    const auto a = render (*flushed, signal, 256);
    const auto b = render (*reference, signal, 256);
    EXPECT_EQ (maxDifferenceIn (a, b, 0, signal.getNumSamples()), 0.0f);
    EXPECT_GT (maxDifferenceIn (a, signal, 0, signal.getNumSamples()), 0.01f) << "the reverb plays";

    expectThreadsRespected (*flushed);
}

//==================================================================================================
TEST (ClapSound, EveryRateAndBlockSoundsAsTheVst3)
{
    int identical = 0;
    double worst = -std::numeric_limits<double>::infinity();

    for (double rate : { 22050.0, 48000.0, 192000.0 })
        for (int block : { 1, 64, 1000, 8192 })
        {
            SCOPED_TRACE ("rate " + std::to_string ((int) rate) + ", block " + std::to_string (block));
            auto clap = clapWith (tweaked, rate, block);
            ASSERT_NE (clap, nullptr);
            auto vst3 = vst3Opening (*clap, rate, block);
            ASSERT_NE (vst3, nullptr);

            const auto signal = programme ((int) (rate * 0.4), rate);
            const auto fromClap = render (*clap, signal, block);
            const auto fromVst3 = render (*vst3, signal, block);
            const auto peak = peakOf (fromVst3);
            const auto difference = maxDifferenceIn (fromClap, fromVst3, 0, signal.getNumSamples());

            EXPECT_GT (peak, 0.05f);
            // Both run the same chain with the same values over the same blocks, and mostly agree to
            // the last bit. Not always: each module carries its own FFTW, whose plans for the longer
            // partitions are chosen by timing them, so the two may sum in another order (seen:
            // 1e-8, some -150 dB, now and then, after other tests had run).
            EXPECT_LT (decibels (difference, peak), -120.0) << "the CLAP sounds unlike the VST3";
            identical += difference == 0.0f ? 1 : 0;
            worst = std::max (worst, decibels (difference, peak));
            EXPECT_GT (maxDifferenceIn (fromClap, signal, 0, signal.getNumSamples()), 0.01f);
            expectThreadsRespected (*clap);
        }

    std::printf ("CLAP against VST3: %d of 12 renders identical, the largest difference %.1f dB below the peak\n",
                 identical, worst);
}

TEST (ClapSound, AMonoInputIsHeardOnBothChannels)
{
    // A host that hands one channel to the stereo input: the processor's mono rule (the VST3's
    // mono bus), one channel copied to both.
    auto mono = clapWith (tweaked, 48000.0, 512);
    auto stereo = clapWith (tweaked, 48000.0, 512);
    ASSERT_TRUE (mono != nullptr && stereo != nullptr);

    const auto signal = programme (24000, 48000.0);
    juce::AudioBuffer<float> left (1, signal.getNumSamples()), both (2, signal.getNumSamples());
    left.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
    both.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
    both.copyFrom (1, 0, signal, 0, 0, signal.getNumSamples());

    juce::AudioBuffer<float> fromMono (2, signal.getNumSamples());
    for (int start = 0; start < signal.getNumSamples(); start += 512)
    {
        const int n = std::min (512, signal.getNumSamples() - start);
        const juce::AudioBuffer<float> in (left.getArrayOfWritePointers(), 1, start, n);
        juce::AudioBuffer<float> out (fromMono.getArrayOfWritePointers(), 2, start, n);
        ASSERT_EQ (mono->process (in, out), CLAP_PROCESS_CONTINUE);
    }

    const auto fromStereo = render (*stereo, both, 512);
    EXPECT_EQ (maxDifferenceIn (fromMono, fromStereo, 0, signal.getNumSamples()), 0.0f);
}

//==================================================================================================
TEST (ClapEvents, AChangeInsideABlockActsFromItsOwnSample)
{
    // A host that puts events inside its blocks and one that cuts its blocks at the events must
    // hear the same: the plug-in splits where the event lands.
    const double rate = 48000.0;
    const auto signal = programme (8 * 512, rate);

    auto atOffset = clapWith (tweaked, rate, 512);
    auto cut = clapWith (tweaked, rate, 512);
    ASSERT_TRUE (atOffset != nullptr && cut != nullptr);

    juce::AudioBuffer<float> a (signal), b (signal);

    for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
    {
        const int start = blockIndex * 512;
        const int offset = 37 * blockIndex + 5;
        const double reverb = 10.0 * blockIndex;
        const double output = -2.0 * blockIndex;

        juce::AudioBuffer<float> whole (a.getArrayOfWritePointers(), 2, start, 512);
        atOffset->queueValue (idOf ("reverb"), reverb, (uint32_t) offset);
        atOffset->queueValue (idOf ("output"), output, (uint32_t) offset);
        atOffset->process (whole);

        juce::AudioBuffer<float> first (b.getArrayOfWritePointers(), 2, start, offset);
        juce::AudioBuffer<float> second (b.getArrayOfWritePointers(), 2, start + offset, 512 - offset);
        cut->process (first);
        cut->queueValue (idOf ("reverb"), reverb);
        cut->queueValue (idOf ("output"), output);
        cut->process (second);
    }

    EXPECT_EQ (maxDifferenceIn (a, b, 0, signal.getNumSamples()), 0.0f);
}

TEST (ClapEvents, AnOfflineSpaceChangeLandsOnItsSampleAndTwoExportsAreIdentical)
{
    const double rate = 48000.0;
    constexpr int block = 256, blocks = 60, changeBlock = 37, offset = 101;
    const int changeAt = changeBlock * block + offset;

    const std::pair<const char*, double> project[] = {
        { "reverb", 100.0 }, { "lofi", 0.0 }, { "input", 0.0 }, { "predelay", 1.0 },
        { "length", 100.0 }, { "width", 100.0 }, { "preamp", 0.0 }, { "noise", 0.0 },
        { "flutter", 0.0 }, { "space", 0.0 }, { "output", 0.0 },
    };

    auto exportOnce = [&] (bool automated)
    {
        auto instance = clapWith (project, rate, block);
        juce::AudioBuffer<float> out = steadyNoise (block * blocks);
        if (instance == nullptr)
            return out;

        for (int b = 0; b < blocks; ++b)
        {
            // The unchanged export gets the space it has at the same sample: the same split, no change.
            if (b == changeBlock)
                instance->queueValue (idOf ("space"), automated ? 26.0 : 0.0, offset);

            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, b * block, block);
            instance->process (piece);
        }

        expectThreadsRespected (*instance);
        return out;
    };

    const auto first = exportOnce (true);
    const auto second = exportOnce (true);
    const auto unchanged = exportOnce (false);
    const int total = block * blocks;

    EXPECT_EQ (maxDifferenceIn (first, second, 0, total), 0.0f) << "two exports of the same project must be identical";
    EXPECT_EQ (maxDifferenceIn (first, unchanged, 0, changeAt), 0.0f) << "nothing may change before the automation point";
    EXPECT_GT (maxDifferenceIn (first, unchanged, changeAt, 64), 1.0e-3f) << "the new space must start fading in at its sample";
}

TEST (ClapEvents, AutomatedSpaceIsHeardInRealTimeWithNoEditor)
{
    const double rate = 48000.0;
    auto changed = makeInstance();
    auto reference = makeInstance();
    ASSERT_TRUE (changed != nullptr && reference != nullptr);

    for (auto* instance : { changed.get(), reference.get() })
    {
        instance->queueValue (idOf ("reverb"), 100.0);
        instance->queueValue (idOf ("predelay"), 1.0);
        instance->flush();
        ASSERT_TRUE (instance->activate (rate, 1, 256));
    }

    reference->queueValue (idOf ("space"), 21.0);
    reference->flush();
    reference->deactivate();
    ASSERT_TRUE (reference->activate (rate, 1, 256));

    juce::AudioBuffer<float> quiet (2, 12000);

    // The event arrives in a block on the audio thread, as automation does; the plug-in's request
    // service builds the space in the background and fades it in while the audio keeps running.
    quiet.clear();
    changed->queueValue (idOf ("space"), 21.0, 100);
    render (*changed, quiet, 256);

    const auto signal = programme (12000, rate);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    float difference = 1.0f;

    while (difference > 1e-6f && std::chrono::steady_clock::now() < deadline)
    {
        quiet.clear();
        render (*changed, quiet, 256);
        render (*reference, quiet, 256);
        difference = maxDifferenceIn (render (*changed, signal, 256), render (*reference, signal, 256), 0, 12000);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    EXPECT_LT (difference, 1e-6f) << "the automated space never played";
    expectThreadsRespected (*changed);
}

//==================================================================================================
TEST (ClapState, ARoundTripKeepsEveryParameterAndTheSound)
{
    auto first = clapWith (tweaked, 48000.0, 256);
    ASSERT_NE (first, nullptr);
    const auto saved = first->saveState();
    ASSERT_TRUE (saved.has_value());

    auto second = makeInstance();
    ASSERT_NE (second, nullptr);
    // Some hosts hand a state over a few bytes at a time.
    ASSERT_TRUE (second->loadState (*saved, 7));
    EXPECT_EQ (second->record().rescanValues, 1) << "the host must be told to read the values anew";
    EXPECT_TRUE (second->record().events.empty()) << "a restored state is no user's edit";

    for (const auto& [key, value] : tweaked)
        EXPECT_NEAR (second->value (idOf (key)).value_or (-1000), value, 1e-4) << key;

    // Restored before activation, the saved project plays exactly as the one that saved it.
    ASSERT_TRUE (second->setOffline (true));
    ASSERT_TRUE (second->activate (48000.0, 1, 256));
    const auto signal = programme (24000, 48000.0);
    EXPECT_EQ (maxDifferenceIn (render (*first, signal, 256), render (*second, signal, 256), 0, signal.getNumSamples()), 0.0f);

    // And it saves what it was given.
    EXPECT_EQ (second->saveState(), saved);
    expectThreadsRespected (*second);
}

TEST (ClapState, TheSameBytesAsTheVst3ComponentState)
{
    auto clap = clapWith (tweaked, 48000.0, 256);
    auto vst3 = vst3SetByHost (tweaked, 48000.0, 256);
    ASSERT_TRUE (clap != nullptr && vst3 != nullptr);

    const auto ours = clap->saveState();
    const auto component = HostFixture::componentBlock (*vst3);
    ASSERT_TRUE (ours.has_value());
    ASSERT_GE (component.getSize(), ours->size());

    // The VST3 component state is the processor's block followed by JUCE's wrapper's own data
    // (its Bypass); the CLAP state is that block alone, as the host keeps the bypass in CLAP.
    EXPECT_EQ (std::memcmp (component.getData(), ours->data(), ours->size()), 0);

    // And a VST3 component state, bypass and all, opens in the CLAP.
    auto opened = makeInstance();
    ASSERT_NE (opened, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*> (component.getData());
    ASSERT_TRUE (opened->loadState ({ bytes, bytes + component.getSize() }));
    for (const auto& [key, value] : tweaked)
        EXPECT_NEAR (opened->value (idOf (key)).value_or (-1000), value, 1e-4) << key;
}

TEST (ClapState, TheSavedFixturesOpenToTheirValues)
{
    const auto folder = juce::File (TARNHOLLOW_STATE_FIXTURES);

    using Values = std::map<std::string, double>;
    const Values defaults { { "reverb", 50 }, { "lofi", 0 },     { "input", 0 },  { "predelay", 20 },
                            { "length", 100 }, { "width", 100 }, { "preamp", 0 }, { "noise", 0 },
                            { "flutter", 0 },  { "space", 0 },   { "output", 0 } };

    const std::pair<const char*, Values> fixtures[] = {
        { "fresh-defaults.bin", defaults },
        { "typical-project.bin",
          { { "reverb", 35 }, { "lofi", 20 }, { "input", -2.5 }, { "predelay", 48 }, { "length", 80 }, { "width", 90 },
            { "preamp", 6 }, { "noise", 5 }, { "flutter", 12 }, { "space", 26 }, { "output", -3 } } },
        { "all-minimum.bin",
          { { "reverb", 0 }, { "lofi", 0 }, { "input", -24 }, { "predelay", 1 }, { "length", 1 }, { "width", 0 },
            { "preamp", 0 }, { "noise", 0 }, { "flutter", 0 }, { "space", 0 }, { "output", -24 } } },
        { "all-maximum.bin",
          { { "reverb", 100 }, { "lofi", 100 }, { "input", 24 }, { "predelay", 200 }, { "length", 100 }, { "width", 100 },
            { "preamp", 24 }, { "noise", 100 }, { "flutter", 100 }, { "space", 29 }, { "output", 24 } } },
        // Projects saved through a VST3 host by the JUCE 7 and the JUCE 8 build.
        { "vst3-project-juce7.bin",
          { { "reverb", 80 }, { "lofi", 30 }, { "input", 2.4 }, { "predelay", 40.8 }, { "length", 50.5 }, { "width", 70 },
            { "preamp", 6 }, { "noise", 0 }, { "flutter", 20 }, { "space", 26 }, { "output", -2.4 } } },
        { "vst3-project-juce8.bin",
          { { "reverb", 80 }, { "lofi", 30 }, { "input", 2.4 }, { "predelay", 40.8 }, { "length", 50.5 }, { "width", 70 },
            { "preamp", 6 }, { "noise", 0 }, { "flutter", 20 }, { "space", 26 }, { "output", -2.4 } } },
    };

    for (const auto& [file, values] : fixtures)
    {
        SCOPED_TRACE (file);
        juce::MemoryBlock block;
        ASSERT_TRUE (folder.getChildFile (file).loadFileAsData (block)) << "missing fixture";

        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        // Start away from the stored values, so that each must come from the file.
        instance->queueValue (idOf ("reverb"), 61);
        instance->queueValue (idOf ("space"), 17);
        instance->queueValue (idOf ("output"), 11);
        instance->flush();

        const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
        ASSERT_TRUE (instance->loadState ({ bytes, bytes + block.getSize() }));

        for (const auto& [key, value] : values)
            EXPECT_NEAR (instance->value (idOf (key.c_str())).value_or (-1000), value, 1e-4) << key;
    }
}

TEST (ClapState, WhatIsNotOurStateIsRefusedAndChangesNothing)
{
    auto instance = makeInstance();
    ASSERT_NE (instance, nullptr);
    instance->queueValue (idOf ("reverb"), 33);
    instance->flush();

    const std::vector<std::vector<std::uint8_t>> refused {
        {},
        { 0x56, 0x43, 0x32 },
        { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' },
        std::vector<std::uint8_t> (2 << 20, 0x56),
    };

    for (const auto& bytes : refused)
    {
        EXPECT_FALSE (instance->loadState (bytes)) << bytes.size() << " bytes";
        EXPECT_EQ (instance->value (idOf ("reverb")), 33.0);
    }

    EXPECT_EQ (instance->record().rescans, 0);
}

//==================================================================================================
TEST (ClapLifecycle, AnyOrderAHostMayUse)
{
    const auto signal = programme (4096, 48000.0);

    struct Step
    {
        const char* what;
        std::function<void (ClapInstance&)> run;
    };

    auto activate = [] (double rate, uint32_t block)
    {
        return [=] (ClapInstance& i) { i.activate (rate, 1, block); };
    };
    auto play = [&signal] (int block)
    {
        return [&signal, block] (ClapInstance& i) { render (i, signal, block); };
    };

    const std::vector<std::vector<Step>> orders {
        { { "play inactive", [] (ClapInstance& i) { juce::AudioBuffer<float> b (2, 64); b.clear(); EXPECT_EQ (i.process (b), CLAP_PROCESS_ERROR); } },
          { "activate", activate (48000, 256) }, { "play", play (256) } },
        { { "activate", activate (48000, 256) }, { "activate again", activate (96000, 64) }, { "play", play (64) } },
        { { "activate", activate (44100, 512) }, { "play", play (512) }, { "reset", [] (ClapInstance& i) { i.reset(); } },
          { "play", play (512) }, { "stop", [] (ClapInstance& i) { i.stopProcessing(); } }, { "reset", [] (ClapInstance& i) { i.reset(); } },
          { "deactivate", [] (ClapInstance& i) { i.deactivate(); } }, { "reset inactive", [] (ClapInstance& i) { i.reset(); } },
          { "activate", activate (22050, 1) }, { "play", play (1) } },
        { { "start inactive", [] (ClapInstance& i) { EXPECT_FALSE (i.startProcessing()); } },
          { "deactivate inactive", [] (ClapInstance& i) { i.deactivate(); } }, { "activate", activate (48000, 8192) },
          { "play longer blocks than promised", play (4096) }, { "play", play (100) } },
        // Destroyed while processing: the instance goes with its processor and engines.
        { { "activate", activate (192000, 256) }, { "play", play (256) } },
    };

    for (const auto& order : orders)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        for (const auto& step : order)
        {
            SCOPED_TRACE (step.what);
            step.run (*instance);
        }

        if (instance->isActive())
        {
            const auto out = render (*instance, signal, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
            EXPECT_GT (peakOf (out), 0.05f);
        }

        expectThreadsRespected (*instance);
    }

}

TEST (ClapLifecycle, InstancesComeAndGoInAnyOrder)
{
    // The instances share one message thread; it must outlive all of them and start again after.
    for (int round = 0; round < 3; ++round)
    {
        auto a = makeInstance();
        auto b = makeInstance();
        ASSERT_TRUE (a != nullptr && b != nullptr);
        ASSERT_TRUE (a->activate (48000, 1, 256) && b->activate (48000, 1, 256));
        juce::AudioBuffer<float> quiet (2, 1024);
        quiet.clear();
        render (*a, quiet, 256);
        a.reset();
        render (*b, quiet, 256);
        b.reset();
    }
}


//==================================================================================================
// The host itself, held against CLAP plug-ins that are none of ours: Debian 13's dragonfly-reverb-clap
// and lsp-plugins-clap (Debian 12 has neither; TARNHOLLOW_PEER_CLAP names another file).
namespace
{
std::vector<std::string> peerPlugIns()
{
    std::vector<std::string> found;

    if (const char* named = std::getenv ("TARNHOLLOW_PEER_CLAP"))
        found.emplace_back (named);

    for (const char* file : { "/usr/lib/clap/DragonflyRoomReverb.clap", "/usr/lib/clap/lsp-plugins.clap" })
        if (juce::File (file).existsAsFile())
            found.emplace_back (file);

    return found;
}

/** The first plug-in of the module with one stereo input and one stereo output: an effect our
    host can drive as it drives ours. */
std::unique_ptr<ClapInstance> stereoEffectOf (const std::shared_ptr<ClapModule>& peer)
{
    for (const auto* d : peer->descriptors())
    {
        std::string error;
        auto instance = ClapInstance::create (peer, error, d->id);
        if (instance == nullptr)
            continue;

        auto* ports = static_cast<const clap_plugin_audio_ports_t*> (instance->extension (CLAP_EXT_AUDIO_PORTS));
        clap_audio_port_info_t in {}, out {};
        if (ports != nullptr && ports->count (&instance->raw(), true) == 1 && ports->count (&instance->raw(), false) == 1
            && ports->get (&instance->raw(), 0, true, &in) && ports->get (&instance->raw(), 0, false, &out)
            && in.channel_count == 2 && out.channel_count == 2)
            return instance;
    }

    return nullptr;
}
} // namespace

TEST (ClapPeer, OurHostDrivesAnotherProjectsClapPlugIn)
{
    const auto peers = peerPlugIns();
    if (peers.empty())
        GTEST_SKIP() << "no CLAP plug-in of another project installed (Debian 13: dragonfly-reverb-clap, lsp-plugins-clap)";

    for (const auto& file : peers)
    {
        SCOPED_TRACE (file);
        std::string error;
        auto peer = ClapModule::load (file, error);
        ASSERT_NE (peer, nullptr) << error;
        ASSERT_FALSE (peer->descriptors().empty());

        auto effect = stereoEffectOf (peer);
        ASSERT_NE (effect, nullptr) << "no stereo effect among " << peer->descriptors().size() << " plug-ins";
        SCOPED_TRACE (effect->descriptor().id);

        // Its parameters make sense and speak as text.
        const auto params = effect->parameters();
        ASSERT_FALSE (params.empty());
        for (const auto& p : params)
        {
            EXPECT_LE (p.min_value, p.default_value) << p.name;
            EXPECT_LE (p.default_value, p.max_value) << p.name;
            EXPECT_TRUE (effect->value (p.id).has_value()) << p.name;
            EXPECT_TRUE (effect->valueToText (p.id, p.default_value).has_value()) << p.name;
        }

        // A continuous parameter moved by the host: its value is kept and saved.
        const auto moved = std::find_if (params.begin(), params.end(), [] (const clap_param_info_t& p)
        {
            return (p.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_BYPASS)) == 0
                   && p.max_value > p.min_value;
        });
        ASSERT_NE (moved, params.end());
        const double target = moved->min_value + 0.25 * (moved->max_value - moved->min_value);
        effect->queueValue (moved->id, target);
        effect->flush();
        EXPECT_NEAR (effect->value (moved->id).value_or (-1e9), target, 1e-3 * (moved->max_value - moved->min_value));

        const auto saved = effect->saveState();
        ASSERT_TRUE (saved.has_value());
        auto copy = stereoEffectOf (peer);
        ASSERT_NE (copy, nullptr);
        ASSERT_TRUE (copy->loadState (*saved, 5));
        EXPECT_NEAR (copy->value (moved->id).value_or (-1e9), target, 1e-3 * (moved->max_value - moved->min_value));

        // It plays: an impulse in, something finite and not silent out, at two block sizes.
        for (uint32_t block : { 64u, 512u })
        {
            ASSERT_TRUE (effect->activate (48000.0, 1, block));
            juce::AudioBuffer<float> signal (2, 24000);
            signal.clear();
            signal.setSample (0, 10, 0.8f);
            signal.setSample (1, 10, 0.8f);
            const auto out = render (*effect, signal, (int) block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
            EXPECT_GT (peakOf (out), 1e-4f);
            effect->deactivate();
        }

        expectThreadsRespected (*effect);
        expectThreadsRespected (*copy);
    }
}
