// The plug-in's own editor as an LV2 UI (ui:X11UI), embedded in the window the host hands over.
//
// It talks to the plug-in only through the port protocol: a knob the user turns becomes a float
// written to that parameter's control port through the host's write_function, and a value the
// host reports through port_event moves the knob. The editor works on parameters of its own (a
// processor that is never prepared and never plays), so the UI needs no access to the plug-in
// instance: it works where the host keeps UI and DSP in separate processes, and where it keeps
// them together it shows exactly what the ports say, as the host's generic panel would.
//
// The UI lives in the plug-in's binary. That module already carries the editor and all of JUCE
// (the processor creates its editor for the VST3 too); a module of its own would load a second,
// private copy of JUCE into hosts that keep UI and DSP together: a second message thread, a
// second X connection, every image and font twice. One module gives one JUCE and one message
// thread for all DSP and UI instances of the process, and hosts handle a UI in the plug-in's
// binary as well as one beside it (lilv and suil open the same file once).
//
// Threads. The host calls every function here on its UI thread; JUCE's components must be made,
// touched and destroyed on JUCE's message thread. Here that is always the shared thread of
// Lv2MessageThread.h, whether a DSP instance started it or this UI did, so there is never a second
// message thread. JUCE's own LV2 client instead stops its background thread while a UI is open
// and makes the host's UI thread the message thread, pumped from idle(): our DSP instances rely on
// that thread (parameter listeners, the space loads of the request service), and a host that
// stops idling a UI it merely hid would stall them. So:
//  - instantiate and cleanup run their JUCE work on the message thread and wait for it;
//  - port_event only records the value and wakes the message thread, which moves the controls;
//  - what the controls produce for the host (writes, touches) waits in an outbox that the host's
//    own UI thread empties, in idle() and port_event(), since hosts expect write_function to be
//    called from the thread they call the UI on.
//
// Scale. The host's ui:scaleFactor option, given at instantiation or later through the options
// interface, scales the whole editor: it is drawn at that many screen pixels per editor pixel
// (artwork, photo and text at the screen's resolution) and reports its scaled size. JUCE's VST3
// wrapper does the same with the host's content scale: a transform on the editor inside a plain
// window. Without the option the editor is 800 x 600: JUCE, loaded as a plug-in, takes no scale
// from the desktop either, so the two formats agree.
//
// JUCE, loaded as a plug-in, leaves XInitThreads to the host; its X connection is its own and is
// used on the message thread alone (and libX11 1.8 and later lock every connection anyway).

#include "EmbeddedEditor.h"
#include "Lv2MessageThread.h"
#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;

    return nullptr;
}

/** The value of a ui:scaleFactor option among the host's options, if there is one. */
std::optional<float> scaleFactorOption (const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    if (options == nullptr || map == nullptr)
        return std::nullopt;

    const auto key = map->map (map->handle, LV2_UI__scaleFactor);
    const auto atomFloat = map->map (map->handle, LV2_ATOM__Float);
    const auto atomDouble = map->map (map->handle, LV2_ATOM__Double);
    const auto atomInt = map->map (map->handle, LV2_ATOM__Int);

    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        if (o->key != key || o->value == nullptr)
            continue;

        // The option is a float; some hosts have sent a double or a whole number.
        double value = std::numeric_limits<double>::quiet_NaN();

        if (o->type == atomFloat && o->size == sizeof (float))
            value = *static_cast<const float*> (o->value);
        else if (o->type == atomDouble && o->size == sizeof (double))
            value = *static_cast<const double*> (o->value);
        else if (o->type == atomInt && o->size == sizeof (int32_t))
            value = *static_cast<const int32_t*> (o->value);

        if (std::isfinite (value) && value > 0.0)
            return juce::jlimit (EmbeddedEditor::smallestScale, EmbeddedEditor::largestScale, (float) value);
    }

    return std::nullopt;
}

/** What the controls produced for the host, in the order they produced it. */
class Outbox
{
public:
    struct Call
    {
        enum class Kind { write, touch } kind;
        uint32_t port;
        float value;
        bool grabbed;
    };

    void write (uint32_t port, float value)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // A drag moves a knob once per mouse event; between two of the host's idle calls only
        // the latest value matters.
        if (! calls.empty() && calls.back().kind == Call::Kind::write && calls.back().port == port)
            calls.back().value = value;
        else
            calls.push_back ({ Call::Kind::write, port, value, false });
    }

    void touch (uint32_t port, bool grabbed)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        calls.push_back ({ Call::Kind::touch, port, 0.0f, grabbed });
    }

    std::vector<Call> take()
    {
        std::vector<Call> taken;
        const std::lock_guard<std::mutex> lock (mutex);
        taken.swap (calls);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<Call> calls;
};

/** The editor and the parameters it works on. Made, used and destroyed on the message thread,
    except hostValue(), which any thread may call. */
class EditorSide : private juce::AudioProcessorParameter::Listener,
                   private juce::AsyncUpdater
{
public:
    EditorSide (Outbox& out, void* parentWindow, float scale) : outbox (out)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if ((uint32_t) p->getParameterIndex() < Lv2Ports::numControls)
                    parameters[(size_t) p->getParameterIndex()] = ranged;

        for (auto* p : parameters)
            if (p == nullptr)
                throw std::runtime_error ("a control port without its parameter");

        for (auto& value : incoming)
            value.store (std::numeric_limits<float>::quiet_NaN());

        for (auto* p : parameters)
            p->addListener (this);

        editor = std::make_unique<EmbeddedEditor> (std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor()), scale);
        editor->embedIn (parentWindow);
    }

    ~EditorSide() override
    {
        cancelPendingUpdate();

        for (auto* p : parameters)
            p->removeListener (this);

        // (Closing with the selector's list open is the editor's own business.)
        editor.reset();
    }

    LV2UI_Widget widget() const { return editor->windowHandle(); }
    int width() const { return editor->width(); }
    int height() const { return editor->height(); }

    /** Draws the editor at this many screen pixels per editor pixel and fits the window to it. */
    void setScale (float scale) { editor->setScale (scale); }

    /** A value the host reports for a control port. Any thread. */
    void hostValue (uint32_t port, float value)
    {
        // Like the plug-in, a non-finite value leaves the control where it is; stored, it would
        // hide a good value that arrived just before it.
        if (! std::isfinite (value))
            return;

        incoming[port].store (value);
        pending.fetch_or (1u << port);
        triggerAsyncUpdate();
    }

private:
    static_assert (Lv2Ports::numControls <= 32, "one pending bit per control port");

    void handleAsyncUpdate() override
    {
        const auto ports = pending.exchange (0);

        for (uint32_t i = 0; i < Lv2Ports::numControls; ++i)
        {
            if ((ports & (1u << i)) == 0)
                continue;

            // While the user holds a control, the hand wins: the host's echoes of it lag behind
            // the hand, and a knob jumping under the mouse is worse than either value.
            if (grabbed[i])
            {
                overruled[i] = true;
                continue;
            }

            const float value = incoming[i].load();
            auto* p = parameters[i];
            const auto& range = p->getNormalisableRange();
            const float normalised = p->convertTo0to1 (juce::jlimit (range.start, range.end, value));

            if (normalised == p->getValue())
                continue;

            // The host already has this value: telling it back would be an echo, and with a host
            // that answers every write with a port event, a loop.
            const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
            p->setValueNotifyingHost (normalised);
        }
    }

    void parameterValueChanged (int index, float normalised) override
    {
        if (applyingHostValue)
            return;

        auto* p = parameters[(size_t) index];
        outbox.write ((uint32_t) index, p->convertFrom0to1 (normalised));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        const auto i = (size_t) index;
        grabbed[i] = starting;

        // A value the hand overruled may be what the port holds now: the knob's value again, so
        // that the host and the knob agree once the hand lets go.
        if (! starting && std::exchange (overruled[i], false))
            outbox.write ((uint32_t) index, parameters[i]->convertFrom0to1 (parameters[i]->getValue()));

        outbox.touch ((uint32_t) index, starting);
    }

    Outbox& outbox;

    // The editor's parameters: never prepared, so it never plays, builds or starts a thread.
    TarnhollowAudioProcessor processor;
    std::array<juce::RangedAudioParameter*, Lv2Ports::numControls> parameters {};

    std::array<std::atomic<float>, Lv2Ports::numControls> incoming;
    std::atomic<uint32_t> pending { 0 };
    std::array<bool, Lv2Ports::numControls> grabbed {}, overruled {};
    bool applyingHostValue = false;

    // After the processor, so it goes first.
    std::unique_ptr<EmbeddedEditor> editor;
};

/** One UI instance, as the host sees it; all of it runs on the host's UI thread. */
class Lv2Ui
{
public:
    Lv2Ui (LV2UI_Write_Function writeFunction, LV2UI_Controller controllerIn, const LV2_Feature* const* features)
        : write (writeFunction),
          controller (controllerIn),
          touch (static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch))),
          resize (static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize))),
          map (static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map)))
    {
        auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
        const auto scale = scaleFactorOption (static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options)), map)
                               .value_or (1.0f);
        int width = 0, height = 0;

        // Required: a JUCE window that a host reparents after the fact keeps its own idea of its
        // place and draws itself off to the side. Every host that embeds X11 UIs offers a parent
        // (suil always does); one that does not shows its generic controls instead.
        if (parent == nullptr)
            throw std::runtime_error ("no parent window");

        if (! Lv2Shared::onMessageThread ([&]
            {
                side = std::make_unique<EditorSide> (outbox, parent, scale);
                widget = side->widget();
                width = side->width();
                height = side->height();
            }))
            throw std::runtime_error ("the editor could not be made");

        tellHostTheSize (width, height);
    }

    ~Lv2Ui()
    {
        Lv2Shared::onMessageThread ([this] { side.reset(); });
    }

    LV2UI_Widget getWidget() const { return widget; }

    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        // Format 0 is a control port's float; the audio ports and other protocols say nothing here.
        if (format == 0 && size == sizeof (float) && buffer != nullptr && port < Lv2Ports::numControls)
            side->hostValue (port, *static_cast<const float*> (buffer));

        deliver();
    }

    int idle()
    {
        deliver();
        return 0; // Embedded: only the host closes it.
    }

    /** Options the host sets after instantiation: a new ui:scaleFactor rescales the editor. */
    uint32_t setOptions (const LV2_Options_Option* options)
    {
        const auto scale = scaleFactorOption (options, map);

        if (! scale.has_value())
            return LV2_OPTIONS_SUCCESS;

        int width = 0, height = 0;

        if (! Lv2Shared::onMessageThread ([&]
            {
                side->setScale (*scale);
                width = side->width();
                height = side->height();
            }))
            return LV2_OPTIONS_ERR_UNKNOWN;

        tellHostTheSize (width, height);
        return LV2_OPTIONS_SUCCESS;
    }

private:
    void tellHostTheSize (int width, int height)
    {
        if (resize != nullptr && resize->ui_resize != nullptr)
            resize->ui_resize (resize->handle, width, height);
    }

    void deliver()
    {
        // Taken first, called after: a host may answer a write with a port event at once.
        for (const auto& call : outbox.take())
        {
            if (call.kind == Outbox::Call::Kind::write)
                write (controller, call.port, sizeof (float), 0, &call.value);
            else if (touch != nullptr && touch->touch != nullptr)
                touch->touch (touch->handle, call.port, call.grabbed);
        }
    }

    // First member, so it is the last to go: JUCE is set up before anything here needs it and shut
    // down after the rest has gone.
    juce::SharedResourcePointer<Lv2Shared::MessageThread> messageThread;

    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;
    const LV2UI_Resize* const resize;
    const LV2_URID_Map* const map;

    Outbox outbox;
    std::unique_ptr<EditorSide> side;
    LV2UI_Widget widget = nullptr;
};

//==================================================================================================
LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*,
                          LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                          LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (pluginUri == nullptr || std::strcmp (pluginUri, Lv2Ports::pluginUri) != 0
        || writeFunction == nullptr || widget == nullptr)
        return nullptr;

    try
    {
        auto ui = std::make_unique<Lv2Ui> (writeFunction, controller, features);
        *widget = ui->getWidget();
        return ui.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup (LV2UI_Handle ui) { delete static_cast<Lv2Ui*> (ui); }

void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    static_cast<Lv2Ui*> (ui)->portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle ui) { return static_cast<Lv2Ui*> (ui)->idle(); }

// Nothing is read back: the host knows what it set.
uint32_t getOptions (LV2_Handle, LV2_Options_Option*) { return LV2_OPTIONS_ERR_UNKNOWN; }

uint32_t setOptions (LV2_Handle ui, const LV2_Options_Option* options)
{
    return static_cast<Lv2Ui*> (ui)->setOptions (options);
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2_Options_Interface optionsInterface { getOptions, setOptions };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;

    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &optionsInterface;

    return nullptr;
}

const LV2UI_Descriptor descriptor { Lv2Ports::uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
