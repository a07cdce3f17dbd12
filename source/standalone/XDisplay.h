// The X display as the standalone application finds it before JUCE starts. Xlib's macros (None,
// Bool, Status...) clash with JUCE's names, so Xlib is included only in XDisplay.cpp.
#pragma once

#include <string>

namespace XDisplay
{
enum class Found
{
    usable,    // a server at DISPLAY lets us in
    noLibrary, // no libX11 to open it with
    none       // DISPLAY unset, or nothing there that lets us in
};

/** Tries to open the display DISPLAY names, and closes it again. */
Found probe();

/** DISPLAY as set, or empty. */
std::string name();
} // namespace XDisplay
