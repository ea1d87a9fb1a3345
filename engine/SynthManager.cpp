/*
 * Owns one DrumSynth per pad and links each to all the others for choke groups. A pad's solo and
 * mute parameters are listened to once it has sounds. Any solo change recomputes whether some pad
 * is soloed, pushes that flag to every synth, and marks the settings' pads as changed. A timer
 * periodically releases each synth's retired sounds.
 */
#include "SynthManager.h"
#include "BufferedFileSource.h"
#include "PadParameters.h"
#include "EngineSettings.h"

SynthManager::SynthManager (EngineSettings& s, juce::AudioProcessorValueTreeState& params,
                            juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbs)
    : settings (s), parameters (params), formatManager (formats), thumbnailCache (thumbs)
{
    for (int pad = 0; pad < numPads; ++pad)
        synths.add (new DrumSynth (settings, parameters, formatManager, thumbnailCache, pad));

    // Peers are set only once every synth exists, so each sees the full list.
    for (auto* synth : synths)
        synth->setChokeGroupPeers (synths);

    startTimer (retiredSoundSweepMs);
}

SynthManager::~SynthManager()
{
    stopTimer();

    // Removes listeners from every pad, including pads never listened to.
    for (int pad = 0; pad < numPads; ++pad)
    {
        parameters.removeParameterListener (padParameterId (PadParameter::isSolo, pad), this);
        parameters.removeParameterListener (padParameterId (PadParameter::isMute, pad), this);
    }
}

bool SynthManager::loadSample (const juce::File& file, int padIndex)
{
    return loadSample (std::make_unique<BufferedFileSource> (file), file, padIndex);
}

bool SynthManager::loadSample (std::unique_ptr<juce::InputSource> source, const juce::File& file, int padIndex)
{
    // A failed load adds no listener.
    if (! synths.getUnchecked (padIndex)->loadSample (std::move (source), file, padIndex))
        return false;

    listenTo (padIndex);
    return true;
}

void SynthManager::setPadLayers (int padIndex, const juce::Array<ASamplerSound::Ptr>& sounds,
                                 const PadLayers::Range* ranges, PadLayers::Pick pick)
{
    auto& synth = *synths.getUnchecked (padIndex);
    synth.setLayers (sounds, ranges, pick);
    // Sounds the swap retired are released at once rather than waiting for the timer.
    synth.releaseRetiredSounds();

    // Emptied layers add no listener, but the solo state is still recomputed.
    if (! sounds.isEmpty())
        listenTo (padIndex);
    else
        updateSoloState();
}

void SynthManager::listenTo (int padIndex)
{
    // The solo state is recomputed before the listeners are added.
    updateSoloState();

    // A pad is listened to from its first successful load on.
    parameters.addParameterListener (padParameterId (PadParameter::isSolo, padIndex), this);
    parameters.addParameterListener (padParameterId (PadParameter::isMute, padIndex), this);
}

void SynthManager::updateSoloState()
{
    bool anySolo = false;

    // Once one pad is soloed, || stops reading the rest.
    for (auto* synth : synths)
        anySolo = anySolo || synth->soloParam->get();

    for (auto* synth : synths)
        synth->anySoloActive.store (anySolo, std::memory_order_relaxed);
}

void SynthManager::parameterChanged (const juce::String& parameterID, float)
{
    // Matched by substring, so any parameter ID containing the solo or mute ID counts.
    if (parameterID.contains (ParamIds::isSolo))
    {
        updateSoloState();
        settings.padsChanged.store (true, std::memory_order_relaxed);
    }
    else if (parameterID.contains (ParamIds::isMute))
    {
        settings.padsChanged.store (true, std::memory_order_relaxed);
    }
}

void SynthManager::setChokeGroup (int padIndex, int group) noexcept
{
    // An out-of-range pad is ignored, and a value that is not a group is stored as none.
    if (juce::isPositiveAndBelow (padIndex, synths.size()))
        synths.getUnchecked (padIndex)->chokeGroup.store (ChokeGroups::isGroup (group) ? group : ChokeGroups::none,
                                                          std::memory_order_relaxed);
}

int SynthManager::getChokeGroup (int padIndex) const noexcept
{
    return juce::isPositiveAndBelow (padIndex, synths.size())
               ? synths.getUnchecked (padIndex)->chokeGroup.load (std::memory_order_relaxed)
               : ChokeGroups::none;
}

ASamplerSound* SynthManager::findSound (const juce::String& name) const
{
    // Returns the first sound with that name, searching pads in order.
    for (auto* synth : synths)
        for (int i = 0; i < synth->getNumSounds(); ++i)
            if (auto* sound = dynamic_cast<ASamplerSound*> (synth->getSound (i).get()))
                if (sound->name == name)
                    return sound;

    return nullptr;
}

void SynthManager::timerCallback()
{
    // Runs on the timer, releasing what each synth has retired since the last sweep.
    for (auto* synth : synths)
        synth->releaseRetiredSounds();
}
