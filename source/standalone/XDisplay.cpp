#include "XDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <dlfcn.h>

namespace XDisplay
{
// libX11 is opened at run time, as JUCE and DesktopScale open it, so that the program still starts
// (and answers --help) where there is none.
Found probe()
{
    auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return Found::noLibrary;

    const auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (library, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<int (*) (Display*)> (dlsym (library, "XCloseDisplay"));
    auto found = Found::noLibrary;

    if (openDisplay != nullptr && closeDisplay != nullptr)
    {
        found = Found::none;

        if (auto* display = openDisplay (nullptr))
        {
            closeDisplay (display);
            found = Found::usable;
        }
    }

    dlclose (library);
    return found;
}

std::string name()
{
    const auto* value = std::getenv ("DISPLAY");
    return value != nullptr ? value : "";
}
} // namespace XDisplay
