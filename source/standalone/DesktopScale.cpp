#include "DesktopScale.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace
{
// Beyond these the editor would be either smaller than the 800 x 600 it was drawn for or larger
// than any screen made so far.
constexpr double smallestScale = 1.0, largestScale = 4.0;

// Xft/DPI of an unscaled desktop, in the 1024ths XSETTINGS stores.
constexpr double unscaledXftDpi = 96.0 * 1024.0;

double limited (double scale) { return std::clamp (scale, smallestScale, largestScale); }

/** A reader over the property's bytes in the byte order its header names. */
class Reader
{
public:
    Reader (const unsigned char* d, std::size_t n) : data (d), size (n) {}

    bool has (std::size_t n) const { return n <= size - position; }
    void skip (std::size_t n) { position += n; }
    void skipPadded (std::size_t n) { position += (n + 3) & ~std::size_t (3); }
    void setBigEndian (bool b) { bigEndian = b; }

    std::uint32_t card (int bytes)
    {
        std::uint32_t value = 0;

        for (int i = 0; i < bytes; ++i)
        {
            const std::uint32_t byte = data[position + (std::size_t) i];
            value |= bigEndian ? byte << (8 * (bytes - 1 - i)) : byte << (8 * i);
        }

        position += (std::size_t) bytes;
        return value;
    }

    std::string text (std::size_t n) const { return { reinterpret_cast<const char*> (data + position), n }; }

private:
    const unsigned char* data;
    std::size_t size, position = 0;
    bool bigEndian = false;
};

/** The X calls needed to read one property. libX11 is opened at run time, as JUCE opens it, so
    the application starts (and runs headless) where there is none. */
struct Xlib
{
    Xlib()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (library, "XCloseDisplay"));
        internAtom = reinterpret_cast<decltype (internAtom)> (dlsym (library, "XInternAtom"));
        getSelectionOwner = reinterpret_cast<decltype (getSelectionOwner)> (dlsym (library, "XGetSelectionOwner"));
        getWindowProperty = reinterpret_cast<decltype (getWindowProperty)> (dlsym (library, "XGetWindowProperty"));
        free = reinterpret_cast<decltype (free)> (dlsym (library, "XFree"));
        defaultScreen = reinterpret_cast<decltype (defaultScreen)> (dlsym (library, "XDefaultScreen"));
    }

    ~Xlib()
    {
        if (library != nullptr)
            dlclose (library);
    }

    bool usable() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && internAtom != nullptr && getSelectionOwner != nullptr
               && getWindowProperty != nullptr && free != nullptr && defaultScreen != nullptr;
    }

    void* library = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Window (*getSelectionOwner) (Display*, Atom) = nullptr;
    int (*getWindowProperty) (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**) = nullptr;
    int (*free) (void*) = nullptr;
    int (*defaultScreen) (Display*) = nullptr;
};

DesktopScale::XSettings readXSettings()
{
    Xlib x;

    if (! x.usable())
        return {};

    auto* display = x.openDisplay (nullptr);

    if (display == nullptr)
        return {};

    DesktopScale::XSettings settings;

    // The settings manager of the screen owns the selection _XSETTINGS_S<screen> and keeps the
    // settings in a property of the window that owns it.
    const auto selection = "_XSETTINGS_S" + std::to_string (x.defaultScreen (display));
    const auto owner = x.getSelectionOwner (display, x.internAtom (display, selection.c_str(), False));

    if (owner != None)
    {
        const auto property = x.internAtom (display, "_XSETTINGS_SETTINGS", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;

        if (x.getWindowProperty (display, owner, property, 0, 65536, False, property, &type, &format, &items,
                                 &remaining, &data) == Success
            && data != nullptr)
        {
            if (format == 8)
                settings = DesktopScale::parseXSettings (data, items);

            x.free (data);
        }
    }

    x.closeDisplay (display);
    return settings;
}
} // namespace

DesktopScale::XSettings DesktopScale::parseXSettings (const unsigned char* data, std::size_t size)
{
    XSettings settings;

    if (data == nullptr)
        return settings;

    Reader in (data, size);

    if (! in.has (12))
        return settings;

    in.setBigEndian (data[0] == MSBFirst);
    in.skip (4);
    in.skip (4); // serial
    const auto count = in.card (4);

    enum Type : std::uint32_t { integer = 0, string = 1, colour = 2 };

    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (! in.has (4))
            break;

        const auto type = in.card (1);
        in.skip (1);
        const auto nameLength = in.card (2);

        if (! in.has (((std::size_t) nameLength + 3) / 4 * 4 + 4))
            break;

        const auto name = in.text (nameLength);
        in.skipPadded (nameLength);
        in.skip (4); // last-change serial

        if (type == integer)
        {
            if (! in.has (4))
                break;

            const auto value = (std::int32_t) in.card (4);

            if (name == "Gdk/WindowScalingFactor")
                settings.windowScalingFactor = value;
            else if (name == "Xft/DPI")
                settings.xftDpi = value;
        }
        else if (type == string)
        {
            if (! in.has (4))
                break;

            const auto length = in.card (4);

            if (! in.has (((std::size_t) length + 3) / 4 * 4))
                break;

            in.skipPadded (length);
        }
        else if (type == colour)
        {
            if (! in.has (8))
                break;

            in.skip (8);
        }
        else
        {
            break; // an unknown type has an unknown length: nothing after it can be found
        }
    }

    return settings;
}

std::optional<double> DesktopScale::fromSettings (const char* gdkScale, const XSettings& settings)
{
    // GTK's own override for one program. GTK takes only whole numbers; a fraction is taken here
    // too, as the only way to ask one program for 125 % or 150 %.
    if (gdkScale != nullptr && *gdkScale != '\0')
    {
        char* end = nullptr;
        const auto value = std::strtod (gdkScale, &end);

        if (end != gdkScale && *end == '\0' && std::isfinite (value) && value > 0.0)
            return limited (value);
    }

    const auto windowScale = settings.windowScalingFactor.value_or (0);
    const auto xftDpi = settings.xftDpi.value_or (0);

    if (windowScale <= 0 && xftDpi <= 0)
        return std::nullopt;

    // GNOME at 200 % says 2 and 192 dpi; KDE at 150 % says 1 and 144 dpi, its only word on the
    // fraction. The font resolution is taken in quarter steps: a desktop that sets it from the
    // monitor's size (101 dpi, say) would otherwise get an editor resampled by 5 %, blurred for
    // nothing. GNOME's large-text setting raises Xft/DPI too, and so the window.
    const auto fromDpi = xftDpi > 0 ? std::round ((double) xftDpi / unscaledXftDpi * 4.0) / 4.0 : 0.0;
    return limited (std::max ((double) windowScale, fromDpi));
}

std::optional<double> DesktopScale::read()
{
    return fromSettings (std::getenv ("GDK_SCALE"), readXSettings());
}
