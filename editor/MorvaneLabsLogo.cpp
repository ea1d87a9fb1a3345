/*
 * Loads the maker's SVG logo once, adds it as a child and keeps it fitted and centred whenever the
 * component is resized.
 */
#include "MorvaneLabsLogo.h"

#include <BinaryData.h>

MorvaneLabsLogo::MorvaneLabsLogo()
    : logo (juce::Drawable::createFromImageData (BinaryData::morvanelabsLogo_svg,
                                                 (size_t) BinaryData::morvanelabsLogo_svgSize))
{
    if (logo != nullptr)
        addAndMakeVisible (*logo);
}

MorvaneLabsLogo::~MorvaneLabsLogo() = default;

void MorvaneLabsLogo::resized()
{
    // A zero-sized component is skipped; the next resize with real bounds fits the logo.
    if (logo != nullptr && getWidth() > 0 && getHeight() > 0)
        logo->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}
