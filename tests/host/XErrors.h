#pragma once

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>

/** Xlib's default error handler ends the process. A JUCE host that is no JUCEApplication gets
    none of JUCE's own, and a bare X server without a window manager answers some of JUCE's
    window-manager requests with errors (BadAtom and the like): count them and carry on. */
namespace XErrors
{
inline std::atomic<int> count { 0 };

inline int note (Display*, XErrorEvent*)
{
    ++count;
    return 0;
}

inline void install()
{
    // JUCE loads libX11 at run time rather than linking it; use the same library.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler (&note);
}
} // namespace XErrors
