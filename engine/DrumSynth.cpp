#include "DrumSynth.h"
#include "PadParameters.h"
#include "../state/Settings.h"

DrumSynth::DrumSynth (Settings& s, juce::AudioProcessorValueTreeState& params,
                      juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbs, int pad)
    : settings (s), formatManager (formats), thumbnailCache (thumbs), parameters (params), padIndex (pad)
{
    muteParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (padParameterId (PadParameter::isMute, padIndex)));
    soloParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (padParameterId (PadParameter::isSolo, padIndex)));
    outChannelParam = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (padParameterId (PadParameter::outChannel, padIndex)));
    jassert (muteParam != nullptr && soloParam != nullptr && outChannelParam != nullptr);
}

DrumSynth::~DrumSynth() = default;

void DrumSynth::removeSound (int)
{
    clearSounds();
}
