// The built bundle's editor as an LV2 host sees it: found through lilv, its UI descriptor
// instantiated the way suil does for an X11 host, embedded in a real X window (Xvfb under ctest),
// driven by the host's port events and by mouse gestures sent through the X server (XTest), and
// photographed off the screen.

#include "Lv2Host.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <map>
#include <thread>

namespace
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

const Bundle& bundle()
{
    static const Bundle b;
    return b;
}

/** The UI descriptor, out of the binary the bundle names for it. */
const LV2UI_Descriptor* uiDescriptor()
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
std::atomic<int> xErrors { 0 };
std::atomic<bool> xErrorsExpected { false };

/** The test's X connection, set up as a toolkit sets up a host's: its error handler in place (the
    process has one; a plug-in's X errors land there too), and the window-manager atoms interned,
    as every toolkit does on start (a bare Xvfb has none of them). */
Display* display()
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

juce::Image screenshot (juce::Point<int> origin)
{
    auto* d = display();
    auto* image = XGetImage (d, DefaultRootWindow (d), origin.x, origin.y, editorWidth, editorHeight, AllPlanes, ZPixmap);
    juce::Image result (juce::Image::RGB, editorWidth, editorHeight, true);

    if (image == nullptr)
        return {};

    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p & image->red_mask) >> 16),
                                                   (juce::uint8) ((p & image->green_mask) >> 8),
                                                   (juce::uint8) (p & image->blue_mask)));
        }

    XDestroyImage (image);
    return result;
}

const juce::Image& golden()
{
    static const auto image = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN));
    return image;
}

/** Pixels of an area differing from the golden picture by more than the editor tests' tolerance. */
int pixelsOffGolden (const juce::Image& window, juce::Rectangle<int> area = { editorWidth, editorHeight })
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

float brightness (juce::Colour c) { return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f; }

float peak (const juce::Image& image, juce::Point<int> at, int radius = 2)
{
    float best = 0.0f;
    for (int y = at.y - radius; y <= at.y + radius; ++y)
        for (int x = at.x - radius; x <= at.x + radius; ++x)
            best = juce::jmax (best, brightness (image.getPixelAt (x, y)));
    return best;
}

/** Where the dot of a large knob sits for a position 0..1 of its travel: 144 degrees either side
    of twelve o'clock, 78 pixels from the centre (as editor.window measures it). */
juce::Point<int> largeKnobDot (int centreX, float proportion)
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
int threadsNamed (const std::string& prefix)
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

int threadCount() { return threadsNamed (""); }

/** The number of such threads once it reaches the expected one, or after two seconds. JUCE
    detaches its threads: one that has finished its work may still be listed for a moment. */
int threadsSettlingAt (const std::string& prefix, int expected)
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

    explicit UiUnderTest (juce::Point<int> at, Offers offers = { true, true, true }) : origin (at)
    {
        auto* d = display();
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x00ff00ff; // Magenta: anything the editor leaves uncovered shows.
        parent = XCreateWindow (d, DefaultRootWindow (d), at.x, at.y, editorWidth, editorHeight, 0,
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
            static_cast<UiUnderTest*> (h)->resizes.push_back ({ w, hgt });
            return 0;
        };
        touch.handle = this;
        touch.touch = [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
        {
            static_cast<UiUnderTest*> (h)->calls.push_back ({ Call::touch, port, 0.0f, grabbed, 0, 0 });
        };

        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        mapFeature = { LV2_URID__map, &map };
        resizeFeature = { LV2_UI__resize, &resize };
        touchFeature = { LV2_UI__touch, &touch };
        idleFeature = { LV2_UI__idleInterface, nullptr };
        std::vector<const LV2_Feature*> features { &mapFeature, &idleFeature };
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

    /** Pumps until the screen satisfies the check, for at most a few seconds; the last picture. */
    juce::Image waitForScreen (const std::function<bool (const juce::Image&)>& check)
    {
        juce::Image shot;
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            pump (100);
            shot = screenshot (origin);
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
    LV2_Feature parentFeature {}, mapFeature {}, resizeFeature {}, touchFeature {}, idleFeature {};
};

std::vector<Window> childrenOf (Window window)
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
} // namespace

//==================================================================================================
TEST_F (Lv2Ui, TheBundleOffersOneX11UiInThePluginsBinaryThatNeedsOnlyAParentWindow)
{
    auto* world = bundle().world;
    auto* uis = lilv_plugin_get_uis (bundle().plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);

    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    auto* x11 = lilv_new_uri (world, LV2_UI__X11UI);
    auto* required = lilv_new_uri (world, LV2_CORE__requiredFeature);
    auto* extensionData = lilv_new_uri (world, LV2_CORE__extensionData);
    auto* idleInterface = lilv_new_uri (world, LV2_UI__idleInterface);

    EXPECT_TRUE (lilv_ui_is_a (ui, x11));
    EXPECT_TRUE (lilv_node_equals (lilv_ui_get_binary_uri (ui), lilv_plugin_get_library_uri (bundle().plugin)));

    // The host's window is the one feature the UI cannot do without; everything else is optional.
    auto* needs = lilv_world_find_nodes (world, lilv_ui_get_uri (ui), required, nullptr);
    ASSERT_EQ (lilv_nodes_size (needs), 1u);
    EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get (needs, lilv_nodes_begin (needs))), LV2_UI__parent);
    lilv_nodes_free (needs);

    // The idle interface is declared and really there.
    EXPECT_TRUE (lilv_world_ask (world, lilv_ui_get_uri (ui), extensionData, idleInterface));
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor()->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);
    EXPECT_NE (idle->idle, nullptr);
    EXPECT_EQ (uiDescriptor()->extension_data ("urn:tarnhollow:nothing"), nullptr);

    for (auto* n : { x11, required, extensionData, idleInterface })
        lilv_node_free (n);
    lilv_uis_free (uis);
}

TEST_F (Lv2Ui, ShowsTheEditorInTheHostsWindowPixelForPixelWithoutWritingAnything)
{
    UiUnderTest ui ({ 120, 90 });
    ASSERT_TRUE (ui.isOpen());

    // The widget is an X window inside the host's, the editor's size, and the host was told that size.
    ASSERT_NE (ui.widget, nullptr);
    const auto widget = (Window) reinterpret_cast<uintptr_t> (ui.widget);
    const auto children = childrenOf (ui.parent);
    EXPECT_NE (std::find (children.begin(), children.end(), widget), children.end());
    ASSERT_EQ (ui.resizes.size(), 1u);
    EXPECT_EQ (ui.resizes[0], std::make_pair (editorWidth, editorHeight));

    XWindowAttributes attributes {};
    ASSERT_NE (XGetWindowAttributes (display(), widget, &attributes), 0);
    EXPECT_EQ (attributes.width, editorWidth);
    EXPECT_EQ (attributes.height, editorHeight);
    EXPECT_EQ (attributes.x, 0);
    EXPECT_EQ (attributes.y, 0);
    EXPECT_EQ (attributes.map_state, IsViewable);

    // The whole window is the editor in its default state: artwork, knobs, labels, selector, photo.
    const auto window = ui.waitForScreen ([] (const juce::Image& shot) { return pixelsOffGolden (shot) == 0; });
    EXPECT_EQ (pixelsOffGolden (window), 0) << "pixels differing from the golden picture by more than 8";

    if (const auto* path = std::getenv ("TARNHOLLOW_LV2_UI_SCREENSHOT"))
    {
        juce::File out (path);
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (window, stream);
    }

    // Opening the editor over a plug-in must never push the editor's defaults onto it.
    EXPECT_TRUE (ui.calls.empty());
}

TEST_F (Lv2Ui, OnlyTheParentWindowIsNeededFromTheHost)
{
    const struct
    {
        const char* host;
        UiUnderTest::Offers offers;
    } hosts[] = {
        { "no resize", { true, false, true } },
        { "no touch", { true, true, false } },
        { "neither", { true, false, false } },
    };

    for (const auto& h : hosts)
    {
        SCOPED_TRACE (h.host);
        UiUnderTest ui ({ 120, 90 }, h.offers);
        ASSERT_TRUE (ui.isOpen());
        EXPECT_EQ (ui.resizes.size(), h.offers.resize ? 1u : 0u);

        XWindowAttributes attributes {};
        ASSERT_NE (XGetWindowAttributes (display(), (Window) reinterpret_cast<uintptr_t> (ui.widget), &attributes), 0);
        EXPECT_EQ (attributes.width, editorWidth);
        EXPECT_EQ (attributes.height, editorHeight);

        const auto shot = ui.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s) == 0; });
        EXPECT_EQ (pixelsOffGolden (shot), 0);

        // Writes need no feature; touches go only where the host takes them.
        ui.drag ({ 144, 313 }, { 0, -40 });
        EXPECT_FALSE (ui.writes().empty());
        EXPECT_EQ (ui.calls.size() - ui.writes().size(), h.offers.touch ? 2u : 0u);
    }

    // Without a window to live in there is no UI (the host shows its generic controls instead):
    // a window of JUCE's that a host reparents afterwards keeps its own idea of where it is.
    const auto windowsBefore = childrenOf (DefaultRootWindow (display())).size();
    UiUnderTest orphan ({ 120, 90 }, { false, true, true });
    EXPECT_FALSE (orphan.isOpen());
    EXPECT_EQ (orphan.widget, nullptr);
    EXPECT_EQ (childrenOf (DefaultRootWindow (display())).size(), windowsBefore + 1) << "a window besides the host's";
}

TEST_F (Lv2Ui, HostPortEventsMoveTheKnobsLabelsAndPhotoWithoutAnEcho)
{
    UiUnderTest ui ({ 120, 90 });
    ASSERT_TRUE (ui.isOpen());
    ui.waitForScreen ([] (const juce::Image& shot) { return pixelsOffGolden (shot) == 0; });

    // What a host sends: values in the ports' units, one past the end, and things to ignore
    // (a non-finite value, an audio port, another protocol, a wrong size).
    ui.portEvent ("reverb", 0.0f);
    ui.portEvent ("lofi", 250.0f);
    ui.portEvent ("space", 17.0f);
    ui.portEvent ("reverb", std::numeric_limits<float>::quiet_NaN());
    ui.portEvent (13, 0.25f);
    ui.portEvent (bundle().control ("lofi").index, 0.0f, sizeof (float), 7);
    ui.portEvent (bundle().control ("lofi").index, 0.0f, 2);

    const auto moved = [] (const juce::Image& shot)
    {
        return peak (shot, largeKnobDot (reverbCentreX, 0.0f)) > 220.0f
               && peak (shot, largeKnobDot (lofiCentreX, 1.0f)) > 220.0f
               && pixelsOffGolden (shot, photoFrame) > 1000;
    };
    const auto shot = ui.waitForScreen (moved);

    // The reverb knob's dot at 0 % (seven o'clock), none left at twelve; the lo-fi knob's at the
    // end of its travel, none left at seven.
    EXPECT_GT (peak (shot, largeKnobDot (reverbCentreX, 0.0f)), 220.0f);
    EXPECT_LT (brightness (shot.getPixelAt (reverbCentreX, 235)), 20.0f);
    EXPECT_GT (peak (shot, largeKnobDot (lofiCentreX, 1.0f)), 220.0f);
    EXPECT_LT (brightness (shot.getPixelAt (610, 376)), 20.0f);

    // Their labels show other values, the frame another photo; the small knobs did not move.
    EXPECT_GT (pixelsOffGolden (shot, reverbLabel), 20);
    EXPECT_GT (pixelsOffGolden (shot, lofiLabel), 20);
    EXPECT_GT (pixelsOffGolden (shot, photoFrame), 1000);
    EXPECT_EQ (pixelsOffGolden (shot, smallKnobRow), 0);

    // The host's own values never come back to it.
    ui.pump (300);
    EXPECT_TRUE (ui.calls.empty()) << ui.calls.size() << " calls, the first for port " << ui.calls[0].port;

    // Back to the defaults: the golden picture again.
    ui.portEvent ("reverb", 50.0f);
    ui.portEvent ("lofi", 0.0f);
    ui.portEvent ("space", 0.0f);
    const auto back = ui.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s) == 0; });
    EXPECT_EQ (pixelsOffGolden (back), 0);
    EXPECT_TRUE (ui.calls.empty());
}

namespace
{
struct Gesture
{
    const char* symbol;
    const char* how;
    juce::Point<int> at;
    juce::Point<int> dragBy; // (0, 0): wheel clicks instead
    int wheelClicks;
    float defaultValue;
    int direction; // +1: the value must rise, -1: fall
    bool large;    // a large knob, whose dot the screen shows
};

const Gesture gestures[] = {
    { "reverb", "large knob dragged up", { 144, 313 }, { 0, -60 }, 0, 50.0f, +1, true },
    { "lofi", "large knob dragged right", { 656, 313 }, { 50, 0 }, 0, 0.0f, +1, true },
    { "predelay", "small knob dragged down", { 164, 543 }, { 0, 30 }, 0, 20.0f, -1, false },
    { "output", "small knob, wheel up", { 714, 543 }, { 0, 0 }, 3, 0.0f, +1, false },
};
} // namespace

TEST_F (Lv2Ui, TurningAKnobWritesItsControlPortInThePortsUnitsBetweenTouches)
{
    for (const auto& g : gestures)
    {
        SCOPED_TRACE (std::string (g.symbol) + ": " + g.how);
        const auto& port = bundle().control (g.symbol);

        UiUnderTest ui ({ 120, 90 });
        ASSERT_TRUE (ui.isOpen());
        ui.waitForScreen ([] (const juce::Image& shot) { return pixelsOffGolden (shot) == 0; });

        if (g.dragBy != juce::Point<int>())
            ui.drag (g.at, g.dragBy);
        else
            ui.wheel (g.at, g.wheelClicks);

        const auto writes = ui.writes();
        ASSERT_FALSE (writes.empty()) << "the gesture wrote nothing";

        // Only the touched knob's port, as one float in the port's own units and range, moving
        // the way the hand moved it.
        float previous = g.defaultValue;
        for (const auto& w : writes)
        {
            EXPECT_EQ (w.port, port.index);
            EXPECT_EQ (w.size, sizeof (float));
            EXPECT_EQ (w.protocol, 0u);
            EXPECT_GE (w.value, port.minimum);
            EXPECT_LE (w.value, port.maximum);
            EXPECT_GE ((w.value - previous) * (float) g.direction, 0.0f) << "went back against the hand";
            previous = w.value;
        }
        EXPECT_GT ((writes.back().value - g.defaultValue) * (float) g.direction, 0.5f);

        // The last value written is the one the knob shows: its dot where that value puts it.
        if (g.large)
        {
            const auto proportion = (writes.back().value - port.minimum) / (port.maximum - port.minimum);
            const auto shown = screenshot (ui.origin);
            EXPECT_GT (peak (shown, largeKnobDot (g.at.x, proportion)), 220.0f) << "no dot at " << writes.back().value;
        }

        // A drag is announced to the host as a touch before its first write and ends with a
        // release after its last, so automation in touch mode records exactly the drag.
        if (g.dragBy != juce::Point<int>())
        {
            ASSERT_GE (ui.calls.size(), 3u);
            EXPECT_EQ (ui.calls.front().kind, UiUnderTest::Call::touch);
            EXPECT_TRUE (ui.calls.front().grabbed);
            EXPECT_EQ (ui.calls.front().port, port.index);
            EXPECT_EQ (ui.calls.back().kind, UiUnderTest::Call::touch);
            EXPECT_FALSE (ui.calls.back().grabbed);
            EXPECT_EQ (ui.calls.back().port, port.index);
        }

        // The host reports the value back (as most hosts do) and then sets another: neither is
        // written back to it.
        const auto before = ui.calls.size();
        ui.portEvent (port.index, writes.back().value);
        ui.pump (200);
        ui.portEvent (port.index, g.defaultValue);
        ui.pump (300);
        EXPECT_EQ (ui.calls.size(), before);
    }
}

TEST_F (Lv2Ui, TwoUisAtOnceAndRepeatedOpeningShareOneMessageThreadAndLeaveNoThreadBehind)
{
    EXPECT_EQ (threadsSettlingAt (messageThreadName, 0), 0);
    // A thread of an earlier test may still be on its way out: it can only lower the count later.
    const int threadsBefore = threadCount();

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto a = std::make_unique<UiUnderTest> (juce::Point<int> { 0, 0 });
        auto b = std::make_unique<UiUnderTest> (juce::Point<int> { 900, 650 });
        ASSERT_TRUE (a->isOpen() && b->isOpen());
        EXPECT_EQ (threadsSettlingAt (messageThreadName, 1), 1);

        // Each UI has its own parameters: a host value for one moves only that one's knob.
        a->portEvent ("reverb", 0.0f);
        const auto shotA = a->waitForScreen ([] (const juce::Image& s) { return peak (s, largeKnobDot (reverbCentreX, 0.0f)) > 220.0f; });
        EXPECT_GT (peak (shotA, largeKnobDot (reverbCentreX, 0.0f)), 220.0f);

        const auto shotB = screenshot (b->origin);
        EXPECT_GT (peak (shotB, largeKnobDot (reverbCentreX, 0.5f)), 220.0f);
        EXPECT_LT (brightness (shotB.getPixelAt (98, 376)), 20.0f);
        EXPECT_TRUE (a->calls.empty());
        EXPECT_TRUE (b->calls.empty());

        // Closed in either order; the host's window outlives the UI and is empty afterwards.
        (round % 2 == 0 ? a : b)->close();
        (round % 2 == 0 ? b : a)->close();
        EXPECT_TRUE (childrenOf (a->parent).empty());
        EXPECT_TRUE (childrenOf (b->parent).empty());
    }

    // A host may destroy its window before it cleans the UI up (a GTK host tearing down its
    // socket): the UI's window went with it, and cleaning up must neither crash nor hang. The X
    // server answers JUCE's late requests for the gone window with errors, which hosts ignore.
    {
        UiUnderTest ui ({ 0, 0 });
        ASSERT_TRUE (ui.isOpen());
        ui.pump (100);
        xErrorsExpected = true;
        XDestroyWindow (display(), ui.parent);
        XSync (display(), False);
        ui.pump (100);
        ui.close();
        ui.parent = DefaultRootWindow (display()); // Nothing left for the host to destroy.
        XSync (display(), False);
        xErrors = 0;
        xErrorsExpected = false;
    }

    // With the last UI gone, the message thread, JUCE's timer thread and anything else the UIs
    // started have ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_LE (threadCount(), threadsBefore);
    EXPECT_EQ (threadsSettlingAt (messageThreadName, 0), 0);
}

TEST_F (Lv2Ui, TheUiComesAndGoesWhileThePluginPlaysInTheSameProcess)
{
    // The plug-in's instance through lilv: the same module, so the same JUCE as the UI.
    juce::String error;
    auto plugin = Lv2Host::load (juce::File (TARNHOLLOW_LV2_BUNDLE), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setControl ("reverb", 100.0f);
    plugin->activate();
    EXPECT_EQ (threadsSettlingAt (messageThreadName, 1), 1);

    std::atomic<bool> stop { false }, allFinite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        int n = 0;
        while (! stop.load())
        {
            block.clear();
            if (n++ % 200 == 0)
                block.setSample (0, 0, 1.0f);
            plugin->process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (block.getSample (ch, i)))
                        allFinite = false;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        UiUnderTest ui ({ 120, 90 });
        ASSERT_TRUE (ui.isOpen());
        // The UI found the plug-in's message thread and started none of its own.
        EXPECT_EQ (threadsSettlingAt (messageThreadName, 1), 1);
        ui.portEvent ("reverb", 100.0f);
        ui.waitForScreen ([] (const juce::Image& s) { return peak (s, largeKnobDot (reverbCentreX, 1.0f)) > 220.0f; });
    }

    // The plug-in kept playing through it all and keeps its message thread.
    const int before = blocks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_GT (blocks.load(), before);
    EXPECT_EQ (threadsSettlingAt (messageThreadName, 1), 1);

    stop = true;
    audio.join();
    EXPECT_TRUE (allFinite.load());

    plugin.reset();
    EXPECT_EQ (threadsSettlingAt (messageThreadName, 0), 0);
}

TEST_F (Lv2Ui, AHostValueArrivingUnderTheHandIsOverruledAndTheHostToldTheKnobsValue)
{
    UiUnderTest ui ({ 120, 90 });
    ASSERT_TRUE (ui.isOpen());
    ui.waitForScreen ([] (const juce::Image& shot) { return pixelsOffGolden (shot) == 0; });

    // The user holds the reverb knob, turned up from 50 %; meanwhile the host reports 0.
    const juce::Point<int> knob { 144, 313 };
    ui.press (knob);
    ui.moveBy (knob, { 0, -50 });
    const auto written = ui.writes();
    ASSERT_FALSE (written.empty());
    const float held = written.back().value;
    ASSERT_GT (held, 60.0f);

    ui.portEvent ("reverb", 0.0f);
    ui.pump (400);
    const auto during = screenshot (ui.origin);
    EXPECT_LT (peak (during, largeKnobDot (reverbCentreX, 0.0f)), 100.0f) << "the knob jumped under the hand";
    EXPECT_GT (peak (during, largeKnobDot (reverbCentreX, held / 100.0f)), 220.0f);

    // On release the host hears the knob's value once more, after its own, then the release.
    ui.release();
    ASSERT_GE (ui.calls.size(), 2u);
    const auto& last = ui.calls[ui.calls.size() - 1];
    const auto& beforeLast = ui.calls[ui.calls.size() - 2];
    EXPECT_EQ (last.kind, UiUnderTest::Call::touch);
    EXPECT_FALSE (last.grabbed);
    EXPECT_EQ (beforeLast.kind, UiUnderTest::Call::write);
    EXPECT_EQ (beforeLast.port, bundle().control ("reverb").index);
    EXPECT_FLOAT_EQ (beforeLast.value, held);
}

namespace
{
/** Clicks the selector and returns its list's window once it shows (unmapped when it never does). */
XWindowAttributes openSelectorList (UiUnderTest& ui)
{
    auto* d = display();
    const auto before = childrenOf (DefaultRootWindow (d));

    XTestFakeMotionEvent (d, -1, ui.origin.x + 399, ui.origin.y + 133, CurrentTime);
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
} // namespace

TEST_F (Lv2Ui, ChoosingASpaceInTheSelectorWritesTheSpacePortAsOneTouchedChange)
{
    UiUnderTest ui ({ 120, 90 });
    ASSERT_TRUE (ui.isOpen());
    ui.waitForScreen ([] (const juce::Image& shot) { return pixelsOffGolden (shot) == 0; });

    // A click on the selector opens its list as a window of its own on the screen.
    const auto list = openSelectorList (ui);
    ASSERT_EQ (list.map_state, IsViewable) << "no list opened";
    EXPECT_TRUE (ui.calls.empty());

    // The fourth entry (Airship Hangar, space 3): rows are the selector's 42 pixels high, the
    // current choice on top. A list ignores a click in its first moments (taken for the end of
    // the click that opened it), as a user's hand would not be so quick.
    ui.pump (400);
    auto* d = display();
    XTestFakeMotionEvent (d, -1, list.x + list.width / 2, list.y + 23 + 42 * 3, CurrentTime);
    ui.pump (100);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    ui.pump (50);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);

    const auto shot = ui.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s, photoFrame) > 1000; });
    EXPECT_GT (pixelsOffGolden (shot, photoFrame), 1000) << "the photo did not change";
    // The photo may show before the next idle hands the write over, later still on a loaded
    // machine; then a little longer, so a write too many would be seen too.
    for (int waited = 0; ui.calls.size() < 3 && waited < 5000; waited += 50)
        ui.pump (50);
    ui.pump (200);

    // One change, announced as a touch, in the port's units: the space's index.
    const auto space = bundle().control ("space").index;
    std::string seen;
    for (const auto& c : ui.calls)
        seen += (c.kind == UiUnderTest::Call::write ? " write " + std::to_string (c.value) : std::string (c.grabbed ? " grab" : " release"))
                + "@" + std::to_string (c.port);
    ASSERT_EQ (ui.calls.size(), 3u) << seen;
    EXPECT_EQ (ui.calls[0].kind, UiUnderTest::Call::touch);
    EXPECT_TRUE (ui.calls[0].grabbed);
    EXPECT_EQ (ui.calls[1].kind, UiUnderTest::Call::write);
    EXPECT_EQ (ui.calls[1].port, space);
    EXPECT_EQ (ui.calls[1].value, 3.0f);
    EXPECT_EQ (ui.calls[2].kind, UiUnderTest::Call::touch);
    EXPECT_FALSE (ui.calls[2].grabbed);
    for (const auto& c : ui.calls)
        EXPECT_EQ (c.port, space);

    // The host closes the UI while the list is open: the list goes with it.
    ASSERT_EQ (openSelectorList (ui).map_state, IsViewable);
    ui.close();
    XSync (d, False);
    for (auto w : childrenOf (DefaultRootWindow (d)))
    {
        XWindowAttributes a {};
        if (w != ui.parent && XGetWindowAttributes (d, w, &a) != 0)
            EXPECT_NE (a.map_state, IsViewable) << "a window of the closed UI is still on the screen";
    }
}
