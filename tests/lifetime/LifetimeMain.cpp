// The built modules at the edges of a host's life, loaded by hand with no hosting library between:
//
//   tarnhollow_lifetime exit vst3|lv2|clap BINARY SEED
//       instantiates the plug-in, plays it on an audio thread of its own with Space automated
//       every few blocks (so engines are being built in the background too), and calls exit()
//       from the main thread at a moment picked by SEED, mid-stream, as hosts do when they quit.
//   tarnhollow_lifetime reload vst3|lv2|clap BINARY
//       loads, instantiates, plays, destroys and unloads the module three times over.
//
// Both are meant to run under AddressSanitizer and LeakSanitizer (scripts/sanitizers.sh lifetime):
// memory freed under the running audio thread, or left unreachable by an unload, ends the run with
// the sanitizer's report and a non-zero status. Without a sanitizer they still catch crashes.

#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <lv2/core/lv2.h>

// This program is the only place the interface IDs it uses are defined.
#define INIT_CLASS_IID
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int blockSize = 256;
constexpr double sampleRate = 48000.0;
constexpr int numSpaces = 30;
// Space moves to another choice this often, so a build is usually under way somewhere.
constexpr int blocksPerSpaceChange = 12;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "tarnhollow_lifetime: %s\n", what.c_str());
    std::_Exit (1);
}

/** One stereo voice and its output, both the lengths of one block. */
struct Signal
{
    std::vector<float> in[2], out[2];
    std::uint32_t phase = 0;

    Signal()
    {
        for (auto* v : { &in[0], &in[1], &out[0], &out[1] })
            v->assign (blockSize, 0.0f);
    }

    void next()
    {
        // A pulse every 100 ms keeps every engine busy with something to ring.
        for (int i = 0; i < blockSize; ++i, ++phase)
            in[0][(size_t) i] = in[1][(size_t) i] = (phase % 4800) < 32 ? 0.5f : 0.0f;
    }
};

//==================================================================================================
/** The plug-in in one format: made, played block by block, and destroyed; the module unloaded. */
class Plugin
{
public:
    virtual ~Plugin() = default;
    /** One block; every `blocksPerSpaceChange` blocks with "space" set to `space`. */
    virtual void process (Signal& signal, int space) = 0;
    virtual void destroy() = 0;
};

//==================================================================================================
class Lv2Plugin final : public Plugin
{
public:
    explicit Lv2Plugin (const char* binary)
    {
        module = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            fail (std::string ("cannot load ") + binary + ": " + dlerror());

        auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            fail ("no LV2 descriptor");

        const LV2_Feature* features[] = { nullptr };
        handle = descriptor->instantiate (descriptor, sampleRate, "", features);
        if (handle == nullptr)
            fail ("the LV2 plug-in did not instantiate");

        // The controls in the plug-in's port order: reverb, lofi, input, predelay, length, width,
        // preamp, noise, flutter, space, output. Their defaults, but a fuller mix.
        const float defaults[numControls] = { 70, 20, 0, 20, 100, 100, 0, 0, 30, 0, 0 };
        std::memcpy (controls, defaults, sizeof (controls));

        for (uint32_t i = 0; i < numControls; ++i)
            descriptor->connect_port (handle, i, &controls[i]);

        descriptor->activate (handle);
    }

    void process (Signal& signal, int space) override
    {
        controls[spacePort] = (float) space;

        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            descriptor->connect_port (handle, numControls + ch, signal.in[ch].data());
            descriptor->connect_port (handle, numControls + 2 + ch, signal.out[ch].data());
        }

        descriptor->run (handle, blockSize);
    }

    void destroy() override
    {
        descriptor->deactivate (handle);
        descriptor->cleanup (handle);
        dlclose (module);
    }

private:
    static constexpr uint32_t numControls = 11, spacePort = 9;

    void* module = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    float controls[numControls] {};
};

//==================================================================================================
/** One point of one parameter's automation, as a host hands it to process(). */
class OnePointChanges final : public Vst::IParameterChanges, public Vst::IParamValueQueue
{
public:
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0;
    bool present = false;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return present ? 1 : 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return present && index == 0 ? static_cast<Vst::IParamValueQueue*> (this) : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

class Vst3Plugin final : public Plugin
{
public:
    explicit Vst3Plugin (const char* binary)
    {
        module = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            fail (std::string ("cannot load ") + binary + ": " + dlerror());

        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (module))
            fail ("the module did not enter");

        factory = getFactory();
        if (factory == nullptr)
            fail ("no factory");

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);

            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            fail ("the audio module did not initialise");

        if (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            fail ("no audio processor");

        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&stereo, 1, &stereo, 1);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            fail ("the audio module did not start");

        processor->setProcessing (true);

        changes.id = spaceParameterId();
    }

    void process (Signal& signal, int space) override
    {
        float* inputs[2] = { signal.in[0].data(), signal.in[1].data() };
        float* outputs[2] = { signal.out[0].data(), signal.out[1].data() };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = inputs;
        out.channelBuffers32 = outputs;

        changes.present = space != lastSpace;
        changes.value = (double) space / (numSpaces - 1);
        lastSpace = space;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        processor->process (data);
    }

    void destroy() override
    {
        processor->setProcessing (false);
        component->setActive (false);
        processor->release();
        component->terminate();
        component->release();
        factory->release();

        if (auto exitFn = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
            exitFn();

        dlclose (module);
    }

private:
    /** The wrapper names each parameter by the 31-based hash of its ID, top bit cleared. */
    static Vst::ParamID spaceParameterId()
    {
        std::uint32_t hash = 0;
        for (const char* c = "space"; *c != 0; ++c)
            hash = 31u * hash + (std::uint32_t) *c;
        return hash & 0x7fffffffu;
    }

    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    OnePointChanges changes;
    int lastSpace = -1;
};

//==================================================================================================
class ClapPlugin final : public Plugin
{
public:
    explicit ClapPlugin (const char* binary)
    {
        module = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            fail (std::string ("cannot load ") + binary + ": " + dlerror());

        entry = static_cast<const clap_plugin_entry_t*> (dlsym (module, "clap_entry"));
        if (entry == nullptr || ! entry->init (binary))
            fail ("the CLAP module did not enter");

        auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        const auto* descriptor = factory != nullptr ? factory->get_plugin_descriptor (factory, 0) : nullptr;
        if (descriptor == nullptr)
            fail ("no CLAP plug-in");

        // A host that offers no extensions at all.
        host.clap_version = CLAP_VERSION;
        host.name = "tarnhollow_lifetime";
        host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};

        plugin = factory->create_plugin (factory, &host, descriptor->id);
        if (plugin == nullptr || ! plugin->init (plugin))
            fail ("the CLAP plug-in did not initialise");

        if (! plugin->activate (plugin, sampleRate, 1, blockSize) || ! plugin->start_processing (plugin))
            fail ("the CLAP plug-in did not start");

        // The parameter events' IDs are the VST3's: the 31-based hash of "space" and "reverb".
        for (auto [key, id] : { std::pair { "space", &spaceId }, std::pair { "reverb", &reverbId } })
        {
            std::uint32_t hash = 0;
            for (const char* c = key; *c != 0; ++c)
                hash = 31u * hash + (std::uint32_t) *c;
            *id = hash & 0x7fffffffu;
        }
    }

    void process (Signal& signal, int space) override
    {
        float* inputs[2] = { signal.in[0].data(), signal.in[1].data() };
        float* outputs[2] = { signal.out[0].data(), signal.out[1].data() };
        clap_audio_buffer_t in {}, out {};
        in.data32 = inputs;
        out.data32 = outputs;
        in.channel_count = out.channel_count = 2;

        // A fuller mix on the first block, then Space whenever the walk moves on, mid-block.
        events.clear();
        if (lastSpace < 0)
            events.push_back (valueEvent (reverbId, 70.0, 0));
        if (space != lastSpace)
            events.push_back (valueEvent (spaceId, space, blockSize / 3));
        lastSpace = space;

        clap_input_events_t inEvents { &events, [] (const clap_input_events_t* l)
                                       { return (uint32_t) static_cast<std::vector<clap_event_param_value_t>*> (l->ctx)->size(); },
                                       [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
                                       { return &(*static_cast<std::vector<clap_event_param_value_t>*> (l->ctx))[i].header; } };
        clap_output_events_t outEvents { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };

        clap_process_t p {};
        p.steady_time = -1;
        p.frames_count = blockSize;
        p.audio_inputs = &in;
        p.audio_outputs = &out;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &inEvents;
        p.out_events = &outEvents;
        plugin->process (plugin, &p);
    }

    void destroy() override
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
        entry->deinit();
        dlclose (module);
    }

private:
    static clap_event_param_value_t valueEvent (clap_id id, double value, uint32_t time)
    {
        clap_event_param_value_t e {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        return e;
    }

    void* module = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    clap_host_t host {};
    const clap_plugin_t* plugin = nullptr;
    clap_id spaceId = 0, reverbId = 0;
    std::vector<clap_event_param_value_t> events;
    int lastSpace = -1;
};

std::unique_ptr<Plugin> makePlugin (const std::string& format, const char* binary)
{
    if (format == "lv2")
        return std::make_unique<Lv2Plugin> (binary);
    if (format == "vst3")
        return std::make_unique<Vst3Plugin> (binary);
    if (format == "clap")
        return std::make_unique<ClapPlugin> (binary);
    fail ("format must be vst3, lv2 or clap");
}

/** The next space in a walk that alternates short and long responses. */
int spaceForBlock (int block)
{
    static constexpr int walk[] = { 0, 26, 7, 29, 13, 2, 21, 17 };
    return walk[(block / blocksPerSpaceChange) % (int) std::size (walk)];
}

//==================================================================================================
int exitMidStream (const std::string& format, const char* binary, unsigned seed)
{
    auto plugin = makePlugin (format, binary);

    std::atomic<int> blocksPlayed { 0 };

    // Deliberately never joined: the process ends under it, as when a host quits.
    std::thread ([&plugin, &blocksPlayed]
    {
        Signal signal;
        for (int block = 0;; ++block)
        {
            signal.next();
            plugin->process (signal, spaceForBlock (block));
            blocksPlayed.store (block + 1);
        }
    }).detach();

    // Somewhere between the first block and a couple of seconds of blocks: early exits meet the
    // first background builds, later ones engines crossfading and being retired.
    std::mt19937 random (seed);
    const int blocksBeforeExit = std::uniform_int_distribution<int> (1, 400) (random);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (blocksPlayed.load() < blocksBeforeExit)
    {
        if (std::chrono::steady_clock::now() > deadline)
            fail ("the audio thread stopped playing");
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    std::printf ("exit after %d blocks\n", blocksPlayed.load());
    std::fflush (stdout);
    std::exit (0);
}

int reloadRepeatedly (const std::string& format, const char* binary)
{
    for (int round = 0; round < 3; ++round)
    {
        auto plugin = makePlugin (format, binary);
        Signal signal;

        float loudest = 0.0f;

        for (int block = 0; block < 200; ++block)
        {
            signal.next();
            plugin->process (signal, spaceForBlock (block + round * 50));

            for (const auto& channel : signal.out)
                for (float x : channel)
                    loudest = std::max (loudest, std::abs (x));
        }

        if (! (loudest > 0.01f && loudest < 100.0f))
            fail ("round " + std::to_string (round) + " played nothing sensible (peak " + std::to_string (loudest) + ")");

        plugin->destroy();
    }

    std::printf ("loaded, played, destroyed and unloaded 3 times\n");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "exit" && argc == 5)
        return exitMidStream (argv[2], argv[3], (unsigned) std::strtoul (argv[4], nullptr, 10));

    if (mode == "reload" && argc == 4)
        return reloadRepeatedly (argv[2], argv[3]);

    std::fprintf (stderr, "usage: %s exit vst3|lv2|clap BINARY SEED | reload vst3|lv2|clap BINARY\n", argv[0]);
    return 2;
}
