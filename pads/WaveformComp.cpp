#include "WaveformComp.h"

WaveformComp::WaveformComp (BatterixAudioProcessor& processorToEdit, ALookAndFeel& lookToUse,
                            MidiPadsComp& grid, InfoLabelButton& label)
    : processor (processorToEdit), look (lookToUse), padGrid (grid), infoLabel (label)
{
}

WaveformComp::~WaveformComp() = default;
