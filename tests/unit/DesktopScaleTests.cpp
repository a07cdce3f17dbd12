// The standalone application's reading of the desktop's scale: the XSETTINGS property as settings
// daemons write it, and the rule that turns GDK_SCALE and the settings into one scale.
#include "standalone/DesktopScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** An _XSETTINGS_SETTINGS property, laid out as a desktop's settings daemon writes it. */
class Property
{
public:
    // The fixed part is 12 bytes: the byte-order mark, three bytes of padding, the serial and the
    // number of settings. The count therefore starts at byte 8, where count() overwrites it, so
    // nothing may be inserted ahead of it.
    explicit Property (bool bigEndian) : big (bigEndian)
    {
        bytes.push_back (big ? 1 : 0);
        bytes.insert (bytes.end(), 3, 0);
        card (7, 4); // serial
        card (0, 4); // number of settings, counted below
    }

    Property& integer (const std::string& name, std::int32_t value)
    {
        header (0, name);
        card ((std::uint32_t) value, 4);
        return count();
    }

    Property& string (const std::string& name, const std::string& value)
    {
        header (1, name);
        card ((std::uint32_t) value.size(), 4);
        padded (value);
        return count();
    }

    Property& colour (const std::string& name)
    {
        // A colour carries no length of its own: its value is four 16-bit channels, 8 bytes in
        // all, so it stays aligned without padding. A reader has to know the type to step over it.
        header (2, name);
        for (int i = 0; i < 4; ++i)
            card (0xffff, 2);
        return count();
    }

    std::vector<unsigned char> bytes;

private:
    void header (std::uint32_t type, const std::string& name)
    {
        card (type, 1);
        card (0, 1);
        card ((std::uint32_t) name.size(), 2);
        padded (name);
        card (3, 4); // last change
    }

    // Rewrites the number of settings in place, in the chosen byte order. Each of the three public
    // adders ends here, so the property is complete after any link of a chain and may be parsed at
    // that point.
    Property& count()
    {
        const auto n = ++settings;
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) (8 + i)] = (unsigned char) (big ? n >> (8 * (3 - i)) : n >> (8 * i));
        return *this;
    }

    // Shifting makes the bytes independent of the machine running the test. 196608 is 0x00030000,
    // so in four bytes it is written 00 03 00 00 big-endian and 00 00 03 00 little-endian.
    void card (std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back ((unsigned char) (big ? value >> (8 * (size - 1 - i)) : value >> (8 * i)));
    }

    void padded (const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        // The outer remainder keeps a length that is already a multiple of four from gaining four
        // more zeros: 7 characters get 1 zero, 13 get 3, and 8 get none. The length written before
        // the text leaves this padding out.
        bytes.insert (bytes.end(), (4 - text.size() % 4) % 4, 0);
    }

    bool big;
    std::uint32_t settings = 0;
};
} // namespace

TEST (DesktopScale, ReadsTheScaleSettingsAmongOthersInEitherByteOrder)
{
    for (const bool big : { false, true })
    {
        SCOPED_TRACE (big ? "big-endian" : "little-endian");
        Property p (big);
        p.string ("Net/ThemeName", "Adwaita-dark").colour ("Gtk/Color").integer ("Gdk/WindowScalingFactor", 2)
            .string ("Gtk/FontName", "Cantarell 11").integer ("Xft/DPI", 196608).integer ("Xft/Antialias", 1);

        const auto s = DesktopScale::parseXSettings (p.bytes.data(), p.bytes.size());
        EXPECT_EQ (s.windowScalingFactor, 2);
        EXPECT_EQ (s.xftDpi, 196608);
    }
}

TEST (DesktopScale, ATruncatedOrUnknownPropertyKeepsWhatCameBeforeAndReadsNoFurther)
{
    Property p (false);
    p.integer ("Gdk/WindowScalingFactor", 2).string ("Net/ThemeName", "Adwaita").integer ("Xft/DPI", 196608);

    // Cut inside the theme's name: the scale before it stands, the DPI after it is not guessed.
    const auto cut = DesktopScale::parseXSettings (p.bytes.data(), p.bytes.size() - 20);
    EXPECT_EQ (cut.windowScalingFactor, 2);
    EXPECT_FALSE (cut.xftDpi.has_value());

    for (std::size_t n = 0; n < p.bytes.size(); ++n)
        DesktopScale::parseXSettings (p.bytes.data(), n); // no read past the end (a sanitizer build sees one)

    // No property at all must read as settings left unset, not as a scale of zero.
    EXPECT_FALSE (DesktopScale::parseXSettings (nullptr, 0).windowScalingFactor.has_value());
}

TEST (DesktopScale, GdkScaleFirstThenTheWindowScaleRaisedByTheFontResolutionInQuarterSteps)
{
    using S = DesktopScale::XSettings;
    // Xft/DPI is in 1024ths of a dot per inch, and 96 dots per inch means scale 1. So 144 gives
    // 144 / 96 = 1.5 and 240 gives 2.5, while 101 gives about 1.05, which the quarter steps bring
    // back to 1.0.
    const S none, gnome200 { 2, 192 * 1024 }, kde150 { 1, 144 * 1024 }, kde125 { 1, 120 * 1024 },
        monitorDpi { 1, 101 * 1024 }, gnomeLargeText { 2, 240 * 1024 }, dpiOnly { {}, 144 * 1024 };

    struct Case
    {
        const char* gdkScale;
        S settings;
        double expected; // 0: nothing said, the toolkit's guess stands
        const char* what;
    };

    // The rows with GDK_SCALE show its precedence: a positive number beats the settings and is
    // held between 1 and 4, while an empty, non-numeric or zero value falls through to them. That
    // is why "0" with kde150 expects 1.5 and not the lower limit.
    const Case cases[] = {
        { nullptr, none, 0.0, "no settings daemon, no GDK_SCALE" },
        { nullptr, gnome200, 2.0, "GNOME at 200 %" },
        { nullptr, kde150, 1.5, "KDE at 150 %" },
        { nullptr, kde125, 1.25, "KDE at 125 %" },
        { nullptr, monitorDpi, 1.0, "a font resolution from the monitor's size" },
        { nullptr, gnomeLargeText, 2.5, "GNOME at 200 % with large text" },
        { nullptr, dpiOnly, 1.5, "only Xft/DPI" },
        { "2", none, 2.0, "GDK_SCALE alone" },
        { "1", gnome200, 1.0, "GDK_SCALE over the desktop" },
        { "1.5", none, 1.5, "a fractional GDK_SCALE" },
        { "", gnome200, 2.0, "an empty GDK_SCALE" },
        { "two", gnome200, 2.0, "a GDK_SCALE that is no number" },
        { "0", kde150, 1.5, "GDK_SCALE 0" },
        { "9", none, 4.0, "beyond any screen" },
        { "0.5", none, 1.0, "below the editor's own size" },
    };

    for (const auto& c : cases)
    {
        const auto scale = DesktopScale::fromSettings (c.gdkScale, c.settings);
        // Zero in the table stands for an empty result, so it needs its own branch: value_or (0.0)
        // would let a returned scale of 0 pass as nothing said. Exact comparison works because
        // each expected value is a multiple of a quarter, which a double holds exactly.
        if (c.expected == 0.0)
            EXPECT_FALSE (scale.has_value()) << c.what;
        else
            EXPECT_EQ (scale.value_or (0.0), c.expected) << c.what;
    }
}
