// An LV2 host for the editor's UI as suil sets one up for an X11 host: the bundle read through
// lilv, the UI descriptor out of the binary it names, a parent window of the host's own on the X
// display (Xvfb under ctest), the host features, and mouse gestures through the X server (XTest).
#pragma once

#include "Lv2Host.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <thread>

namespace Lv2UiHost
{
constexpr const char* pluginUri = "https://fenwrack.example/plugins/tarnhollow";
constexpr int editorWidth = 800, editorHeight = 600;

//==================================================================================================
/** The bundle as lilv reads it: the UI's description, its binary and the control ports. */
struct Bundle
{
    Bundle()
    {
        world = lilv_world_new();
        const auto path = juce::File::addTrailingSeparator (TARNHOLLOW_LV2_BUNDLE);
        auto* bundleUri = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
        lilv_world_load_bundle (world, bundleUri);
        lilv_node_free (bundleUri);

        auto* uri = lilv_new_uri (world, pluginUri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (plugin == nullptr)
            return;

        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (plugin, port, &def, &min, &max);

            if (min != nullptr && max != nullptr)
                controls[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] =
                    { i, lilv_node_as_float (min), lilv_node_as_float (max) };

            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);
        }
    }

    ~Bundle() { lilv_world_free (world); }

    struct Control
    {
        uint32_t index;
        float minimum, maximum;
    };

    const Control& control (const std::string& symbol) const { return controls.at (symbol); }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, Control> controls;
};

inline const Bundle& bundle()
{
    static const Bundle b;
    return b;
}

/** The UI descriptor, out of the binary the bundle names for it. */
inline const LV2UI_Descriptor* uiDescriptor()
{
    static const LV2UI_Descriptor* descriptor = []() -> const LV2UI_Descriptor*
    {
        const auto& b = bundle();
        if (b.plugin == nullptr)
            return nullptr;

        auto* uis = lilv_plugin_get_uis (b.plugin);
        const LV2UI_Descriptor* found = nullptr;

        LILV_FOREACH (uis, i, uis)
        {
            const auto* ui = lilv_uis_get (uis, i);
            auto* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
            // Left open for the life of the program, as hosts keep a module loaded.
            auto* module = dlopen (path, RTLD_NOW | RTLD_LOCAL);
            lilv_free (path);

            if (module == nullptr)
                continue;

            auto* entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (module, "lv2ui_descriptor"));

            for (uint32_t n = 0; entry != nullptr && found == nullptr; ++n)
            {
                const auto* d = entry (n);
                if (d == nullptr)
                    break;
                if (std::strcmp (d->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
                    found = d;
            }
        }

        lilv_uis_free (uis);
        return found;
    }();

    return descriptor;
}

//==================================================================================================
inline std::atomic<int> xErrors { 0 };
inline std::atomic<bool> xErrorsExpected { false };

/** The test's X connection, set up as a toolkit sets up a host's: its error handler in place (the
    process has one; a plug-in's X errors land there too), and the window-manager atoms interned,
    as every toolkit does on start (a bare Xvfb has none of them). */
inline Display* display()
{
    static Display* d = []
    {
        auto* opened = XOpenDisplay (nullptr);
        if (opened == nullptr)
            return opened;

        XSetErrorHandler ([] (Display*, XErrorEvent* event)
        {
            ++xErrors;
            if (! xErrorsExpected.load())
                std::fprintf (stderr, "X error %d, request %d\n", event->error_code, event->request_code);
            return 0;
        });

        for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (opened, name, False);

        XSync (opened, False);
        return opened;
    }();
    return d;
}

inline juce::Image screenshot (juce::Point<int> origin, juce::Point<int> size = { editorWidth, editorHeight })
{
    auto* d = display();
    auto* image = XGetImage (d, DefaultRootWindow (d), origin.x, origin.y, (unsigned) size.x, (unsigned) size.y, AllPlanes, ZPixmap);
    juce::Image result (juce::Image::RGB, size.x, size.y, true);

    if (image == nullptr)
        return {};

    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p & image->red_mask) >> 16),
                                                   (juce::uint8) ((p & image->green_mask) >> 8),
                                                   (juce::uint8) (p & image->blue_mask)));
        }

    XDestroyImage (image);
    return result;
}

inline const juce::Image& golden()
{
    static const auto image = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN));
    return image;
}

/** Pixels of an area differing from the golden picture by more than the editor tests' tolerance. */
inline int pixelsOffGolden (const juce::Image& window, juce::Rectangle<int> area = { editorWidth, editorHeight })
{
    int over = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = window.getPixelAt (x, y), b = golden().getPixelAt (x, y);
            const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()));
            over += d > 8 ? 1 : 0;
        }

    return over;
}

inline float brightness (juce::Colour c) { return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f; }

inline float peak (const juce::Image& image, juce::Point<int> at, int radius = 2)
{
    float best = 0.0f;
    for (int y = at.y - radius; y <= at.y + radius; ++y)
        for (int x = at.x - radius; x <= at.x + radius; ++x)
            best = juce::jmax (best, brightness (image.getPixelAt (x, y)));
    return best;
}

/** Where the dot of a large knob sits for a position 0..1 of its travel: 144 degrees either side
    of twelve o'clock, 78 pixels from the centre (as editor.window measures it). */
inline juce::Point<int> largeKnobDot (int centreX, float proportion)
{
    const auto angle = juce::degreesToRadians (-144.0f + 288.0f * proportion);
    return { juce::roundToInt ((float) centreX + 78.0f * std::sin (angle)),
             juce::roundToInt (313.0f - 78.0f * std::cos (angle)) };
}

constexpr int reverbCentreX = 144, lofiCentreX = 656;
const juce::Rectangle<int> reverbLabel { 84, 185, 120, 20 }, lofiLabel { 596, 185, 120, 20 };
const juce::Rectangle<int> photoFrame { 238, 176, 324, 324 };
const juce::Rectangle<int> smallKnobRow { 0, 504, 800, 96 };

/** Threads of this process whose name starts with the given text. */
inline int threadsNamed (const std::string& prefix)
{
    int count = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline (comm, name);
            count += name.rfind (prefix, 0) == 0 ? 1 : 0;
        }
        closedir (dir);
    }
    return count;
}

inline int threadCount() { return threadsNamed (""); }

/** The number of such threads once it reaches the expected one, or after two seconds. JUCE
    detaches its threads: one that has finished its work may still be listed for a moment. */
inline int threadsSettlingAt (const std::string& prefix, int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    int count = threadsNamed (prefix);

    while (count != expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        count = threadsNamed (prefix);
    }

    return count;
}

constexpr const char* messageThreadName = "Tarnhollow LV2";

//==================================================================================================
/** One UI instance as a host holds it: its own X parent window, the host features, and a record
    of everything the UI told the host. All calls on the test's thread, the host's UI thread. */
class UiUnderTest
{
public:
    struct Call
    {
        enum Kind { write, touch } kind;
        uint32_t port;
        float value;
        bool grabbed;
        uint32_t size, protocol;
    };

    /** The optional host features offered; URID map and the idle feature always are. */
    struct Offers
    {
        bool parent, resize, touch;
    };

    /** With a scale, the host offers it as the ui:scaleFactor option and opens its window that
        much larger. */
    explicit UiUnderTest (juce::Point<int> at, Offers offers = { true, true, true }, std::optional<float> scale = {})
        : size (juce::roundToInt ((float) editorWidth * scale.value_or (1.0f)),
                juce::roundToInt ((float) editorHeight * scale.value_or (1.0f))),
          origin (at)
    {
        auto* d = display();
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x00ff00ff; // Magenta: anything the editor leaves uncovered shows.
        parent = XCreateWindow (d, DefaultRootWindow (d), at.x, at.y, (unsigned) size.x, (unsigned) size.y, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised (d, parent);
        XSync (d, False);

        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
        {
            auto& ids = static_cast<UiUnderTest*> (h)->urids;
            return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
        };
        resize.handle = this;
        resize.ui_resize = [] (LV2UI_Feature_Handle h, int w, int hgt)
        {
            auto* self = static_cast<UiUnderTest*> (h);
            self->resizes.push_back ({ w, hgt });
            // As a host does: its window takes the size the UI asks for.
            if (self->parent != 0 && w > 0 && hgt > 0)
                XResizeWindow (display(), self->parent, (unsigned) w, (unsigned) hgt);
            return 0;
        };
        touch.handle = this;
        touch.touch = [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
        {
            static_cast<UiUnderTest*> (h)->calls.push_back ({ Call::touch, port, 0.0f, grabbed, 0, 0 });
        };

        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        mapFeature = { LV2_URID__map, &map };
        if (scale.has_value())
        {
            scaleValue = *scale;
            options[0] = scaleOption (scaleValue);
            optionsFeature = { LV2_OPTIONS__options, options };
        }
        resizeFeature = { LV2_UI__resize, &resize };
        touchFeature = { LV2_UI__touch, &touch };
        idleFeature = { LV2_UI__idleInterface, nullptr };
        std::vector<const LV2_Feature*> features { &mapFeature, &idleFeature };
        if (scale.has_value())
            features.push_back (&optionsFeature);
        if (offers.parent)
            features.push_back (&parentFeature);
        if (offers.resize)
            features.push_back (&resizeFeature);
        if (offers.touch)
            features.push_back (&touchFeature);
        features.push_back (nullptr);

        const auto* descriptor = uiDescriptor();
        if (descriptor == nullptr)
            return;

        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        handle = descriptor->instantiate (descriptor, pluginUri, TARNHOLLOW_LV2_BUNDLE, writeFunction, this, &widget, features.data());
    }

    ~UiUnderTest()
    {
        close();
        if (parent != DefaultRootWindow (display()))
            XDestroyWindow (display(), parent);
        XSync (display(), False);
    }

    void close()
    {
        if (handle != nullptr)
            uiDescriptor()->cleanup (handle);
        handle = nullptr;
    }

    bool isOpen() const { return handle != nullptr; }

    /** What a host's UI loop does for a while: idle the UI, handle its own X events. */
    void pump (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        do
        {
            if (handle != nullptr && idle != nullptr)
                EXPECT_EQ (idle->idle (handle), 0);

            auto* d = display();
            while (XPending (d) > 0)
            {
                XEvent event;
                XNextEvent (d, &event);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        } while (std::chrono::steady_clock::now() < end);
    }

    /** The option a host passes for its scale, as the LV2 options extension lays it out. */
    LV2_Options_Option scaleOption (const float& value)
    {
        return { LV2_OPTIONS_INSTANCE, 0, map.map (this, LV2_UI__scaleFactor), sizeof (float),
                 map.map (this, LV2_ATOM__Float), &value };
    }

    /** A new scale set through the UI's options interface, as a host does when its own changes;
        the interface's status, or -1 when the UI offers none. */
    int setScale (float value)
    {
        const auto* interface = static_cast<const LV2_Options_Interface*> (uiDescriptor()->extension_data (LV2_OPTIONS__interface));
        if (interface == nullptr || interface->set == nullptr)
            return -1;

        scaleValue = value;
        const LV2_Options_Option set[] = { scaleOption (scaleValue), {} };
        const auto status = (int) interface->set (handle, set);
        if (! resizes.empty())
            size = { resizes.back().first, resizes.back().second };
        return status;
    }

    /** Pumps until the screen satisfies the check, for at most a few seconds; the last picture. */
    juce::Image waitForScreen (const std::function<bool (const juce::Image&)>& check)
    {
        juce::Image shot;
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            pump (100);
            shot = screenshot (origin, size);
            if (check (shot))
                break;
        }
        return shot;
    }

    void portEvent (uint32_t port, float value, uint32_t size = sizeof (float), uint32_t protocol = 0)
    {
        uiDescriptor()->port_event (handle, port, size, protocol, &value);
    }

    void portEvent (const std::string& symbol, float value) { portEvent (bundle().control (symbol).index, value); }

    /** A drag with the left button through the X server, as a user's mouse makes it. */
    void drag (juce::Point<int> from, juce::Point<int> by)
    {
        press (from);
        moveBy (from, by);
        release();
    }

    void press (juce::Point<int> at)
    {
        auto* d = display();
        XTestFakeMotionEvent (d, -1, origin.x + at.x, origin.y + at.y, CurrentTime);
        pump (60);
        XTestFakeButtonEvent (d, 1, True, CurrentTime);
        pump (60);
    }

    void moveBy (juce::Point<int> from, juce::Point<int> by)
    {
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i)
        {
            XTestFakeMotionEvent (display(), -1, origin.x + from.x + by.x * i / steps,
                                  origin.y + from.y + by.y * i / steps, CurrentTime);
            pump (25);
        }
    }

    void release()
    {
        XTestFakeButtonEvent (display(), 1, False, CurrentTime);
        pump (200);
        settle();
    }

    /** Pumps until no call has reached the host for 300 ms (at most 5 s): on a loaded machine the
        idle that hands the writes over can come late. */
    void settle()
    {
        auto seen = calls.size();
        for (int quiet = 0, waited = 0; quiet < 300 && waited < 5000; waited += 50)
        {
            pump (50);
            quiet = calls.size() == seen ? quiet + 50 : 0;
            seen = calls.size();
        }
    }

    /** Wheel clicks (button 4 up, 5 down) with the pointer at a place in the editor. */
    void wheel (juce::Point<int> at, int clicks)
    {
        auto* d = display();
        XTestFakeMotionEvent (d, -1, origin.x + at.x, origin.y + at.y, CurrentTime);
        pump (60);
        for (int i = 0; i < std::abs (clicks); ++i)
        {
            XTestFakeButtonEvent (d, clicks > 0 ? 4 : 5, True, CurrentTime);
            XTestFakeButtonEvent (d, clicks > 0 ? 4 : 5, False, CurrentTime);
            pump (40);
        }
        pump (200);
    }

    std::vector<Call> writes() const
    {
        std::vector<Call> w;
        for (const auto& c : calls)
            if (c.kind == Call::write)
                w.push_back (c);
        return w;
    }

    std::vector<Call> calls;
    std::vector<std::pair<int, int>> resizes;
    LV2UI_Widget widget = nullptr;
    Window parent = 0;
    juce::Point<int> size; // of the host's window, as the UI last asked for it
    const juce::Point<int> origin;

private:
    static void writeFunction (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto* self = static_cast<UiUnderTest*> (controller);
        const float value = size == sizeof (float) ? *static_cast<const float*> (buffer) : std::numeric_limits<float>::quiet_NaN();
        self->calls.push_back ({ Call::write, port, value, false, size, protocol });
    }

    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map map {};
    LV2UI_Resize resize {};
    LV2UI_Touch touch {};
    LV2_Feature parentFeature {}, mapFeature {}, resizeFeature {}, touchFeature {}, idleFeature {}, optionsFeature {};
    float scaleValue = 1.0f;
    LV2_Options_Option options[2] {};
};

inline std::vector<Window> childrenOf (Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;

    if (XQueryTree (display(), window, &root, &parent, &children, &count) != 0)
    {
        result.assign (children, children + count);
        XFree (children);
    }

    return result;
}

class Lv2Ui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (display(), nullptr) << "no X display (run under xvfb-run)";
        ASSERT_NE (bundle().plugin, nullptr) << "no plug-in in " << TARNHOLLOW_LV2_BUNDLE;
        ASSERT_NE (uiDescriptor(), nullptr) << "the bundle's UI binary offers no descriptor for its UI";
        ASSERT_TRUE (golden().isValid());
        xErrors = 0;
    }

    void TearDown() override
    {
        XSync (display(), False);
        EXPECT_EQ (xErrors.load(), 0) << "X errors while the test ran";
    }
};
/** Clicks the selector (centred at (399, 133) in the editor's pixels, drawn at the given scale)
    and returns its list's window once it shows (unmapped when it never does). */
inline XWindowAttributes openSelectorList (UiUnderTest& ui, double scale = 1.0)
{
    auto* d = display();
    const auto before = childrenOf (DefaultRootWindow (d));

    XTestFakeMotionEvent (d, -1, ui.origin.x + juce::roundToInt (399 * scale), ui.origin.y + juce::roundToInt (133 * scale), CurrentTime);
    ui.pump (100);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    ui.pump (50);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);

    XWindowAttributes list {};
    for (int attempt = 0; attempt < 40 && list.map_state != IsViewable; ++attempt)
    {
        ui.pump (50);
        for (auto w : childrenOf (DefaultRootWindow (d)))
        {
            XWindowAttributes a {};
            if (std::find (before.begin(), before.end(), w) == before.end()
                && XGetWindowAttributes (d, w, &a) != 0 && a.map_state == IsViewable && a.width > 100)
                list = a;
        }
    }
    return list;
}

/** True while a window with the list's place and size is on the screen. */
inline bool isStillOpen (const XWindowAttributes& list)
{
    for (auto w : childrenOf (DefaultRootWindow (display())))
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (display(), w, &a) != 0 && a.map_state == IsViewable
            && a.x == list.x && a.y == list.y && a.width == list.width && a.height == list.height)
            return true;
    }
    return false;
}

/** Clicks the open list at `at` on the screen and turns the loop until `chosen` holds, 5 s at
    most. On a busy machine the list now and then lets a synthetic click go by unseen: it stays
    open with nothing chosen. Only such a click is tried again (three clicks in all); one the list
    took is never repeated, so a write too many would still be seen. */
inline bool clickListRow (UiUnderTest& ui, const XWindowAttributes& list, juce::Point<int> at,
                          const std::function<bool()>& chosen)
{
    auto* d = display();

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        XTestFakeMotionEvent (d, -1, at.x, at.y, CurrentTime);
        ui.pump (100);
        XTestFakeButtonEvent (d, 1, True, CurrentTime);
        ui.pump (50);
        XTestFakeButtonEvent (d, 1, False, CurrentTime);

        // The write reaches the host with an idle call, late on a loaded machine.
        for (int waited = 0; ! chosen() && waited < 5000; waited += 50)
            ui.pump (50);

        if (chosen() || ! isStillOpen (list))
            break;
    }

    return chosen();
}
} // namespace Lv2UiHost
