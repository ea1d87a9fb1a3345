/*
 * Loads each embedded SVG graphic and checks its view box and how far its artwork extends. It
 * checks that the graphics meant for recolouring are drawn in white while the maker's logo keeps
 * its own greys, and that the two arrows are mirror images. The last test draws every graphic at
 * two scales onto one sheet and saves that sheet as a snapshot image.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "look/ALookAndFeel.h"

#include <BinaryData.h>

namespace
{
    // One embedded graphic: its data and byte size, the view box its SVG declares, and whether
    // code recolours its white.
    struct Graphic
    {
        const char* name;
        const char* data;
        int size;
        juce::Rectangle<float> viewBox;
        bool recoloured; // drawn in white for the code to recolour
    };

    const Graphic graphics[] {
        { "morvanelabsLogo", BinaryData::morvanelabsLogo_svg, BinaryData::morvanelabsLogo_svgSize, { 600, 160 }, false },
        { "batterixRavuLogo", BinaryData::batterixRavuLogo_svg, BinaryData::batterixRavuLogo_svgSize, { 664, 61 }, true },
        { "menuicon", BinaryData::menuicon_svg, BinaryData::menuicon_svgSize, { 24, 24 }, true },
        { "arrowPrev", BinaryData::arrowPrev_svg, BinaryData::arrowPrev_svgSize, { 100, 100 }, true },
        { "arrowNext", BinaryData::arrowNext_svg, BinaryData::arrowNext_svgSize, { 100, 100 }, true },
    };

    // Parses a fresh drawable on each call, so replaceColour on one drawable never affects later
    // checks.
    std::unique_ptr<juce::Drawable> makeDrawable (const Graphic& graphic)
    {
        return juce::Drawable::createFromImageData (graphic.data, (size_t) graphic.size);
    }

    // Draws the drawable centred within the whole image, keeping its aspect ratio, over a solid
    // background.
    juce::Image render (juce::Drawable& drawable, int width, int height, juce::Colour background)
    {
        return gui_test::draw (width, height, [&] (juce::Graphics& g) {
            drawable.drawWithin (g, juce::Rectangle<float> ((float) width, (float) height), juce::RectanglePlacement::centred, 1.0f);
        }, background);
    }

    const juce::Colour white { 0xffffffff };
}

TEST (EmbeddedGraphics, EachImageKeepsItsViewBox)
{
    for (const auto& graphic : graphics)
    {
        auto drawable = makeDrawable (graphic);
        ASSERT_NE (drawable, nullptr) << graphic.name;

        auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
        ASSERT_NE (composite, nullptr) << graphic.name;
        // The parsed root must be a composite, and its content area gives the view box.
        EXPECT_EQ (composite->getContentArea(), graphic.viewBox) << graphic.name;

        // The artwork lies inside its view box and fills a good part of it.
        const auto bounds = drawable->getDrawableBounds();
        // Expanded by 0.01 so that rounding at the box's edges does not fail an exact fit.
        EXPECT_TRUE (graphic.viewBox.expanded (0.01f).contains (bounds)) << graphic.name << " " << bounds.toString();
        // The artwork's bounding box must cover more than a fifth of the view box's area.
        EXPECT_GT (bounds.getWidth() * bounds.getHeight(), 0.2f * graphic.viewBox.getWidth() * graphic.viewBox.getHeight())
            << graphic.name;
    }
}

TEST (EmbeddedGraphics, WhiteIsWhatTheCodeRecolours)
{
    ALookAndFeel look;

    for (const auto& graphic : graphics)
    {
        auto drawable = makeDrawable (graphic);
        ASSERT_NE (drawable, nullptr);

        if (! graphic.recoloured)
        {
            // The maker's logo keeps its own three greys.
            EXPECT_FALSE (drawable->replaceColour (white, look.accent)) << graphic.name;
            for (auto grey : { 0xff666666u, 0xffa6a6a6u, 0xffe6e6e6u })
                EXPECT_TRUE (makeDrawable (graphic)->replaceColour (juce::Colour (grey), look.accent))
                    << graphic.name << " " << juce::String::toHexString ((int) grey);
            continue;
        }

        // The wide logo is drawn at its own view box size of 664 by 61, and the square graphics at
        // 96 by 96.
        const auto size = graphic.viewBox.getWidth() >= 200.0f
                              ? juce::Point<int> { 664, 61 } : juce::Point<int> { 96, 96 };
        const auto plain = render (*drawable, size.x, size.y, juce::Colours::black);
        // On black, more than 20 exact-white pixels show that the artwork is drawn in white.
        EXPECT_GT (gui_test::countPixels (plain, [] (juce::Colour c) { return c == juce::Colours::white; }), 20) << graphic.name;

        ASSERT_TRUE (drawable->replaceColour (white, look.accent)) << graphic.name;
        const auto recoloured = render (*drawable, size.x, size.y, juce::Colours::black);
        // After replacement no white remains, and the accent colour appears in its place.
        EXPECT_EQ (gui_test::countPixels (recoloured, [] (juce::Colour c) { return c == juce::Colours::white; }), 0) << graphic.name;
        EXPECT_GT (gui_test::countPixels (recoloured, [&] (juce::Colour c) { return c == look.accent; }), 20) << graphic.name;
    }
}

TEST (EmbeddedGraphics, ArrowsAreMirrorImages)
{
    auto prev = makeDrawable (graphics[3]);
    auto next = makeDrawable (graphics[4]);
    const auto left = render (*prev, 100, 100, juce::Colours::black);
    const auto right = render (*next, 100, 100, juce::Colours::black);

    int differences = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (std::abs ((int) left.getPixelAt (x, y).getRed() - (int) right.getPixelAt (99 - x, y).getRed()) > 8)
                ++differences;

    EXPECT_EQ (differences, 0);

    // The previous arrow points left: more of it on the right half.
    const auto whiteIn = [] (const juce::Image& image, juce::Rectangle<int> area) {
        // Bright pixels, with red above 128, count as artwork on the black background.
        return gui_test::countPixels (image, area, [] (juce::Colour c) { return c.getRed() > 128; });
    };
    EXPECT_GT (whiteIn (left, { 50, 0, 50, 100 }), whiteIn (left, { 0, 0, 50, 100 }));
}

TEST (EmbeddedGraphics, SheetOfAllImagesAtTwoSizes)
{
    ALookAndFeel look;
    auto sheet = gui_test::blankImage (1130, 190, look.backgroundGrey);
    juce::Graphics g (sheet);

    int y = 10;
    for (auto scale : { 0.6f, 2.0f })
    {
        int x = 10;
        for (const auto& graphic : graphics)
        {
            auto drawable = makeDrawable (graphic);
            // Only the product logo gets the accent colour; the icon and arrows stay white on the
            // grey sheet.
            if (graphic.recoloured && juce::String (graphic.name) == "batterixRavuLogo")
                drawable->replaceColour (white, look.accent);

            // Wide graphics get a height of 30 pixels and square ones 24, times the scale. Width
            // follows the view box's ratio, so the product logo at 0.6 is 18 high and about 196
            // wide.
            const auto height = (graphic.viewBox.getWidth() > 200 ? 30.0f : 24.0f) * scale;
            const auto width = height * graphic.viewBox.getWidth() / graphic.viewBox.getHeight();
            const auto area = juce::Rectangle<float> ((float) x, (float) y, width, height);
            g.setColour (look.darkGrey);
            // A dark grey frame one pixel outside each area shows where the graphic was fitted.
            g.drawRect (area.expanded (1.0f));
            drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
            x += (int) width + 20;
        }
        // Rows step by 40 times the scale, so the second row starts at y 34.
        y += (int) (40.0f * scale);
    }

    gui_test::saveSnapshot (sheet, "embedded-graphics");
    // The sheet is also written as a PNG into the folder given by buildSnapshotFolder, and that
    // write must succeed.
    EXPECT_TRUE (gui_test::writePng (sheet, gui_test::buildSnapshotFolder().getChildFile ("embedded-graphics.png")));
}
