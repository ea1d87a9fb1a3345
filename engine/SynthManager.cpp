#include "SynthManager.h"
#include "PadParameters.h"

SynthManager::SynthManager (Settings& s, juce::AudioProcessorValueTreeState& params,
                            juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbs)
    : settings (s), parameters (params), formatManager (formats), thumbnailCache (thumbs)
{
    for (int pad = 0; pad < numPads; ++pad)
        synths.add (new DrumSynth (settings, parameters, formatManager, thumbnailCache, pad));
}

SynthManager::~SynthManager() = default;

void SynthManager::parameterChanged (const juce::String&, float) {}

bool SynthManager::loadSample (const juce::File&, int)
{
    return false; // sample loading arrives with the sampler sound
}

void SynthManager::updateSoloState() {}
