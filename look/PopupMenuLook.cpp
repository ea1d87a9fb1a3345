/*
 * Sizes popup-menu text from the editor height held in Settings, falling back to the default size
 * when settings is null. Combo boxes are drawn as a filled box with a darkened grey outline. Their
 * text label covers the whole box, centred, with no room kept for an arrow.
 */
#include "PopupMenuLook.h"

#include "../state/Settings.h"

namespace
{
    constexpr float menuFontPerEditorHeight = 0.03f;
    constexpr float comboFontRatio = 0.7f;
    constexpr float outlineDarken = 0.4f;
}

PopupMenuLook::PopupMenuLook (Settings* s) : settings (s)
{
}

PopupMenuLook::~PopupMenuLook() = default;

juce::Font PopupMenuLook::getPopupMenuFont()
{
    // A 600-pixel-high editor gives 600 × 0.03 = 18 for the menu font.
    const auto editorHeight = settings != nullptr ? settings->editorBounds.height
                                                  : Settings::boundsForPercent (Settings::defaultSizePercent).height;
    return juce::Font ((float) editorHeight * menuFontPerEditorHeight);
}

void PopupMenuLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    // Inside a property panel the box sits flush with its row.
    const auto corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : cornerSize;

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), corner);

    // The outline ignores the box's colours and uses the palette's mid grey darkened by 0.4. It
    // has the same half-pixel inset as the buttons.
    g.setColour (midGrey.darker (outlineDarken));
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f,
                                                    (float) juce::jmax (width - 1, 0),
                                                    (float) juce::jmax (height - 1, 0)),
                            corner, outlineThickness);
}

juce::Font PopupMenuLook::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * comboFontRatio);
}

void PopupMenuLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label leaves a 1-pixel border so the outline stays visible, and takes the full width
    // because drawComboBox draws no arrow.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
}
