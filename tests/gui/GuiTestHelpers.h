/*
 * Helpers for GUI tests that paint into ARGB images, count the pixels that pass a colour test, and
 * write PNG files for people to look at. draw paints on a canvas from blankImage. countPixels
 * clips its area to the image and then walks it row by row. sameColour compares two colours one
 * channel at a time within a tolerance. saveSnapshot writes through writePng into the fixed
 * snapshot folder, which is created on each call.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Helpers for tests that draw into images and look at the pixels.
namespace gui_test
{
    // Where drawn images go so that a person can look at them.
    inline juce::File snapshotFolder()
    {
        // A fixed path; createDirectory leaves an existing folder as it is, so repeated calls are
        // harmless.
        auto folder = juce::File ("/tmp/batterix-snapshots");
        folder.createDirectory();
        return folder;
    }

    // build/snapshots beside the test program's bin folder.
    inline juce::File buildSnapshotFolder()
    {
        // The executable's parent is the bin folder and that folder's parent is the build folder,
        // so snapshots land in a sibling of bin.
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getParentDirectory().getChildFile ("snapshots");
        folder.createDirectory();
        return folder;
    }

    inline bool writePng (const juce::Image& image, const juce::File& file)
    {
        // JUCE's FileOutputStream appends to an existing file, so without this delete a shorter
        // PNG would keep the old file's trailing bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // Returns false if the file cannot be opened or encoding fails; saveSnapshot ignores the
        // result.
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    inline void saveSnapshot (const juce::Image& image, const juce::String& name)
    {
        writePng (image, snapshotFolder().getChildFile (name + ".png"));
    }

    inline juce::Image blankImage (int width, int height, juce::Colour fill = juce::Colours::transparentBlack)
    {
        // The image starts cleared to transparent black, so a transparent fill has nothing to add
        // and the clear is skipped.
        juce::Image image (juce::Image::ARGB, width, height, true);
        if (! fill.isTransparent())
            image.clear (image.getBounds(), fill);
        return image;
    }

    // Draws with a Graphics on a fresh image.
    inline juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& painter,
                             juce::Colour fill = juce::Colours::transparentBlack)
    {
        auto image = blankImage (width, height, fill);
        juce::Graphics g (image);
        painter (g);
        return image;
    }

    inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 0)
    {
        // Each channel may differ by up to tolerance; with 40, a red of 100 matches anything from
        // 60 to 140 as long as the other channels match too.
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance
            && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                            const std::function<bool (juce::Colour)>& predicate)
    {
        int count = 0;
        // An area partly outside the image counts only its inside part, and one wholly outside
        // counts 0. Pixels are visited left to right, row after row, and the tests'
        // position-tracking predicates rely on that order.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (predicate (image.getPixelAt (x, y)))
                    ++count;
        return count;
    }

    inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
    {
        return countPixels (image, image.getBounds(), predicate);
    }

    inline juce::String describe (juce::Colour c) { return c.toDisplayString (true); }
}
