// The whole window rendered headless: the photo frame, a golden picture at 800 x 600 and the
// HiDPI render at scale 2.
#include "EditorFixture.h"
#include "ImageTools.h"

#include <cstdlib>

namespace
{
const juce::File goldenFile (TARNHOLLOW_EDITOR_GOLDEN);
const juce::File goldenFileAtScaleTwo (TARNHOLLOW_EDITOR_GOLDEN_2X);

// Largest difference of any channel of any pixel that still counts as the same picture. See
// GoldenPicture below for why it is this small.
constexpr int goldenTolerance = 8;

juce::Image render (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

/** The artwork alone, drawn as the editor draws it. */
juce::Image artworkAt (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.drawImage (juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize),
                 juce::Rectangle<float> ((float) w, (float) h));
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool regenerateGolden()
{
    const auto* flag = std::getenv ("TARNHOLLOW_REGENERATE_GOLDEN");
    return flag != nullptr && juce::String (flag) == "1";
}
} // namespace

using Render = EditorFixture;

TEST_F (Render, IsAFixed800By600WithTheArtworkAtHalfScale)
{
    open();
    EXPECT_EQ (editor->getWidth(), 800);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_FALSE (editor->isResizable());

    // With no photo, every pixel not covered by a control is the artwork's.
    probe().showPhoto ({});
    const auto window = render (*editor);
    const auto artwork = artworkAt (800, 600);

    for (const auto& area : { juce::Rectangle<int> (0, 0, 800, 100),     // wordmark and title
                              juce::Rectangle<int> (245, 160, 310, 340),  // the empty photo frame
                              juce::Rectangle<int> (0, 565, 800, 35) })   // small-knob captions
    {
        const auto d = ImageTools::compare (window.getClippedImage (area), artwork.getClippedImage (area), 0);
        EXPECT_EQ (d.maxChannelDifference, 0) << area.toString();
    }
}

TEST_F (Render, AnyPhotoFillsTheRoundedFrameExactly)
{
    open();
    const auto magenta = juce::Colour (0xFFFF00FF);

    // A wide photo: stretched to the square frame, not fitted into it.
    juce::Image photo (juce::Image::RGB, 300, 100, false);
    photo.clear (photo.getBounds(), magenta);
    probe().showPhoto (photo);

    const auto window = render (*editor);
    auto isPhoto = [&] (int x, int y) { return window.getPixelAt (x, y) == magenta; };

    // At 800 x 600 the frame is (237.05, 174.55) to (563, 500.5), its corner radius 13.
    struct Probe { int x, y; bool inside; const char* where; };
    const Probe probes[] = {
        { 400, 176, true, "top edge, inside" },       { 400, 174, false, "top edge, outside" },
        { 400, 499, true, "bottom edge, inside" },    { 400, 501, false, "bottom edge, outside" },
        { 238, 190, true, "left edge, inside" },      { 236, 190, false, "left edge, outside" },
        { 562, 190, true, "right edge, inside" },     { 563, 190, false, "right edge, outside" },
        { 400, 337, true, "middle" },
        // The rounded corners: the artwork shows in the bounding square's corners.
        { 238, 176, false, "top-left corner" },       { 245, 182, true, "inside the top-left arc" },
        { 561, 176, false, "top-right corner" },      { 555, 182, true, "inside the top-right arc" },
        { 238, 499, false, "bottom-left corner" },    { 245, 493, true, "inside the bottom-left arc" },
        { 561, 499, false, "bottom-right corner" },   { 555, 493, true, "inside the bottom-right arc" },
    };

    for (const auto& p : probes)
        EXPECT_EQ (isPhoto (p.x, p.y), p.inside) << p.where << " (" << p.x << ", " << p.y << ")";
}

namespace
{
/** Compares a render with its reference picture, or with TARNHOLLOW_REGENERATE_GOLDEN=1
    rewrites the reference. */
void checkGolden (const juce::Image& actual, const juce::File& file)
{
    // The labels use JUCE's default sans-serif face, which it picks from the installed fonts.
    const auto face = juce::Font().getTypefacePtr()->getName();
    ASSERT_EQ (face, "DejaVu Sans") << "the reference was drawn with DejaVu Sans (Debian's fonts-dejavu-core)";

    if (regenerateGolden())
    {
        ASSERT_TRUE (writePng (actual, file));
        std::cout << "wrote " << file.getFullPathName() << std::endl;
        return;
    }

    const auto golden = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (golden.isValid()) << "no reference at " << file.getFullPathName()
                                   << "; make one with TARNHOLLOW_REGENERATE_GOLDEN=1";
    ASSERT_EQ (golden.getBounds(), actual.getBounds());

    // JUCE's software renderer gives the same pixels every time for one build. Another compiler
    // or optimisation level (a sanitizer build, say) may round a float coordinate differently in
    // its last bits, which moves anti-aliased edges and resampled images by a fraction of a
    // level. Measured: scaling the whole drawing by 1 + 1e-6 or 1 + 1e-5, far beyond any
    // rounding, changes no pixel by more than 6 levels of 255, and all but a few dozen by at
    // most 2. A real change (a knob or label a pixel off, other text, a colour) changes
    // hundreds of pixels by over 100.
    juce::Image differences;
    const auto d = ImageTools::compare (actual, golden, goldenTolerance, &differences);
    EXPECT_EQ (d.pixelsOverTolerance, 0) << "largest channel difference " << d.maxChannelDifference
                                         << ", mean " << d.meanChannelDifference;

    if (d.pixelsOverTolerance > 0)
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        writePng (actual, here.getChildFile (file.getFileNameWithoutExtension() + ".actual.png"));
        writePng (differences, here.getChildFile (file.getFileNameWithoutExtension() + ".differences.png"));
        std::cout << "actual and differences written to " << here.getFullPathName() << std::endl;
    }
}
} // namespace

TEST_F (Render, GoldenPicture)
{
    // The state a host opens by default: every parameter at its default, the first space.
    open();
    const auto actual = render (*editor);
    ASSERT_EQ (actual.getBounds(), juce::Rectangle<int> (800, 600));
    checkGolden (actual, goldenFile);
}

// The reference for a screen at scale 2, which the formats' HiDPI tests compare their windows with.
TEST_F (Render, GoldenPictureAtScaleTwo)
{
    open();
    const auto actual = render (*editor, 2.0f);
    ASSERT_EQ (actual.getBounds(), juce::Rectangle<int> (1600, 1200));
    checkGolden (actual, goldenFileAtScaleTwo);
}

TEST_F (Render, AtScaleTwoTheFullSizeArtworkIsDrawnPixelForPixel)
{
    open();
    const auto hi = render (*editor, 2.0f);
    ASSERT_EQ (hi.getBounds(), juce::Rectangle<int> (1600, 1200));

    // Where no control covers it, the render is the 1600 x 1200 artwork itself, not a blown-up
    // 800 x 600 copy.
    const auto artwork = artworkAt (1600, 1200);
    for (const auto& area : { juce::Rectangle<int> (0, 0, 1600, 200), juce::Rectangle<int> (0, 1130, 1600, 70) })
    {
        const auto d = ImageTools::compare (hi.getClippedImage (area), artwork.getClippedImage (area), 0);
        EXPECT_EQ (d.maxChannelDifference, 0) << area.toString();
    }

    // The controls are drawn at the finer scale too: a value label has sharper edges than the
    // 800 x 600 render blown up to the same size.
    const auto lo = render (*editor);
    juce::Image blownUp (juce::Image::ARGB, 1600, 1200, true);
    {
        juce::Graphics g (blownUp);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (lo, juce::Rectangle<float> (1600.0f, 1200.0f));
    }

    const auto label = juce::Rectangle<int> (84, 185, 120, 20) * 2;
    const auto sharp = ImageTools::edgeEnergy (hi, label), blurred = ImageTools::edgeEnergy (blownUp, label);
    std::cout << "edge energy of the reverb label at scale 2: " << sharp << ", blown up: " << blurred << std::endl;
    EXPECT_GT (sharp, 2.0 * blurred);
}
