#pragma once

#include <cstddef>
#include <optional>

/** The scale a Linux desktop asks its windows to be drawn at, read the way GTK applications read
    it: GDK_SCALE in the environment, else the desktop's XSETTINGS (Gdk/WindowScalingFactor, which
    GNOME and KDE set to the integer part of the screen's scale, and Xft/DPI, through which KDE
    passes on a fractional scale such as 150 %). */
namespace DesktopScale
{
/** What the XSETTINGS property says about scale; a member is empty when the setting is absent. */
struct XSettings
{
    std::optional<int> windowScalingFactor;
    std::optional<int> xftDpi; // 1024ths of a dot per inch, as XSETTINGS stores it
};

/** Decodes an _XSETTINGS_SETTINGS property; whatever cannot be read is left empty. */
XSettings parseXSettings (const unsigned char* data, std::size_t size);

/** The desktop's scale from the environment's GDK_SCALE (may be null) and the XSETTINGS values;
    empty when neither says anything, so that the toolkit's own guess stands. */
std::optional<double> fromSettings (const char* gdkScale, const XSettings&);

/** fromSettings for this process's environment and X display. */
std::optional<double> read();
} // namespace DesktopScale
