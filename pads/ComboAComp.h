#pragma once

#include "InfoText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Settings;

// A drop-down list (output channel, default size); its owner adds the items.
// Reports itself in the info label, and closes its list when it loses focus.
class ComboAComp final : public juce::ComboBox
{
public:
    ComboAComp (Settings& settings, InfoDisplay& infoLabel);
    ~ComboAComp() override;

    const InfoText& makeInfoText();

    void mouseMove (const juce::MouseEvent& event) override;
    void focusLost (juce::Component::FocusChangeType cause) override;

private:
    Settings* settings;
    InfoDisplay* infoLabel;
    InfoText infoText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboAComp)
};
