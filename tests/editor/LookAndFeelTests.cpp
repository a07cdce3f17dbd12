// The three look-and-feels, drawn into images and measured.
#include "ImageTools.h"
#include "LookAndFeels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ImageTools::brightness;

const juce::Colour grey (0xFF808080);

/** A knob as the editor sets it up: rotary, no text box, range 0 to 1, default angles. */
struct Knob
{
    Knob (juce::LookAndFeel& laf, int w, int h, double value)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setLookAndFeel (&laf);
        slider.setSize (w, h);
    }

    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image paint() { return ImageTools::paintOnto (slider, grey); }

    juce::Slider slider;
};

struct Angles
{
    float start, end;
};

Angles defaultAngles()
{
    juce::Slider s;
    const auto p = s.getRotaryParameters();
    return { p.startAngleRadians, p.endAngleRadians };
}

/** Where a point at `radius` from the centre lies for an angle clockwise from twelve o'clock. */
juce::Point<double> onCircle (double cx, double cy, double radius, double angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

//==================================================================================================
TEST (LargeKnobLookAndFeel, DotSitsOnItsCircleAtStartAndEndAndDiscAndRimStayPut)
{
    LargeKnobLookAndFeel laf;
    const auto angles = defaultAngles();

    // 200 x 200: reduced area 180, radius 180 / 2.2, line 8, dot circle radius about 77.8.
    const double arcRadius = 180.0 / 2.2 - 4.0;
    ASSERT_NEAR (arcRadius, 77.8, 0.05);

    struct Case { double value; float angle; };
    for (const auto& c : { Case { 0.0, angles.start }, Case { 1.0, angles.end } })
    {
        SCOPED_TRACE (c.value);
        Knob knob (laf, 200, 200, c.value);
        const auto image = knob.paint();

        // The dot: every bright pixel well inside the rim.
        const auto dot = ImageTools::centroid (
            image,
            [] (int x, int y) { return std::hypot (x + 0.5 - 100.0, y + 0.5 - 100.0) < 93.0; },
            [] (juce::Colour p) { return brightness (p) / 255.0; });
        const auto expected = onCircle (100.0, 100.0, arcRadius, c.angle);
        EXPECT_NEAR (dot.x, expected.x, 0.3);
        EXPECT_NEAR (dot.y, expected.y, 0.3);

        // 22.4 pixels across: its area is pi * 11.2^2.
        EXPECT_NEAR (dot.weight, juce::MathConstants<double>::pi * 11.2 * 11.2, 8.0);

        // The dot sits low: about seven o'clock at the start, five o'clock at the end.
        EXPECT_GT (dot.y, 150.0);
        EXPECT_EQ (dot.x < 100.0, c.value == 0.0);

        // A 2-pixel white rim at the edge of the black disc, on all four sides.
        const int mid = 100;
        for (const auto& [rimOuter, rimInner, discPixel] :
             { std::tuple { juce::Point { 0, mid }, juce::Point { 1, mid }, juce::Point { 2, mid } },
               std::tuple { juce::Point { 199, mid }, juce::Point { 198, mid }, juce::Point { 197, mid } },
               std::tuple { juce::Point { mid, 0 }, juce::Point { mid, 1 }, juce::Point { mid, 2 } },
               std::tuple { juce::Point { mid, 199 }, juce::Point { mid, 198 }, juce::Point { mid, 197 } } })
        {
            EXPECT_GT (brightness (image, rimOuter.x, rimOuter.y), 240.0f) << rimOuter.toString();
            EXPECT_GT (brightness (image, rimInner.x, rimInner.y), 240.0f) << rimInner.toString();
            EXPECT_LT (brightness (image, discPixel.x, discPixel.y), 10.0f) << discPixel.toString();
        }

        EXPECT_LT (brightness (image, 100, 100), 1.0f) << "the disc's centre is black";
        EXPECT_EQ (image.getPixelAt (0, 0), grey) << "outside the disc nothing is drawn";
    }
}

TEST (LargeKnobLookAndFeel, ValueArcsAppearOnlyWithVisibleSliderColours)
{
    LargeKnobLookAndFeel laf;
    const auto angles = defaultAngles();
    const double arcRadius = 180.0 / 2.2 - 4.0;
    const auto red = juce::Colours::red;

    struct Case
    {
        const char* name;
        int colourId;
        bool enabled;
        bool redBeforeValue, redAfterValue;
    };

    const Case cases[] = {
        { "transparent defaults", -1, true, false, false },
        { "visible fill colour", juce::Slider::rotarySliderFillColourId, true, true, false },
        { "visible fill colour, disabled", juce::Slider::rotarySliderFillColourId, false, false, false },
        { "visible outline colour", juce::Slider::rotarySliderOutlineColourId, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Knob knob (laf, 200, 200, 0.5);
        knob.slider.setEnabled (c.enabled);
        if (c.colourId >= 0)
            knob.slider.setColour (c.colourId, red);

        const auto image = knob.paint();
        auto isRed = [&] (double angle)
        {
            const auto p = onCircle (100.0, 100.0, arcRadius, angle);
            const auto px = image.getPixelAt ((int) p.x, (int) p.y);
            return px.getRed() > 200 && px.getGreen() < 60 && px.getBlue() < 60;
        };

        // The value (0.5) sits at twelve o'clock; probe a quarter of the way on either side of it.
        const float mid = angles.start + 0.5f * (angles.end - angles.start);
        EXPECT_EQ (isRed (angles.start + 0.25f * (mid - angles.start)), c.redBeforeValue);
        EXPECT_EQ (isRed (mid + 0.75f * (angles.end - mid)), c.redAfterValue);

        // Disabled or not, the dot is drawn.
        const auto dot = onCircle (100.0, 100.0, arcRadius, mid);
        EXPECT_GT (brightness (image, (int) dot.x, (int) dot.y), 240.0f);
    }
}

TEST (LargeKnobLookAndFeel, KnobNarrowerThanTwentyPixelsStillDrawsDiscAndRim)
{
    LargeKnobLookAndFeel laf;

    for (const double value : { 0.0, 0.5, 1.0 })
    {
        Knob knob (laf, 16, 16, value);
        const auto image = knob.paint();

        EXPECT_GT (brightness (image, 0, 8), 200.0f) << "left rim";
        EXPECT_GT (brightness (image, 15, 8), 200.0f) << "right rim";
        EXPECT_GT (brightness (image, 8, 0), 200.0f) << "top rim";

        // No dot and no arc: everything inside the rim is the black disc.
        for (int y = 3; y < 13; ++y)
            for (int x = 3; x < 13; ++x)
            {
                if (std::hypot (x + 0.5 - 8.0, y + 0.5 - 8.0) < 4.5)
                {
                    EXPECT_LT (brightness (image, x, y), 5.0f) << x << "," << y;
                }
            }
    }
}

//==================================================================================================
TEST (OutlineKnobLookAndFeel, RingCentredOnePixelBelowTheMiddleWithPointerAtTheValueAngle)
{
    OutlineKnobLookAndFeel laf;
    const auto angles = defaultAngles();

    // 38 x 38: ring radius 19 * 0.85, centre (19, 20).
    const double r = 19.0 * 0.85, cx = 19.0, cy = 20.0;

    {
        // At the minimum the pointer heads for seven o'clock, clear of the ring's top, bottom and
        // sides along the centre lines.
        Knob knob (laf, 38, 38, 0.0);
        const auto image = knob.paint();

        auto edge = [&] (bool vertical, int from, int to)
        {
            double sum = 0.0, weight = 0.0;
            for (int i = from; i < to; ++i)
            {
                const auto w = (double) brightness (image, vertical ? 18 : i, vertical ? i : 19) - 128.0;
                if (w > 0.0)
                {
                    sum += w * (i + 0.5);
                    weight += w;
                }
            }
            return sum / weight;
        };

        const double top = edge (true, 0, 9), bottom = edge (true, 30, 38);
        const double left = edge (false, 0, 8);
        EXPECT_NEAR ((top + bottom) / 2.0, cy, 0.25);
        EXPECT_NEAR ((bottom - top) / 2.0, r, 0.5);
        EXPECT_NEAR (cx - left, r, 0.5);
    }

    for (const double value : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (value);
        Knob knob (laf, 38, 38, value);
        const auto image = knob.paint();

        // The pointer: bright pixels inside the ring.
        const auto pointer = ImageTools::centroid (
            image,
            [&] (int x, int y) { return std::hypot (x + 0.5 - cx, y + 0.5 - cy) < r - 1.2; },
            [] (juce::Colour p) { return juce::jmax (0.0, (brightness (p) - 128.0) / 127.0); });

        const auto angle = angles.start + (float) value * (angles.end - angles.start);
        const auto measured = std::atan2 (pointer.x - cx, cy - pointer.y);
        EXPECT_NEAR (std::remainder (measured - angle, juce::MathConstants<double>::twoPi), 0.0, 0.05);

        const auto reach = std::hypot (pointer.x - cx, pointer.y - cy);
        EXPECT_NEAR (reach, (r - 1.2) / 2.0, 1.0) << "a bar from the centre outwards";

        // 0.1 r wide: about 1.6 pixels of white per pixel of length.
        EXPECT_NEAR (pointer.weight / (r - 1.2), 0.1 * r, 0.5);
    }
}

TEST (OutlineKnobLookAndFeel, IgnoresTheSlidersColours)
{
    OutlineKnobLookAndFeel laf;
    Knob plain (laf, 38, 38, 0.3);
    Knob coloured (laf, 38, 38, 0.3);

    for (auto id : { juce::Slider::thumbColourId, juce::Slider::rotarySliderFillColourId,
                     juce::Slider::rotarySliderOutlineColourId })
        coloured.slider.setColour (id, juce::Colours::red);

    const auto d = ImageTools::compare (plain.paint(), coloured.paint(), 0);
    EXPECT_EQ (d.maxChannelDifference, 0);
}

//==================================================================================================
TEST (RoundedComboBoxLAF, ChevronScalesWithTheBoxHeight)
{
    RoundedComboBoxLAF laf;
    juce::ComboBox box;

    struct Case { int w, h; };
    for (const auto& c : { Case { 320, 44 }, Case { 200, 30 } })
    {
        SCOPED_TRACE (c.h);
        const double h = c.h, tipX = c.w - h * 0.5, chevronW = 0.4 * h, chevronH = 0.2 * h;

        auto draw = [&] (bool down)
        {
            juce::Image image (juce::Image::RGB, c.w, c.h, true);
            juce::Graphics g (image);
            g.fillAll (grey);
            laf.drawComboBox (g, c.w, c.h, down, c.w - 30, 0, 30, c.h, box);
            return image;
        };

        const auto image = draw (false);
        EXPECT_EQ (ImageTools::compare (image, draw (true), 0).maxChannelDifference, 0)
            << "the pressed box looks the same";

        // Rounded white box: the corners show the backdrop, the edges' middles are white.
        EXPECT_EQ (image.getPixelAt (0, 0), grey);
        EXPECT_EQ (image.getPixelAt (c.w - 1, c.h - 1), grey);
        EXPECT_EQ (image.getPixelAt (c.w / 2, 0), juce::Colours::white);
        EXPECT_EQ (image.getPixelAt (0, c.h / 2), juce::Colours::white);

        // The chevron: the dark pixels of the band it lives in, clear of the rounded corners.
        const int bandTop = (int) (0.25 * h), bandBottom = (int) (0.75 * h) + 1;
        int minX = c.w, maxX = -1, minY = c.h, maxY = -1;
        for (int y = bandTop; y < bandBottom; ++y)
            for (int x = c.w / 2; x < c.w; ++x)
                if (brightness (image, x, y) < 128.0f)
                {
                    minX = juce::jmin (minX, x); maxX = juce::jmax (maxX, x);
                    minY = juce::jmin (minY, y); maxY = juce::jmax (maxY, y);
                }

        ASSERT_GE (maxX, 0) << "no chevron drawn";
        const double width = maxX + 1 - minX, height = maxY + 1 - minY;
        EXPECT_GE (width, chevronW);
        EXPECT_LE (width, chevronW + 2.0);  // butt ends of a 2-pixel line, edge pixels
        EXPECT_GE (height, chevronH);
        EXPECT_LE (height, chevronH + 3.0); // plus the mitred tip below and the line above
        EXPECT_NEAR ((minX + maxX + 1) / 2.0, tipX, 0.5) << "centred half the box height in from the right";

        // It points down: the tip's column is dark at the bottom, the ends' columns at the top.
        auto darkRowCentre = [&] (int x)
        {
            double sum = 0.0, weight = 0.0;
            for (int y = bandTop; y < bandBottom; ++y)
            {
                const auto w = 255.0 - brightness (image, x, y);
                sum += w * (y + 0.5);
                weight += w;
            }
            return sum / weight;
        };

        const auto tipRow = darkRowCentre ((int) tipX);
        EXPECT_NEAR (tipRow, h * 0.6, 1.0);
        EXPECT_LT (darkRowCentre (minX + 1), tipRow - 0.5 * chevronH);
        EXPECT_LT (darkRowCentre (maxX - 1), tipRow - 0.5 * chevronH);
    }
}
