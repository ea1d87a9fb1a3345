#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ALookAndFeel;
class BatterixAudioProcessor;
class InfoLabelButton;
class MidiPadsComp;

// The active pad's edit panel, right of the pad grid.
class WaveformComp final : public juce::Component
{
public:
    WaveformComp (BatterixAudioProcessor& processor, ALookAndFeel& look, MidiPadsComp& padGrid,
                  InfoLabelButton& infoLabel);
    ~WaveformComp() override;

private:
    BatterixAudioProcessor& processor;
    ALookAndFeel& look;
    MidiPadsComp& padGrid;
    InfoLabelButton& infoLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComp)
};
