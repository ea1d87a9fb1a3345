/*
 * Splits the editor's body between the pad grid on the left and the edit panel on the right, with
 * every gap sized from the page's height. Paint draws a rounded panel around the pad grid using
 * the bounds that resized gave it.
 */
#include "EditorPage.h"
#include "InfoLabelButton.h"

#include "../plugin/BatterixAudioProcessor.h"
#include "../look/ALookAndFeel.h"

namespace
{
    // Proportions of the page's own size.
    constexpr float gapOfHeight = 0.006f;
    constexpr float padsStripOfWidth = 0.4f;
    constexpr int padsInsetInGaps = 3;
    constexpr float panelMarginOfHeight = 0.011f;
    constexpr float panelCornerSize = 5.0f;
}

EditorPage::EditorPage (BatterixAudioProcessor& p, ALookAndFeel& editorLook, InfoLabelButton& infoLabel)
    : processor (&p),
      look (&editorLook),
      pads (p, p.parameters, editorLook, infoLabel),
      editPanel (p, editorLook, pads, infoLabel)
{
    addAndMakeVisible (pads);
    addAndMakeVisible (editPanel);
}

EditorPage::~EditorPage() = default;

void EditorPage::paint (juce::Graphics& g)
{
    g.fillAll (look->backgroundGrey);

    g.setColour (look->panelGrey);
    g.fillRoundedRectangle (getPadsPanelBounds().toFloat(), panelCornerSize);
}

juce::Rectangle<int> EditorPage::getPadsPanelBounds() const
{
    // The margin is a fraction of the page height; at 456 px high it is (int) 5.016 = 5 px, just
    // inside the pads' 6 px inset, so the panel stays within the left strip.
    return pads.getBounds().expanded ((int) ((float) getHeight() * panelMarginOfHeight));
}

void EditorPage::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto gap = (int) ((float) h * gapOfHeight);
    // Worked at 1200 x 456: the gap is (int) 2.736 = 2, the left strip is 480 px and the pads are
    // inset by 3 gaps = 6 px. The edit panel gets the remaining 720 px inset by 2.
    const auto left = juce::jmin (w, (int) ((float) w * padsStripOfWidth));

    auto area = getLocalBounds();
    pads.setBounds (area.removeFromLeft (left).reduced (padsInsetInGaps * gap));
    editPanel.setBounds (area.reduced (gap));
}
