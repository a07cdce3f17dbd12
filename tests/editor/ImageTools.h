#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>

/** Pixel helpers for the drawing tests. Brightness is the mean of R, G and B, 0 to 255. */
namespace ImageTools
{
inline float brightness (const juce::Colour& c)
{
    return ((float) c.getRed() + (float) c.getGreen() + (float) c.getBlue()) / 3.0f;
}

inline float brightness (const juce::Image& image, int x, int y)
{
    return brightness (image.getPixelAt (x, y));
}

/** Paints a component onto an opaque backdrop, as it would appear on screen at the given scale. */
inline juce::Image paintOnto (juce::Component& component, juce::Colour backdrop, float scale = 1.0f)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

struct Centroid
{
    double x = 0.0, y = 0.0, weight = 0.0;
};

/** The weighted centre of the pixels a predicate selects, each weighted by weightOf. */
inline Centroid centroid (const juce::Image& image,
                          const std::function<bool (int x, int y)>& select,
                          const std::function<double (juce::Colour)>& weightOf)
{
    Centroid c;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (select (x, y))
            {
                const auto w = weightOf (image.getPixelAt (x, y));
                c.x += w * (x + 0.5);
                c.y += w * (y + 0.5);
                c.weight += w;
            }

    if (c.weight > 0.0)
    {
        c.x /= c.weight;
        c.y /= c.weight;
    }

    return c;
}

struct Difference
{
    int maxChannelDifference = 0;
    int pixelsOverTolerance = 0;
    double meanChannelDifference = 0.0;
};

/** Per-channel comparison of two images of the same size (alpha ignored). */
inline Difference compare (const juce::Image& a, const juce::Image& b, int tolerance,
                           juce::Image* differenceImage = nullptr)
{
    Difference d;
    double sum = 0.0;

    if (differenceImage != nullptr)
        *differenceImage = juce::Image (juce::Image::RGB, a.getWidth(), a.getHeight(), true);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            const int dr = std::abs ((int) p.getRed() - (int) q.getRed());
            const int dg = std::abs ((int) p.getGreen() - (int) q.getGreen());
            const int db = std::abs ((int) p.getBlue() - (int) q.getBlue());
            const int m = juce::jmax (dr, dg, db);

            d.maxChannelDifference = juce::jmax (d.maxChannelDifference, m);
            d.pixelsOverTolerance += m > tolerance ? 1 : 0;
            sum += dr + dg + db;

            if (differenceImage != nullptr && m > tolerance)
                differenceImage->setPixelAt (x, y, juce::Colours::red);
        }

    d.meanChannelDifference = sum / (3.0 * a.getWidth() * a.getHeight());
    return d;
}

/** Sum of squared differences between horizontally and vertically adjacent pixels inside an
    area. Blurring spreads a step over more pixels in smaller steps, so sharp edges score high
    and blurred ones low (a sum of plain differences would hardly change). */
inline double edgeEnergy (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom() - 1; ++y)
        for (int x = area.getX(); x < area.getRight() - 1; ++x)
        {
            const auto b = brightness (image, x, y);
            const auto dx = (double) (b - brightness (image, x + 1, y));
            const auto dy = (double) (b - brightness (image, x, y + 1));
            sum += dx * dx + dy * dy;
        }

    return sum;
}
/** The largest mean channel difference (0 to 255) of any square tile between two images of the
    same size. Resampling moves every tile a little; a control clipped, missing or out of place
    moves the tiles it covers a lot. */
inline double worstTileDifference (const juce::Image& a, const juce::Image& b, int tile)
{
    double worst = 0.0;

    for (int y0 = 0; y0 < a.getHeight(); y0 += tile)
        for (int x0 = 0; x0 < a.getWidth(); x0 += tile)
        {
            const juce::Rectangle<int> area (x0, y0, juce::jmin (tile, a.getWidth() - x0), juce::jmin (tile, a.getHeight() - y0));
            worst = juce::jmax (worst, compare (a.getClippedImage (area), b.getClippedImage (area), 255).meanChannelDifference);
        }

    return worst;
}
} // namespace ImageTools
