// The CLAP plug-in: the module's entry, its factory with one plug-in, and that plug-in's
// extensions (parameters, state, audio ports, latency, tail, render, editor), over the same
// processor as the VST3 and the LV2 (reached only through ProcessorLink).
//
// Parameter events are applied where they land: the block is split at each event's sample offset
// and the chain runs the pieces in turn. The chain reads every parameter once per call, so
// applying a block's events at its start would move automation, and a Space change in an export,
// to the block's first sample, wherever the host's block boundaries fall; split, a change at
// sample 300 is heard from sample 300, as the LV2 plug-in hears it from hosts that split their
// cycle at automation points. Events at the same offset make one split; a block without events
// runs in one piece, exactly as the VST3 runs it.
//
// Threads. CLAP's main thread is the host's; JUCE's message thread is our own, shared by every
// instance in the module (platform/OwnMessageThread.h), as the LV2 plug-in has it: the editor
// lives there, and the processor is destroyed there. Functions CLAP reserves for the main thread
// that would wait for our message thread or allocate refuse to run on a thread the host itself
// calls its audio thread (the host's thread-check, where it offers one).

#include "ClapExtensions.h"
#include "EmbeddedEditor.h"
#include "ClapParameters.h"
#include "ClapProcessorLink.h"
#include "ClapThread.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace tarnhollow::clap
{
namespace
{
// Longer host blocks are run in pieces of this many samples through the plug-in's own buffers.
constexpr int largestPreparedBlock = 8192;
// What the VST3 assumes before a host has set up processing.
constexpr double rateBeforeActivation = 44100.0;

const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr };

const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier),
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "mailto:" JucePlugin_ManufacturerEmail,
    JucePlugin_VersionString,
    JucePlugin_Desc,
    const_cast<const char**> (features),
};

/** What the user did in the editor, on its way to the host: made on JUCE's message thread, sent
    from process() or flush(), which never run at the same time. */
class EditQueue
{
public:
    struct Edit
    {
        std::uint16_t type; // CLAP_EVENT_PARAM_VALUE or a gesture's begin or end
        int index;
        double value;
    };

    /** False when the host has not taken the edits for so long that the queue is full. */
    bool push (const Edit& edit) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 == 0)
            return false;

        edits[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = edit;
        return true;
    }

    template <typename Send>
    void takeAll (Send&& send) noexcept
    {
        const auto scope = fifo.read (fifo.getNumReady());
        scope.forEach ([&] (int i) { send (edits[(size_t) i]); });
    }

private:
    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo { capacity };
    std::array<Edit, capacity> edits {};
};

//==================================================================================================
class Plugin final : private ProcessorLink::EditListener
{
public:
    explicit Plugin (const clap_host_t* hostIn) : host (hostIn)
    {
        clapPlugin.desc = &descriptor;
        clapPlugin.plugin_data = this;
        clapPlugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
        clapPlugin.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
        clapPlugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        { return self (p).activate (rate, minFrames, maxFrames); };
        clapPlugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
        clapPlugin.start_processing = [] (const clap_plugin_t* p) { return self (p).startProcessing(); };
        clapPlugin.stop_processing = [] (const clap_plugin_t* p) { self (p).processing = false; };
        clapPlugin.reset = [] (const clap_plugin_t*) {};
        clapPlugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) { return self (p).process (process); };
        clapPlugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).extension (id); };
        clapPlugin.on_main_thread = [] (const clap_plugin_t*) {};
    }

    ~Plugin() override
    {
        // A host may destroy an instance it never deactivated, or with its editor open.
        if (editor != nullptr && ! onMessageThread ([this] { editor.reset(); }))
            editor.reset();

        if (active)
            deactivate();

        // The processor goes on JUCE's message thread (ClapProcessorLink.h); with no message loop
        // left to take it (JUCE going down), here.
        if (! onMessageThread ([this] { link.reset(); }))
            link.reset();
    }

    const clap_plugin_t* clap() const noexcept { return &clapPlugin; }

private:
    static Plugin& self (const clap_plugin_t* p) { return *static_cast<Plugin*> (p->plugin_data); }

    //==============================================================================================
    bool init()
    {
        if (link != nullptr)
            return true;

        hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
        hostThreadCheck = hostExtension<clap_host_thread_check_t> (CLAP_EXT_THREAD_CHECK);
        hostGui = hostExtension<clap_host_gui_t> (CLAP_EXT_GUI);

        try
        {
            messageThread = std::make_unique<juce::SharedResourcePointer<MessageThread>>();
            link = std::make_unique<ProcessorLink> (static_cast<ProcessorLink::EditListener&> (*this));
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id)) : nullptr;
    }

    /** False only when the host says this is its audio thread. */
    bool mayDoMainThreadWork() const
    {
        return hostThreadCheck == nullptr || hostThreadCheck->is_audio_thread == nullptr
               || ! hostThreadCheck->is_audio_thread (host);
    }

    //==============================================================================================
    bool activate (double rate, uint32_t, uint32_t maxFrames)
    {
        if (link == nullptr || ! (rate > 0.0 && std::isfinite (rate)) || ! mayDoMainThreadWork())
            return false;

        if (active)
            deactivate();

        sampleRate = rate;
        maxBlock = (int) std::clamp<uint32_t> (maxFrames, 1, (uint32_t) largestPreparedBlock);

        for (auto& channel : scratch)
            channel.assign ((size_t) maxBlock, 0.0f);

        link->prepare (sampleRate, maxBlock);
        active = true;
        return true;
    }

    void deactivate()
    {
        if (! active)
            return;

        processing = false;
        active = false;
        link->release();
    }

    bool startProcessing()
    {
        processing = active.load();
        return processing;
    }

    //==============================================================================================
    clap_process_status process (const clap_process_t* p) noexcept
    {
        if (! active || p == nullptr)
            return CLAP_PROCESS_ERROR;

        const bool offline = offlineRendering.load();
        sendEdits (p->out_events);

        const auto* in = p->in_events;
        const uint32_t numEvents = in != nullptr && in->size != nullptr ? in->size (in) : 0;
        const uint32_t numFrames = p->frames_count;
        uint32_t next = 0;

        for (uint32_t position = 0; position < numFrames;)
        {
            uint32_t end = numFrames;

            for (; next < numEvents; ++next)
            {
                const auto* event = in->get (in, next);

                if (event != nullptr && event->time > position)
                {
                    end = std::min (event->time, numFrames);
                    break;
                }

                apply (event);
            }

            render (*p, position, end - position, offline);
            position = end;
        }

        // Events the host placed at or past the block's end take effect for the next one.
        for (; next < numEvents; ++next)
            apply (in->get (in, next));

        return CLAP_PROCESS_CONTINUE;
    }

    /** Runs frames [start, start + length) through the chain, in pieces the buffers hold. The
        input goes to our buffers first: a host may hand the same memory as input and output, in
        any pairing. */
    void render (const clap_process_t& p, uint32_t start, uint32_t length, bool offline) noexcept
    {
        const clap_audio_buffer_t* input = p.audio_inputs_count > 0 ? p.audio_inputs : nullptr;
        clap_audio_buffer_t* output = p.audio_outputs_count > 0 ? p.audio_outputs : nullptr;
        const uint32_t inChannels = input != nullptr && input->data32 != nullptr ? input->channel_count : 0;
        const uint32_t outChannels = output != nullptr && output->data32 != nullptr ? output->channel_count : 0;

        for (uint32_t done = 0; done < length;)
        {
            const uint32_t n = std::min (length - done, (uint32_t) maxBlock);
            const uint32_t from = start + done;

            for (uint32_t ch = 0; ch < 2; ++ch)
            {
                auto* dest = scratch[ch].data();
                // A mono input feeds both channels, as the processor spreads the VST3's mono bus.
                const uint32_t source = std::min (ch, inChannels - 1);
                const float* src = inChannels > 0 ? input->data32[source] : nullptr;

                if (src == nullptr)
                    std::fill (dest, dest + n, 0.0f);
                else if ((input->constant_mask >> source) & 1u)
                    std::fill (dest, dest + n, src[0]);
                else
                    std::memcpy (dest, src + from, sizeof (float) * n);
            }

            float* channels[2] = { scratch[0].data(), scratch[1].data() };
            link->process (channels, (int) n, offline);

            for (uint32_t ch = 0; ch < outChannels; ++ch)
            {
                if (auto* dest = output->data32[ch]; dest != nullptr && ch < 2)
                    std::memcpy (dest + from, channels[ch], sizeof (float) * n);
                else if (dest != nullptr)
                    std::fill (dest + from, dest + from + n, 0.0f);
            }

            done += n;
        }

        if (output != nullptr)
            output->constant_mask = 0;
    }

    void apply (const clap_event_header_t* event) noexcept
    {
        if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID || event->type != CLAP_EVENT_PARAM_VALUE
            || event->size < sizeof (clap_event_param_value_t))
            return;

        const auto& change = *reinterpret_cast<const clap_event_param_value_t*> (event);
        const int index = indexOfId (change.param_id);

        if (index < 0)
            return;

        if (const auto value = limitValue (parameterSpecs[(size_t) index], change.value))
            link->setParameter (index, *value);
    }

    //==============================================================================================
    // The editor's changes (JUCE's message thread).
    void parameterEdited (int index, double value) override { queueEdit (CLAP_EVENT_PARAM_VALUE, index, value); }

    void gestureChanged (int index, bool starting) override
    {
        queueEdit (starting ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, index, 0.0);
    }

    void queueEdit (std::uint16_t type, int index, double value)
    {
        edits.push ({ type, index, value });

        // The host then calls flush() or process(), which sends them.
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (host);
    }

    void sendEdits (const clap_output_events_t* out) noexcept
    {
        edits.takeAll ([&] (const EditQueue::Edit& edit)
        {
            if (out == nullptr || out->try_push == nullptr)
                return;

            const auto id = parameterSpecs[(size_t) edit.index].id;

            if (edit.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                event.param_id = id;
                event.note_id = -1;
                event.port_index = event.channel = event.key = -1;
                event.value = edit.value;
                out->try_push (out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, edit.type, 0 };
                event.param_id = id;
                out->try_push (out, &event.header);
            }
        });
    }

    //==============================================================================================
    const void* extension (const char* name)
    {
        if (name == nullptr)
            return nullptr;

        static const clap_plugin_params_t params {
            [] (const clap_plugin_t*) { return (uint32_t) numParameters; },
            [] (const clap_plugin_t*, uint32_t index, clap_param_info_t* info) { return describeParameter (index, info); },
            [] (const clap_plugin_t* p, clap_id id, double* value) { return self (p).parameterValue (id, value); },
            [] (const clap_plugin_t*, clap_id id, double value, char* text, uint32_t size)
            {
                const int index = indexOfId (id);
                return index >= 0 && valueToText (parameterSpecs[(size_t) index], value, text, size);
            },
            [] (const clap_plugin_t*, clap_id id, const char* text, double* value)
            {
                const int index = indexOfId (id);
                const auto read = index >= 0 && value != nullptr ? textToValue (parameterSpecs[(size_t) index], text)
                                                                 : std::nullopt;
                if (read)
                    *value = *read;
                return read.has_value();
            },
            [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
            { self (p).flush (in, out); },
        };

        static const clap_plugin_state_t state {
            [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return self (p).save (stream); },
            [] (const clap_plugin_t* p, const clap_istream_t* stream) { return self (p).load (stream); },
        };

        static const clap_plugin_audio_ports_t audioPorts {
            [] (const clap_plugin_t*, bool) { return 1u; },
            [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
            {
                if (index != 0 || info == nullptr)
                    return false;

                *info = {};
                info->id = 0;
                std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "Input" : "Output");
                info->flags = CLAP_AUDIO_PORT_IS_MAIN;
                info->channel_count = 2;
                info->port_type = CLAP_PORT_STEREO;
                // The input is copied into the plug-in's own buffers before anything is written.
                info->in_place_pair = 0;
                return true;
            },
        };

        static const clap_plugin_latency_t latency { [] (const clap_plugin_t*) { return 0u; } };

        static const PluginTail tail { [] (const clap_plugin_t* p) { return self (p).tailSamples(); } };

        static const PluginRender render {
            [] (const clap_plugin_t*) { return false; },
            [] (const clap_plugin_t* p, std::int32_t mode)
            {
                if (mode != renderRealtime && mode != renderOffline)
                    return false;
                self (p).offlineRendering = mode == renderOffline;
                return true;
            },
        };

        if (std::strcmp (name, CLAP_EXT_PARAMS) == 0)
            return &params;
        if (std::strcmp (name, CLAP_EXT_STATE) == 0)
            return &state;
        if (std::strcmp (name, CLAP_EXT_AUDIO_PORTS) == 0)
            return &audioPorts;
        if (std::strcmp (name, CLAP_EXT_LATENCY) == 0)
            return &latency;
        if (std::strcmp (name, extTail) == 0)
            return &tail;
        if (std::strcmp (name, extRender) == 0)
            return &render;
        if (std::strcmp (name, CLAP_EXT_GUI) == 0)
            return editorExtension();

        return nullptr;
    }

    static bool describeParameter (uint32_t index, clap_param_info_t* info)
    {
        if (index >= (uint32_t) numParameters || info == nullptr)
            return false;

        const auto& spec = parameterSpecs[index];
        *info = {};
        info->id = spec.id;
        info->flags = (clap_param_info_flags) CLAP_PARAM_IS_AUTOMATABLE | (spec.stepped ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
        info->cookie = nullptr;
        std::snprintf (info->name, sizeof (info->name), "%s", spec.name);
        info->module[0] = 0;
        info->min_value = spec.minimum;
        info->max_value = spec.maximum;
        info->default_value = spec.defaultValue;
        return true;
    }

    bool parameterValue (clap_id id, double* value) const
    {
        const int index = indexOfId (id);

        if (index < 0 || value == nullptr || link == nullptr)
            return false;

        *value = link->getParameter (index);
        return true;
    }

    /** Changes while not processing: the host's, applied at once, and the editor's, sent. */
    void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
    {
        if (link == nullptr)
            return;

        const uint32_t numEvents = in != nullptr && in->size != nullptr ? in->size (in) : 0;

        for (uint32_t i = 0; i < numEvents; ++i)
            apply (in->get (in, i));

        sendEdits (out);
    }

    uint32_t tailSamples() const
    {
        const double seconds = link != nullptr ? link->tailSeconds() : 0.0;
        return seconds > 0.0 ? (uint32_t) std::lround (seconds * sampleRate) : 0u;
    }

    //==============================================================================================
    bool save (const clap_ostream_t* stream)
    {
        if (link == nullptr || stream == nullptr || stream->write == nullptr || ! mayDoMainThreadWork())
            return false;

        const auto block = link->save();
        const auto* bytes = static_cast<const char*> (block.getData());

        // A stream may take fewer bytes than offered.
        for (size_t written = 0; written < block.getSize();)
        {
            const auto n = stream->write (stream, bytes + written, block.getSize() - written);

            if (n <= 0)
                return false;

            written += (size_t) n;
        }

        return true;
    }

    bool load (const clap_istream_t* stream)
    {
        if (link == nullptr || stream == nullptr || stream->read == nullptr || ! mayDoMainThreadWork())
            return false;

        // Ours are a few hundred bytes; anything past this limit is none of ours.
        constexpr size_t largestState = 1 << 20;
        juce::MemoryBlock block;
        char chunk[4096];

        for (;;)
        {
            const auto n = stream->read (stream, chunk, sizeof (chunk));

            if (n < 0)
                return false;

            if (n == 0)
                break;

            block.append (chunk, (size_t) n);

            if (block.getSize() > largestState)
                return false;
        }

        if (! link->load (block.getData(), block.getSize()))
            return false;

        // The host reads the values anew; nothing here counts as automation.
        if (hostParams != nullptr && hostParams->rescan != nullptr)
            hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);

        return true;
    }

    //==============================================================================================
    //==============================================================================================
    // The editor, embedded in the host's X11 window. Its JUCE work runs on JUCE's message thread,
    // which the host's main thread waits for; none of it runs on a thread the host calls its
    // audio thread. It is the editor of the very processor that plays, so it follows the host's
    // automation as the VST3's does, and what the user does in it goes to the host as events.
    const void* editorExtension();

    static bool isEmbeddedX11 (const char* api, bool floating)
    {
        return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating;
    }

    bool createEditor (const char* api, bool floating)
    {
        if (! isEmbeddedX11 (api, floating) || link == nullptr || editor != nullptr || ! mayDoMainThreadWork())
            return false;

        return onMessageThread ([this] { editor = std::make_unique<EmbeddedEditor> (link->createEditor(), editorScale); })
               && editor != nullptr;
    }

    void destroyEditor()
    {
        if (editor != nullptr && mayDoMainThreadWork() && ! onMessageThread ([this] { editor.reset(); }))
            editor.reset();
    }

    bool setEditorScale (double scale)
    {
        if (! (scale > 0.0 && std::isfinite (scale)) || ! mayDoMainThreadWork())
            return false;

        editorScale = juce::jlimit (EmbeddedEditor::smallestScale, EmbeddedEditor::largestScale, (float) scale);

        if (editor == nullptr)
            return true;

        uint32_t width = 0, height = 0;
        const bool scaled = onMessageThread ([&]
        {
            editor->setScale (editorScale);
            width = (uint32_t) editor->width();
            height = (uint32_t) editor->height();
        });

        // Embedded already: the host sizes its window to the new size.
        if (scaled && hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (host, width, height);

        return scaled;
    }

    bool editorSize (uint32_t* width, uint32_t* height)
    {
        if (editor == nullptr || width == nullptr || height == nullptr || ! mayDoMainThreadWork())
            return false;

        return onMessageThread ([&]
        {
            *width = (uint32_t) editor->width();
            *height = (uint32_t) editor->height();
        });
    }

    bool embedEditor (const clap_window_t* window)
    {
        if (editor == nullptr || window == nullptr || window->api == nullptr
            || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || ! mayDoMainThreadWork())
            return false;

        const auto parent = window->x11;
        return onMessageThread ([&] { editor->embedIn (reinterpret_cast<void*> (parent)); });
    }

    bool showEditor (bool shown)
    {
        if (editor == nullptr || ! mayDoMainThreadWork())
            return false;

        return onMessageThread ([&] { editor->setVisible (shown); });
    }

    // First member, so the last to go: JUCE is set up before anything here needs it and shut
    // down after the rest has gone. Made in init(), not when the host merely creates an instance.
    std::unique_ptr<juce::SharedResourcePointer<MessageThread>> messageThread;

    const clap_host_t* const host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    clap_plugin_t clapPlugin {};

    std::unique_ptr<ProcessorLink> link;
    // Made and destroyed on JUCE's message thread; after the link, so it goes before the processor.
    std::unique_ptr<EmbeddedEditor> editor;
    float editorScale = 1.0f;

    std::atomic<bool> active { false }, processing { false }, offlineRendering { false };
    double sampleRate = rateBeforeActivation;
    int maxBlock = largestPreparedBlock;
    std::array<std::vector<float>, 2> scratch;
    EditQueue edits;
};

const void* Plugin::editorExtension()
{
    static const clap_plugin_gui_t gui {
        [] (const clap_plugin_t*, const char* api, bool floating) { return isEmbeddedX11 (api, floating); },
        [] (const clap_plugin_t*, const char** api, bool* floating)
        {
            if (api == nullptr || floating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *floating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool floating) { return self (p).createEditor (api, floating); },
        [] (const clap_plugin_t* p) { self (p).destroyEditor(); },
        [] (const clap_plugin_t* p, double scale) { return self (p).setEditorScale (scale); },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) { return self (p).editorSize (width, height); },
        // A fixed size: 800 x 600 at the host's scale.
        [] (const clap_plugin_t*) { return false; },
        [] (const clap_plugin_t*, clap_gui_resize_hints_t* hints)
        {
            // Hosts that ask (Qtractor does, and logs a warning without an answer) are told that
            // it does not resize.
            if (hints == nullptr)
                return false;
            *hints = {};
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) { return self (p).editorSize (width, height); },
        [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
        {
            uint32_t w = 0, h = 0;
            return self (p).editorSize (&w, &h) && w == width && h == height;
        },
        [] (const clap_plugin_t* p, const clap_window_t* window) { return self (p).embedEditor (window); },
        // Floating windows are not offered.
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p) { return self (p).showEditor (true); },
        [] (const clap_plugin_t* p) { return self (p).showEditor (false); },
    };

    return &gui;
}

//==================================================================================================
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) { return 1u; },
    [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        try
        {
            return (new Plugin (host))->clap();
        }
        catch (...)
        {
            return nullptr;
        }
    },
};
} // namespace
} // namespace tarnhollow::clap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void*
    {
        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &tarnhollow::clap::factory : nullptr;
    },
};
