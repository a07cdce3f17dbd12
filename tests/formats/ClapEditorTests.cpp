// The CLAP editor as an X11 CLAP host embeds it: created through the gui extension, given the host's
// scale and a parent window of the test's own on the X display (Xvfb under ctest), shown, compared
// with the golden picture, moved by the host's automation, and dragged through the X server (XTest)
// so that the host hears of the user's gesture.

#include "ClapHost.h"
#include "../editor/ImageTools.h"

#include <clap/ext/gui.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr int editorWidth = 800, editorHeight = 600;

std::atomic<int> xErrors { 0 };

/** The test's X connection, set up as a toolkit sets up a host's: its error handler in place (the
    process has one, and the plug-in's X errors land there too), and the window manager's atoms
    interned, as every toolkit does on start (a bare Xvfb has none of them). */
Display* display()
{
    static Display* d = []
    {
        auto* opened = XOpenDisplay (nullptr);
        if (opened == nullptr)
            return opened;

        XSetErrorHandler ([] (Display*, XErrorEvent* e)
        {
            ++xErrors;
            std::fprintf (stderr, "X error %d, request %d\n", e->error_code, e->request_code);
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

/** Every test ends with no X error made by anyone in the process. */
class ClapEditor : public ::testing::Test
{
protected:
    void SetUp() override { xErrors = 0; }
    void TearDown() override { EXPECT_EQ (xErrors.load(), 0) << "X errors"; }
};

juce::Image screenshot (juce::Point<int> origin, juce::Point<int> size)
{
    auto* d = display();
    auto* image = XGetImage (d, DefaultRootWindow (d), origin.x, origin.y, (unsigned) size.x, (unsigned) size.y, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    juce::Image result (juce::Image::RGB, size.x, size.y, true);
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

const juce::Image& golden (int scale)
{
    static const auto one = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN));
    static const auto two = juce::ImageFileFormat::loadFrom (juce::File (TARNHOLLOW_EDITOR_GOLDEN_2X));
    return scale == 2 ? two : one;
}

int pixelsOffGolden (const juce::Image& shot, int scale)
{
    return ImageTools::compare (shot, golden (scale), 8).pixelsOverTolerance;
}

/** A CLAP instance with its editor in a window of the host's own, as an X11 host holds it; every
    call on the test's thread, the host's main thread. */
class EditorUnderTest
{
public:
    EditorUnderTest (juce::Point<int> at, double scale) : origin (at)
    {
        std::string error;
        static auto module = ClapModule::load (TARNHOLLOW_CLAP_BINARY, error);
        EXPECT_NE (module, nullptr) << error;
        instance = module != nullptr ? ClapInstance::create (module, error) : nullptr;
        EXPECT_NE (instance, nullptr) << error;
        if (instance == nullptr)
            return;

        gui = static_cast<const clap_plugin_gui_t*> (instance->extension (CLAP_EXT_GUI));
        EXPECT_NE (gui, nullptr);
        if (gui == nullptr)
            return;

        const char* api = nullptr;
        bool floating = true;
        EXPECT_TRUE (gui->get_preferred_api (plugin(), &api, &floating));
        EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
        EXPECT_FALSE (floating);
        EXPECT_TRUE (gui->is_api_supported (plugin(), CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->is_api_supported (plugin(), CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE (gui->is_api_supported (plugin(), CLAP_WINDOW_API_WAYLAND, false));

        // The order CLAP gives for an embedded window: create, scale, size, parent, show.
        created = gui->create (plugin(), CLAP_WINDOW_API_X11, false);
        EXPECT_TRUE (created);
        EXPECT_TRUE (gui->set_scale (plugin(), scale));
        EXPECT_FALSE (gui->can_resize (plugin()));
        clap_gui_resize_hints_t hints { true, true, true, 1, 1 };
        EXPECT_TRUE (gui->get_resize_hints (plugin(), &hints));
        EXPECT_FALSE (hints.can_resize_horizontally || hints.can_resize_vertically);
        uint32_t w = 0, h = 0;
        EXPECT_TRUE (gui->get_size (plugin(), &w, &h));
        size = { (int) w, (int) h };

        auto* d = display();
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x00ff00ff; // Magenta: anything the editor leaves uncovered shows.
        parent = XCreateWindow (d, DefaultRootWindow (d), at.x, at.y, w, h, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised (d, parent);
        XSync (d, False);

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        EXPECT_TRUE (gui->set_parent (plugin(), &window));
        EXPECT_TRUE (gui->show (plugin()));
    }

    ~EditorUnderTest()
    {
        if (gui != nullptr && created)
            gui->destroy (plugin());
        instance.reset();
        if (parent != 0)
            XDestroyWindow (display(), parent);
        XSync (display(), False);
    }

    const clap_plugin_t* plugin() const { return &instance->raw(); }

    /** What a host's main loop does for a while: its own X events, the plug-in's callbacks. */
    void pump (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            instance->idle();
            auto* d = display();
            while (XPending (d) > 0)
            {
                XEvent event;
                XNextEvent (d, &event);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        } while (std::chrono::steady_clock::now() < end);
    }

    juce::Image waitForScreen (const std::function<bool (const juce::Image&)>& check)
    {
        juce::Image shot;
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            pump (100);
            shot = screenshot (origin, size);
            if (check (shot))
                break;
        }
        return shot;
    }

    /** A drag with the left button through the X server, as a user's mouse makes it. */
    void drag (juce::Point<int> from, juce::Point<int> by)
    {
        auto* d = display();
        XTestFakeMotionEvent (d, -1, origin.x + from.x, origin.y + from.y, CurrentTime);
        pump (60);
        XTestFakeButtonEvent (d, 1, True, CurrentTime);
        pump (60);
        for (int i = 1; i <= 12; ++i)
        {
            XTestFakeMotionEvent (d, -1, origin.x + from.x + by.x * i / 12, origin.y + from.y + by.y * i / 12, CurrentTime);
            pump (25);
        }
        XTestFakeButtonEvent (d, 1, False, CurrentTime);
        pump (300);
    }

    std::unique_ptr<ClapInstance> instance;
    const clap_plugin_gui_t* gui = nullptr;
    bool created = false;
    juce::Point<int> origin, size;
    Window parent = 0;
};

clap_id reverbId()
{
    std::uint32_t hash = 0;
    for (const char* c = "reverb"; *c != 0; ++c)
        hash = 31u * hash + (std::uint32_t) *c;
    return hash & 0x7fffffffu;
}
} // namespace

//==================================================================================================
TEST_F (ClapEditor, EmbeddedAtTheHostsScaleItIsTheGoldenPicture)
{
    ASSERT_NE (display(), nullptr) << "no X display (run under xvfb-run)";

    for (int scale : { 1, 2 })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        ASSERT_TRUE (golden (scale).isValid());
        EditorUnderTest editor ({ 0, 0 }, scale);
        ASSERT_NE (editor.instance, nullptr);
        EXPECT_EQ (editor.size, juce::Point<int> (editorWidth * scale, editorHeight * scale));

        uint32_t w = 0, h = 0;
        EXPECT_TRUE (editor.gui->adjust_size (editor.plugin(), &w, &h));
        EXPECT_EQ (juce::Point<int> ((int) w, (int) h), editor.size) << "a fixed size";
        EXPECT_TRUE (editor.gui->set_size (editor.plugin(), w, h));
        EXPECT_FALSE (editor.gui->set_size (editor.plugin(), w + 10, h));

        const auto shot = editor.waitForScreen ([scale] (const juce::Image& s) { return pixelsOffGolden (s, scale) == 0; });
        EXPECT_EQ (pixelsOffGolden (shot, scale), 0) << "pixels differing from the golden picture by more than 8";
    }
}

TEST_F (ClapEditor, AScaleSetWhileOpenAsksTheHostForTheNewSize)
{
    ASSERT_NE (display(), nullptr);
    EditorUnderTest editor ({ 0, 0 }, 1.0);
    ASSERT_NE (editor.instance, nullptr);
    editor.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s, 1) == 0; });

    ASSERT_TRUE (editor.gui->set_scale (editor.plugin(), 2.0));
    const auto resizes = editor.instance->record().resizeRequests;
    ASSERT_FALSE (resizes.empty());
    EXPECT_EQ (resizes.back(), std::make_pair (1600u, 1200u));

    // As a host does: its window takes the size asked for.
    XResizeWindow (display(), editor.parent, 1600, 1200);
    editor.size = { 1600, 1200 };
    const auto shot = editor.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s, 2) == 0; });
    EXPECT_EQ (pixelsOffGolden (shot, 2), 0);
}

TEST_F (ClapEditor, FollowsTheHostsAutomationAndTellsTheHostWhatTheUserDoes)
{
    ASSERT_NE (display(), nullptr);
    EditorUnderTest editor ({ 0, 0 }, 1.0);
    ASSERT_NE (editor.instance, nullptr);
    auto& instance = *editor.instance;
    ASSERT_TRUE (instance.activate (48000.0, 1, 256));

    const auto atDefault = editor.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s, 1) == 0; });
    ASSERT_EQ (pixelsOffGolden (atDefault, 1), 0);

    // Automation arrives in a block on the audio thread; the knob follows, with no echo to the host.
    const juce::Rectangle<int> reverbKnob { 60, 230, 170, 170 };
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    instance.queueValue (reverbId(), 90.0, 100);
    instance.process (block);
    const auto moved = editor.waitForScreen ([&] (const juce::Image& s) { return pixelsOffGolden (s, 1) > 200; });
    EXPECT_GT (ImageTools::compare (moved.getClippedImage (reverbKnob), golden (1).getClippedImage (reverbKnob), 8).pixelsOverTolerance, 100)
        << "the Reverb knob did not follow the host's automation";

    instance.queueValue (reverbId(), 50.0);
    instance.process (block);
    editor.waitForScreen ([] (const juce::Image& s) { return pixelsOffGolden (s, 1) == 0; });
    editor.pump (200);
    instance.flush();
    EXPECT_TRUE (instance.record().events.empty()) << "the host's own values came back as the user's";

    // The user drags the Reverb knob up: the host hears a gesture with values inside it.
    instance.clearRecord();
    editor.drag ({ 144, 313 }, { 0, -60 });

    std::vector<ClapInstance::Record::Event> events;
    for (int attempt = 0; attempt < 50 && (events.empty() || events.back().type != CLAP_EVENT_PARAM_GESTURE_END); ++attempt)
    {
        editor.pump (50);
        instance.flush();
        events = instance.record().events;
    }

    EXPECT_GT (instance.record().flushRequests, 0) << "the plug-in never asked the host to flush";
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (events.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& e : events)
        EXPECT_EQ (e.id, reverbId());
    const auto last = std::find_if (events.rbegin(), events.rend(), [] (const auto& e) { return e.type == CLAP_EVENT_PARAM_VALUE; });
    ASSERT_NE (last, events.rend());
    EXPECT_GT (last->value, 55.0) << "dragging up must raise Reverb";
    EXPECT_EQ (instance.value (reverbId()), last->value) << "the plug-in plays what the host was told";

    for (const auto& call : instance.record().wrongThread)
        ADD_FAILURE() << "the plug-in called " << call;
}

TEST_F (ClapEditor, OpenedAndClosedWhilePlayingAndNeverOnTheAudioThread)
{
    ASSERT_NE (display(), nullptr);
    std::string error;
    auto module = ClapModule::load (TARNHOLLOW_CLAP_BINARY, error);
    ASSERT_NE (module, nullptr) << error;
    auto instance = ClapInstance::create (module, error);
    ASSERT_NE (instance, nullptr) << error;
    auto* gui = static_cast<const clap_plugin_gui_t*> (instance->extension (CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (instance->activate (48000.0, 1, 128));

    std::atomic<bool> playing { true };
    std::atomic<int> spaceChanges { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 128);
        for (int n = 0; playing; ++n)
        {
            block.clear();
            block.setSample (0, 0, 0.5f);
            if (n % 40 == 0)
            {
                std::uint32_t hash = 0;
                for (const char* c = "space"; *c != 0; ++c)
                    hash = 31u * hash + (std::uint32_t) *c;
                instance->queueValue (hash & 0x7fffffffu, (double) ((n / 40) % 30), 64);
                ++spaceChanges;
            }
            instance->process (block);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        ASSERT_TRUE (gui->create (&instance->raw(), CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->create (&instance->raw(), CLAP_WINDOW_API_X11, false)) << "one editor per instance";
        EXPECT_TRUE (gui->set_scale (&instance->raw(), round % 2 == 0 ? 1.0 : 1.5));
        if (round % 3 != 2)
            EXPECT_TRUE (gui->show (&instance->raw()));
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        gui->destroy (&instance->raw());
    }

    playing = false;
    audio.join();
    EXPECT_GT (spaceChanges.load(), 0);

    // Asked on what the host calls its audio thread, the editor and the state are refused rather
    // than made there (they wait for the plug-in's message thread and allocate).
    instance->asAudioThread ([&]
    {
        EXPECT_FALSE (gui->create (&instance->raw(), CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (instance->saveState().has_value());
    });
    EXPECT_TRUE (instance->saveState().has_value());

    // Destroyed with its editor open.
    ASSERT_TRUE (gui->create (&instance->raw(), CLAP_WINDOW_API_X11, false));
    for (const auto& call : instance->record().wrongThread)
        ADD_FAILURE() << "the plug-in called " << call;
    instance.reset();
}
