#pragma once

#include "../look/PopupMenuLook.h"
#include "../pads/ComboAComp.h"

#include <juce_gui_basics/juce_gui_basics.h>

class InfoLabelButton;
class Settings;

// The translucent panel over the editor page: the user's default editor size on
// the left, the about text on the right. Choosing a size saves the settings file
// at once; the open editor keeps its size. Message thread only.
class PreferencesComp final : public juce::Component
{
public:
    PreferencesComp (Settings& settings, InfoLabelButton& infoLabel);
    ~PreferencesComp() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The size box's item index to a percentage and back; anything that is not
    // one of the eight sizes stands for 100 %.
    static int percentForItemIndex (int itemIndex) noexcept;
    static int itemIndexForPercent (int percent) noexcept;

    // Version, web address, plug-in technology notice and rights notice.
    static juce::String aboutString();

    const juce::Label& getDefaultSizeLabel() const noexcept { return defaultSizeLabel; }
    ComboAComp& getDefaultSizeBox() noexcept { return defaultSizeBox; }
    const juce::TextEditor& getAboutText() const noexcept { return aboutText; }
    float getFontHeight() const noexcept { return fontHeight; }

private:
    void defaultSizeChosen();

    Settings* settings;
    [[maybe_unused]] InfoLabelButton* infoLabel; // handed to the size box
    float fontHeight = 14.0f;
    juce::Label defaultSizeLabel { {}, "default size:" };
    juce::TextEditor aboutText;
    PopupMenuLook popupMenuLook;
    ComboAComp defaultSizeBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesComp)
};
