// The built bundle's editor as an LV2 host sees it: found through lilv, its UI descriptor
// instantiated the way suil does for an X11 host, embedded in a real X window (Xvfb under ctest),
// driven by the host's port events and by mouse gestures sent through the X server (XTest), and
// photographed off the screen.

#include "Lv2UiHost.h"

using namespace Lv2UiHost;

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
    EXPECT_TRUE (clickListRow (ui, list, { list.x + list.width / 2, list.y + 23 + 42 * 3 },
                               [&] { return ! ui.calls.empty(); }));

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
