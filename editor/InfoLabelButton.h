#pragma once

#include "../pads/InfoText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ALookAndFeel;
class BatterixAudioProcessor;
class Settings;

// The three-cell display in the editor's header. At rest it shows the loaded
// kit's name; showInfo puts a message up for a while, after which it returns to
// the kit name by itself. Message thread only.
class InfoLabelButton final : public juce::Component,
                              public InfoDisplay,
                              public juce::Timer
{
public:
    static constexpr int startupDelayMs = 500;
    static constexpr int messageDurationMs = 2500;

    InfoLabelButton (BatterixAudioProcessor& processor, ALookAndFeel& look);
    ~InfoLabelButton() override;

    // Shows the message; every call restarts its time on screen.
    void showInfo (const InfoText& info) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::Label& getObjectLabel() const noexcept { return objectLabel; }
    const juce::Label& getFuncLabel() const noexcept { return funcLabel; }
    const juce::Label& getValueLabel() const noexcept { return valueLabel; }

    void timerCallback() override;

private:
    void showRestDisplay();

    [[maybe_unused]] BatterixAudioProcessor* processor; // the editor's processor; what the label shows comes from settings
    Settings* settings;
    ALookAndFeel* look;
    juce::Label objectLabel { "LabelObject", "Object" };
    juce::Label funcLabel { "LabelFunc", "Batterix" };
    juce::Label valueLabel { "LabelValue", "Value" };
    float funcFontHeight = 12.0f;
    float valueFontHeight = 14.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoLabelButton)
};
