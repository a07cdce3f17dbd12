#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<int> xErrors { 0 };

// Xlib's default error handler ends the process. A JUCE host that is no JUCEApplication gets
// none of JUCE's own, and a bare X server without a window manager answers some of JUCE's
// property requests with BadAtom; count such errors and carry on.
int noteXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

void installXErrorHandler()
{
    // JUCE loads libX11 at run time rather than linking it; use the same library.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler (&noteXError);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    installXErrorHandler();
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (xErrors > 0)
        std::fprintf (stderr, "%d X errors ignored (a bare X server refuses some window-manager atoms)\n", xErrors.load());

    return result;
}
