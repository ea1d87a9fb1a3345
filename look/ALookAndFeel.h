#pragma once

// Layer look/: look-and-feels and palette. Includes nothing above plugin/.

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's base look: the palette every component takes its colours from,
// and the few JUCE widgets restyled for all of them. Message thread only.
class ALookAndFeel : public juce::LookAndFeel_V4
{
public:
    ALookAndFeel();
    ~ALookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    // Menus open inside the plug-in's editor rather than as windows of their own.
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    int getSliderPopupPlacement (juce::Slider& slider) override;

    void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // The palette, in this order.
    const juce::Colour magenta { 0xffff00ff };
    const juce::Colour black { 0xff000000 };
    const juce::Colour white { 0xffffffff };
    const juce::Colour lightGrey { 0xffcccccc };
    const juce::Colour midGrey { 0xffa7a7a7 };
    const juce::Colour grey { 0xff595959 };
    const juce::Colour darkGrey { 0xff424242 };
    const juce::Colour darkerGrey { 0xff383838 };
    const juce::Colour knobGrey { 0xff2f2f2f };
    const juce::Colour controlGrey { 0xff242424 };
    const juce::Colour backgroundGrey { 0xff1d1d1d };
    const juce::Colour blue { 0xff63aaf1 };
    const juce::Colour green { 0xff98f163 };
    const juce::Colour orange { 0xfff1aa63 };
    const juce::Colour pink { 0xfff163f1 };
    const juce::Colour red { 0xffd94444 };
    const juce::Colour yellow { 0xffffff64 };
    const juce::Colour accent { blue };
    const juce::Colour panelGrey { 0xff2d2d2d };
    const juce::Colour brightGrey { 0xffe2e2e2 };
    const juce::Colour padEmpty { 0xff383838 };
    const juce::Colour padLoaded { 0xff595959 };
    const juce::Colour padHighlight { 0xff4371b6 };

protected:
    // The label shape shared by the value boxes and the captions: text dimmed
    // when disabled, then an outline over the whole label.
    void drawLabelShape (juce::Graphics& g, juce::Label& label, const juce::Font& font,
                         juce::Colour textColour, juce::Colour outlineColour);

    static constexpr float disabledAlpha = 0.5f;
    static constexpr float outlineThickness = 1.0f;
    static constexpr float cornerSize = 3.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ALookAndFeel)
};
