#pragma once

#include "ALookAndFeel.h"

class Settings;

// Popup menus and combo boxes. Menu text follows the editor's size, so menus
// grow with the editor; combo boxes show their text centred and no arrow.
class PopupMenuLook final : public ALookAndFeel
{
public:
    // settings gives the editor's size; without it menus use the size at 100 %.
    explicit PopupMenuLook (Settings* settings);
    ~PopupMenuLook() override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

private:
    Settings* settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMenuLook)
};
