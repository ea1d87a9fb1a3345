#pragma once

#include "../pads/MidiPadsComp.h"
#include "../pads/WaveformComp.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ALookAndFeel;
class BatterixAudioProcessor;
class InfoLabelButton;

// The editor's body: the pad grid on the left over a rounded panel, the active
// pad's edit panel on the right. Message thread only.
class EditorPage final : public juce::Component
{
public:
    EditorPage (BatterixAudioProcessor& processor, ALookAndFeel& look, InfoLabelButton& infoLabel);
    ~EditorPage() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The rounded panel painted behind the pad grid, in the page's coordinates.
    juce::Rectangle<int> getPadsPanelBounds() const;

    MidiPadsComp& getPads() noexcept { return pads; }
    WaveformComp& getEditPanel() noexcept { return editPanel; }

private:
    [[maybe_unused]] BatterixAudioProcessor* processor;
    ALookAndFeel* look;
    MidiPadsComp pads;
    WaveformComp editPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPage)
};
