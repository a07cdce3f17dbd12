/*
 * Loads a CLAP plug-in file, creates an instance of one of its plug-ins and drives it, while
 * noting what the plug-in asks of its host. ClapModule owns the library handle, and a ClapInstance
 * shares that module, so the library stays loaded while an instance exists. The plug-in calls back
 * through the clap_host_t in Impl, and its requests are counted in a Record under a lock.
 * Parameter changes wait in a queue until process() or flush() hands them over; events coming back
 * join the Record. Activation comes before processing, and teardown runs in the reverse order.
 */
#include "ClapHost.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <thread>

namespace
{
// The two extensions Debian's CLAP 1.1.1 headers lack, as CLAP's documentation publishes them;
// declared here again so that this host depends on nothing of the plug-in's.
struct TailExtension
{
    std::uint32_t (*get) (const clap_plugin_t*);
};

struct RenderExtension
{
    // Not called here, but it has to stay: the table is read by position, and set must be the
    // second pointer in it.
    bool (*has_hard_realtime_requirement) (const clap_plugin_t*);
    bool (*set) (const clap_plugin_t*, std::int32_t mode);
};

// The thread inside one of the plug-in's audio-thread functions.
thread_local bool onAudioThread = false;

struct AudioThreadScope
{
    // The flag is a plain bool and not a count, so the end of an inner scope clears it for an
    // outer one too. Scopes on one thread must therefore follow each other and not nest.
    AudioThreadScope() { onAudioThread = true; }
    ~AudioThreadScope() { onAudioThread = false; }
};
} // namespace

//==================================================================================================
std::shared_ptr<ClapModule> ClapModule::load (const std::string& path, std::string& error)
{
    // The constructor is private, so make_shared cannot reach it. An early return below drops the
    // module, and the destructor then undoes just the steps that were reached.
    std::shared_ptr<ClapModule> module (new ClapModule());
    module->filePath = path;
    // RTLD_NOW makes a missing symbol fail here with a message instead of later in the middle of a
    // call; RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded
    // afterwards.
    module->handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module->handle == nullptr)
    {
        // dlerror() may return null, and a null pointer must not be appended to a std::string,
        // hence the fallback text.
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown reason");
        return nullptr;
    }

    module->entryPoint = static_cast<const clap_plugin_entry_t*> (dlsym (module->handle, "clap_entry"));

    if (module->entryPoint == nullptr)
    {
        error = path + " has no clap_entry: not a CLAP plug-in";
        return nullptr;
    }

    if (! clap_version_is_compatible (module->entryPoint->clap_version))
    {
        error = path + " was built for an incompatible CLAP version";
        // Cleared so that the destructor skips deinit(), which CLAP pairs with a successful
        // init(). The library itself is still closed through handle.
        module->entryPoint = nullptr;
        return nullptr;
    }

    if (! module->entryPoint->init (path.c_str()))
    {
        error = path + ": the module's init() refused";
        module->entryPoint = nullptr;
        return nullptr;
    }

    module->pluginFactory = static_cast<const clap_plugin_factory_t*> (module->entryPoint->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (module->pluginFactory == nullptr || module->pluginFactory->get_plugin_count (module->pluginFactory) == 0)
    {
        // Here entryPoint stays set because init() succeeded, so dropping the module calls
        // deinit() and then dlclose().
        error = path + " offers no plug-in";
        return nullptr;
    }

    return module;
}

ClapModule::~ClapModule()
{
    // deinit() is code inside the library, so it has to run before dlclose() can unmap it.
    if (entryPoint != nullptr)
        entryPoint->deinit();

    if (handle != nullptr)
        dlclose (handle);
}

std::vector<const clap_plugin_descriptor_t*> ClapModule::descriptors() const
{
    // The pointers belong to the plug-in's factory and are usable only while the module is loaded.
    // Entries are passed on unchecked, which is why create() tests each one for null.
    std::vector<const clap_plugin_descriptor_t*> all;

    for (uint32_t i = 0; i < pluginFactory->get_plugin_count (pluginFactory); ++i)
        all.push_back (pluginFactory->get_plugin_descriptor (pluginFactory, i));

    return all;
}

//==================================================================================================
struct ClapInstance::Impl
{
    // Keeps the library loaded for this Impl. ~ClapInstance calls the plug-in's destroy() in its
    // body, before the impl member is released, so the plug-in's code is still mapped at that
    // point.
    std::shared_ptr<ClapModule> module;
    // Taken when the Impl is built, so the thread that calls create() stays the main thread for
    // this instance.
    std::thread::id mainThread = std::this_thread::get_id();

    // The plug-in is given the addresses of these structs, so an Impl must not change its place in
    // memory. It lives on the heap, and only the unique_ptr to it is moved.
    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_thread_check_t threadCheck {};
    clap_host_state_t state {};
    clap_host_gui_t gui {};
    clap_host_latency_t latency {};

    mutable std::mutex recordLock;
    Record record;
    // Kept outside the Record so that clearRecord() cannot lose a callback the plug-in still waits
    // for.
    std::atomic<bool> callbackRequested { false };

    // The changes waiting for the next process() or flush(), in time order.
    std::vector<clap_event_param_value_t> queued;

    bool isMainThread() const { return std::this_thread::get_id() == mainThread; }

    // The callbacks change the Record through here, from whatever thread the plug-in calls on. The
    // mutex is not recursive, so a change must not call note() or record() itself.
    void note (const std::function<void (Record&)>& change)
    {
        const std::lock_guard<std::mutex> lock (recordLock);
        change (record);
    }

    void requireMainThread (const char* call)
    {
        if (! isMainThread())
            note ([call] (Record& r) { r.wrongThread.push_back (std::string (call) + " off the main thread"); });
    }

    // Weaker than requireMainThread(): a worker thread of the plug-in passes here, and only a
    // thread inside an AudioThreadScope is recorded.
    void requireNotAudioThread (const char* call)
    {
        if (onAudioThread)
            note ([call] (Record& r) { r.wrongThread.push_back (std::string (call) + " on the audio thread"); });
    }

    static Impl& of (const clap_host_t* h) { return *static_cast<Impl*> (h->host_data); }

    Impl()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "Tarnhollow test host";
        host.vendor = "Fenwrack";
        host.url = "";
        host.version = "1";
        // Lambdas without captures convert to the plain function pointers CLAP expects. That is
        // why the callbacks find their Impl through host_data.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = of (h);
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return &self.params;
            if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
                return &self.threadCheck;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &self.state;
            if (std::strcmp (id, CLAP_EXT_GUI) == 0)
                return &self.gui;
            if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
                return &self.latency;
            // Null tells the plug-in that this host lacks the extension, so a newly supported one
            // needs both its struct filled in below and a branch above.
            return nullptr;
        };
        host.request_restart = [] (const clap_host_t* h) { of (h).note ([] (Record& r) { ++r.restartRequests; }); };
        host.request_process = [] (const clap_host_t* h) { of (h).note ([] (Record& r) { ++r.processRequests; }); };
        host.request_callback = [] (const clap_host_t* h)
        {
            // The flag is what idle() acts on, while the count in the Record is only for reading.
            // Three requests before one idle() give a count of 3 but a single on_main_thread().
            of (h).callbackRequested = true;
            of (h).note ([] (Record& r) { ++r.callbackRequests; });
        };

        params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            of (h).requireMainThread ("params.rescan");
            // Each call counts once in rescans, and once more in rescanValues if the values bit is
            // among its flags. A call for values and one without that bit leave rescans at 2 and
            // rescanValues at 1.
            of (h).note ([flags] (Record& r)
            {
                ++r.rescans;
                if (flags & CLAP_PARAM_RESCAN_VALUES)
                    ++r.rescanValues;
            });
        };
        params.clear = [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { of (h).requireMainThread ("params.clear"); };
        params.request_flush = [] (const clap_host_t* h)
        {
            of (h).requireNotAudioThread ("params.request_flush");
            of (h).note ([] (Record& r) { ++r.flushRequests; });
        };

        threadCheck.is_main_thread = [] (const clap_host_t* h) { return of (h).isMainThread(); };
        // Answers for the calling thread without looking at the host pointer, so the flag is
        // shared by the instances used on that thread. It is also independent of is_main_thread: a
        // caller that processes on the creating thread gets true from both.
        threadCheck.is_audio_thread = [] (const clap_host_t*) { return onAudioThread; };

        state.mark_dirty = [] (const clap_host_t* h)
        {
            of (h).requireMainThread ("state.mark_dirty");
            of (h).note ([] (Record& r) { ++r.stateDirty; });
        };

        gui.resize_hints_changed = [] (const clap_host_t*) {};
        gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            // The size is only noted and the request accepted; no window is resized here.
            of (h).note ([width, height] (Record& r) { r.resizeRequests.emplace_back (width, height); });
            return true;
        };
        gui.request_show = [] (const clap_host_t*) { return false; };
        gui.request_hide = [] (const clap_host_t*) { return false; };
        gui.closed = [] (const clap_host_t*, bool) {};

        latency.changed = [] (const clap_host_t* h) { of (h).requireMainThread ("latency.changed"); };
    }
};

//==================================================================================================
namespace
{
// Presents the queue as a CLAP input list without copying it. The queue must not change while the
// plug-in holds the list, and the object must not be copied, since ctx points back at it.
struct InputEvents
{
    clap_input_events_t list {};
    const std::vector<clap_event_param_value_t>* events = nullptr;

    explicit InputEvents (const std::vector<clap_event_param_value_t>& e) : events (&e)
    {
        list.ctx = this;
        list.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<InputEvents*> (l->ctx)->events->size(); };
        list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
        {
            const auto& all = *static_cast<InputEvents*> (l->ctx)->events;
            // The header is the event's first member, so the plug-in can cast this pointer back to
            // the full event once it has read the type. An index past the end gives null.
            return index < all.size() ? &all[index].header : nullptr;
        };
    }
};

// Collects what the plug-in sends during one call. The events go into the Record afterwards in one
// step, so the record's lock is not taken for each push.
struct OutputEvents
{
    clap_output_events_t list {};
    std::vector<ClapInstance::Record::Event> received;

    OutputEvents()
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e)
        {
            auto& self = *static_cast<OutputEvents*> (l->ctx);

            if (e->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return true;

            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                // The cast is valid only after the space and type checks, because both decide
                // which struct follows the header.
                const auto& v = *reinterpret_cast<const clap_event_param_value_t*> (e);
                self.received.push_back ({ e->type, v.param_id, v.value });
            }
            else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                const auto& g = *reinterpret_cast<const clap_event_param_gesture_t*> (e);
                // A gesture has no value of its own, so 0.0 fills the field; readers must look at
                // the type first.
                self.received.push_back ({ e->type, g.param_id, 0.0 });
            }

            // Events of other types are dropped but still reported as accepted, so the plug-in
            // does not take the list for full.
            return true;
        };
    }
};
} // namespace

std::unique_ptr<ClapInstance> ClapInstance::create (std::shared_ptr<ClapModule> module, std::string& error,
                                                    const std::string& pluginId)
{
    auto impl = std::make_unique<Impl>();
    impl->module = module;

    auto descriptors = module->descriptors();
    const clap_plugin_descriptor_t* chosen = nullptr;

    // An empty pluginId matches the first descriptor that is not null; otherwise the ID has to
    // match exactly, including case.
    for (auto* d : descriptors)
        if (d != nullptr && (pluginId.empty() || pluginId == d->id))
        {
            chosen = d;
            break;
        }

    if (chosen == nullptr)
    {
        error = module->path() + " has no plug-in " + (pluginId.empty() ? std::string ("at all") : pluginId);
        return nullptr;
    }

    auto* factory = module->factory();
    const auto* plugin = factory->create_plugin (factory, &impl->host, chosen->id);

    if (plugin == nullptr)
    {
        error = std::string ("the factory would not create ") + chosen->id;
        return nullptr;
    }

    if (! plugin->init (plugin))
    {
        // CLAP wants destroy() even after a failed init(). It runs while impl is still alive,
        // because the plug-in may call its host until then.
        plugin->destroy (plugin);
        error = std::string (chosen->id) + ": init() failed";
        return nullptr;
    }

    std::unique_ptr<ClapInstance> instance (new ClapInstance (std::move (impl)));
    // Set only once init() has succeeded, so the other methods can use plugin without testing it
    // for null.
    instance->plugin = plugin;
    return instance;
}

ClapInstance::ClapInstance (std::unique_ptr<Impl> i) : impl (std::move (i)) {}

ClapInstance::~ClapInstance()
{
    if (plugin == nullptr)
        return;

    // CLAP's order is stop, deactivate, destroy. Each step is taken only if its counterpart was
    // reached, so an instance that was never activated goes straight to destroy().
    if (processing)
        stopProcessing();

    if (active)
        deactivate();

    plugin->destroy (plugin);
}

const void* ClapInstance::extension (const char* id) const
{
    return plugin->get_extension (plugin, id);
}

//==================================================================================================
std::vector<clap_param_info_t> ClapInstance::parameters() const
{
    std::vector<clap_param_info_t> all;

    if (auto* params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS)))
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            // An index the plug-in refuses is left out, so positions here can differ from the
            // plug-in's own. With three parameters and index 1 refused, index 2 ends up at
            // position 1.
            clap_param_info_t info {};
            if (params->get_info (plugin, i, &info))
                all.push_back (info);
        }

    return all;
}

std::optional<clap_param_info_t> ClapInstance::parameter (const std::string& name) const
{
    // The first exact match wins when several parameters share a name. The list is fetched from
    // the plug-in anew on each call.
    for (const auto& info : parameters())
        if (name == info.name)
            return info;

    return std::nullopt;
}

std::optional<double> ClapInstance::value (clap_id id) const
{
    double v = 0.0;
    auto* params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS));

    if (params != nullptr && params->get_value (plugin, id, &v))
        return v;

    return std::nullopt;
}

std::optional<std::string> ClapInstance::valueToText (clap_id id, double v) const
{
    // Zeroed beforehand and passed with its size, which the plug-in must respect; the string ends
    // at the first null byte.
    char text[256] = {};
    auto* params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS));

    if (params != nullptr && params->value_to_text (plugin, id, v, text, sizeof (text)))
        return std::string (text);

    return std::nullopt;
}

std::optional<double> ClapInstance::textToValue (clap_id id, const std::string& text) const
{
    double v = 0.0;
    auto* params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS));

    if (params != nullptr && params->text_to_value (plugin, id, text.c_str(), &v))
        return v;

    return std::nullopt;
}

void ClapInstance::queueValue (clap_id id, double v, std::uint32_t sampleOffset)
{
    clap_event_param_value_t event {};
    event.header = { sizeof (event), sampleOffset, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.cookie = nullptr;
    // -1 is CLAP's wildcard: the change applies to the parameter as a whole and not to one note,
    // port, channel or key.
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = v;

    auto& queued = impl->queued;
    // CLAP requires events sorted by time. upper_bound puts a change behind those with the same
    // offset, so the last one queued takes effect last: with 0, 64, 64 waiting, another 64 goes to
    // the end and a 32 goes to position 1.
    const auto at = std::upper_bound (queued.begin(), queued.end(), sampleOffset,
                                      [] (uint32_t t, const clap_event_param_value_t& e) { return t < e.header.time; });
    queued.insert (at, event);
}

void ClapInstance::flush()
{
    auto* params = static_cast<const clap_plugin_params_t*> (extension (CLAP_EXT_PARAMS));

    // The queue is left as it is here, so the changes still reach a later process().
    if (params == nullptr)
        return;

    InputEvents in (impl->queued);
    OutputEvents out;

    {
        // Flush runs on the audio thread while the plug-in is active.
        std::optional<AudioThreadScope> audio;
        // The optional lets the scope outlive this if and end with the enclosing braces, right
        // after the plug-in's flush().
        if (active)
            audio.emplace();

        params->flush (plugin, &in.list, &out.list);
    }

    // Only now may the queue be emptied, because the input list reads from it during the call.
    impl->queued.clear();
    impl->note ([&] (Record& r) { r.events.insert (r.events.end(), out.received.begin(), out.received.end()); });
}

//==================================================================================================
bool ClapInstance::activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames)
{
    // CLAP allows activate() only on an inactive plug-in, so a new sample rate or block size takes
    // a full stop and deactivation first.
    if (active)
        deactivate();

    active = plugin->activate (plugin, sampleRate, minFrames, maxFrames);
    return active;
}

void ClapInstance::deactivate()
{
    if (processing)
        stopProcessing();

    if (active)
        plugin->deactivate (plugin);

    active = false;
}

bool ClapInstance::startProcessing()
{
    const AudioThreadScope audio;
    // The plug-in is asked only while active. A refusal leaves processing false, so the next
    // process() tries again.
    processing = active && plugin->start_processing (plugin);
    return processing;
}

void ClapInstance::stopProcessing()
{
    const AudioThreadScope audio;

    if (processing)
        plugin->stop_processing (plugin);

    processing = false;
}

void ClapInstance::reset()
{
    const AudioThreadScope audio;

    if (active)
        plugin->reset (plugin);
}

clap_process_status ClapInstance::process (juce::AudioBuffer<float>& block)
{
    return process (block, block);
}

clap_process_status ClapInstance::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    // This has to come before the scope below, since startProcessing() opens a scope of its own
    // and clears the flag on return. On failure the queued changes are kept and the output is left
    // untouched.
    if (! processing && ! startProcessing())
        return CLAP_PROCESS_ERROR;

    const AudioThreadScope audio;

    std::vector<float*> inputs, outputs;
    // CLAP uses one buffer struct with writable pointers for both directions, hence the
    // const_cast; the plug-in is expected only to read from its inputs.
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        inputs.push_back (const_cast<float*> (input.getReadPointer (ch)));
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        outputs.push_back (output.getWritePointer (ch));

    clap_audio_buffer_t in {}, out {};
    in.data32 = inputs.data();
    in.channel_count = (uint32_t) inputs.size();
    out.data32 = outputs.data();
    out.channel_count = (uint32_t) outputs.size();

    InputEvents events (impl->queued);
    OutputEvents sent;

    clap_process_t p {};
    // -1 tells the plug-in that the host has no steady sample counter.
    p.steady_time = -1;
    // The length comes from the output alone, so the input must hold at least as many samples.
    p.frames_count = (uint32_t) output.getNumSamples();
    p.audio_inputs = &in;
    p.audio_outputs = &out;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = &events.list;
    p.out_events = &sent.list;

    const auto status = plugin->process (plugin, &p);

    // Emptied whatever the status is: a change is offered to one process() call and not repeated
    // after an error.
    impl->queued.clear();
    impl->note ([&] (Record& r) { r.events.insert (r.events.end(), sent.received.begin(), sent.received.end()); });
    return status;
}

bool ClapInstance::setOffline (bool offline)
{
    auto* render = static_cast<const RenderExtension*> (extension ("clap.render"));
    return render != nullptr && render->set (plugin, offline ? 1 : 0);
}

std::optional<std::uint32_t> ClapInstance::tailSamples() const
{
    // No value means the plug-in has no tail extension, which differs from a reported tail of 0
    // samples.
    if (auto* tail = static_cast<const TailExtension*> (extension ("clap.tail")))
        return tail->get (plugin);

    return std::nullopt;
}

std::optional<std::uint32_t> ClapInstance::latencySamples() const
{
    if (auto* latency = static_cast<const clap_plugin_latency_t*> (extension (CLAP_EXT_LATENCY)))
        return latency->get (plugin);

    return std::nullopt;
}

//==================================================================================================
std::optional<std::vector<std::uint8_t>> ClapInstance::saveState() const
{
    auto* state = static_cast<const clap_plugin_state_t*> (extension (CLAP_EXT_STATE));

    if (state == nullptr)
        return std::nullopt;

    std::vector<std::uint8_t> bytes;
    clap_ostream_t stream {};
    stream.ctx = &bytes;
    stream.write = [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
    {
        auto& to = *static_cast<std::vector<std::uint8_t>*> (s->ctx);
        const auto* from = static_cast<const std::uint8_t*> (data);
        to.insert (to.end(), from, from + size);
        // Reports every byte as taken, so the plug-in need not loop over partial writes.
        return (int64_t) size;
    };

    if (! state->save (plugin, &stream))
        return std::nullopt;

    return bytes;
}

bool ClapInstance::loadState (const std::vector<std::uint8_t>& bytes, size_t chunk)
{
    auto* state = static_cast<const clap_plugin_state_t*> (extension (CLAP_EXT_STATE));

    if (state == nullptr)
        return false;

    struct Reader
    {
        const std::vector<std::uint8_t>* bytes;
        // A chunk of 0 is raised to 1, because a read that returns 0 means the end of the stream
        // and the plug-in would see an empty state.
        size_t position, chunk;
    } reader { &bytes, 0, std::max<size_t> (1, chunk) };

    clap_istream_t stream {};
    stream.ctx = &reader;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& r = *static_cast<Reader*> (s->ctx);
        // Takes the smallest of what is asked for, the chunk and what is left. With 10 bytes, a
        // chunk of 4 and requests for 8, the reads return 4, 4, 2 and then 0 for the end.
        const auto n = std::min<size_t> ({ (size_t) size, r.chunk, r.bytes->size() - r.position });
        if (n > 0)
            std::memcpy (buffer, r.bytes->data() + r.position, n);
        r.position += n;
        return (int64_t) n;
    };

    return state->load (plugin, &stream);
}

//==================================================================================================
ClapInstance::Record ClapInstance::record() const
{
    // Returns a copy made under the lock, so the caller can read it while the plug-in goes on
    // reporting.
    const std::lock_guard<std::mutex> lock (impl->recordLock);
    return impl->record;
}

void ClapInstance::clearRecord()
{
    const std::lock_guard<std::mutex> lock (impl->recordLock);
    impl->record = {};
}

void ClapInstance::asAudioThread (const std::function<void()>& fn)
{
    const AudioThreadScope audio;
    fn();
}

void ClapInstance::idle()
{
    // The flag is taken down before the call, so a request made from inside on_main_thread() is
    // kept for the next idle().
    if (impl->callbackRequested.exchange (false))
        plugin->on_main_thread (plugin);
}
