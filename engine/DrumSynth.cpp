#include "DrumSynth.h"
#include "BufferedFileSource.h"
#include "PadParameters.h"
#include "EngineSettings.h"
#include "PadNotes.h"

#include <utility>

DrumSynth::DrumSynth (EngineSettings& s, juce::AudioProcessorValueTreeState& params,
                      juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbs, int pad)
    : settings (s), formatManager (formats), thumbnailCache (thumbs), parameters (params), padIndex (pad),
      padNote (s.baseNote + pad)
{
    setMinimumRenderingSubdivisionSize (minimumSubBlockSize, true);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new ASamplerVoice());

    muteParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (padParameterId (PadParameter::isMute, padIndex)));
    soloParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (padParameterId (PadParameter::isSolo, padIndex)));
    outChannelParam = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (padParameterId (PadParameter::outChannel, padIndex)));
    jassert (muteParam != nullptr && soloParam != nullptr && outChannelParam != nullptr);

    // Each pad's own generator, the same in every instance: a render of the same kit
    // and MIDI gives the same file every time.
    layers.setSeed (0x9e3779b97f4a7c15ull * (std::uint64_t) (pad + 1));
}

DrumSynth::~DrumSynth()
{
    // No audio thread runs any more: every set is this thread's.
    delete pendingSet.exchange (nullptr);
    delete returnedSet.exchange (nullptr);
    delete activeSet;
}

void DrumSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);
    takePendingChanges();
    voicesMaySound.store (true, std::memory_order_relaxed);

    if (isChokedByHitOn (midiNoteNumber))
        chokeAllVoices();

    lastMidiChannel = midiChannel;
    lastNote = midiNoteNumber;

    // Every sample of the pad answers the pad's note, so a hit on another pad never
    // steps this pad's choice.
    const auto& set = *activeSet;
    auto* first = set.sounds[0].get();
    if (midiNoteNumber != getNote() || layers.getNumLayers() == 0 || set.count == 0 || first == nullptr
        || ! first->appliesToChannel (lastMidiChannel))
        return;

    const auto chosen = layers.choose (juce::roundToInt (velocity * 127.0f));
    auto* sound = set.sounds[(size_t) chosen].get();
    lastPlayedLayer.store (chosen, std::memory_order_relaxed);
    chokeNote (lastNote);

    // No free voice: the hit is dropped rather than cutting one short.
    startVoice (findFreeVoice (sound, lastMidiChannel, lastNote, false), sound, lastMidiChannel, lastNote, velocity);
}

void DrumSynth::chokeNote (int midiNote)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
    {
        if (voice->getCurrentlyPlayingNote() == midiNote)
        {
            // The note-off carries the newest hit's channel: a voice started on
            // another channel keeps its flag and plays on.
            static_cast<ASamplerVoice*> (voice)->choked = true;
            noteOff (lastMidiChannel, midiNote, 0.0f, true);
        }
    }
}

void DrumSynth::noteWhetherVoicesSound()
{
    for (auto* voice : voices)
        if (voice->isVoiceActive())
            return;

    voicesMaySound.store (false, std::memory_order_relaxed);
}

void DrumSynth::chokeAllVoices()
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
    {
        if (voice->isVoiceActive())
        {
            static_cast<ASamplerVoice*> (voice)->choked = true;
            stopVoice (voice, 0.0f, true);
        }
    }
}

bool DrumSynth::isChokedByHitOn (int midiNote) const noexcept
{
    const auto group = chokeGroup.load (std::memory_order_relaxed);

    // A pad hit by the note itself is retriggered by it, not choked.
    if (! ChokeGroups::isGroup (group) || midiNote == getNote() || chokePeers == nullptr)
        return false;

    for (const auto* hitSynth : *chokePeers)
        if (hitSynth != this && hitSynth->getNote() == midiNote
            && hitSynth->chokeGroup.load (std::memory_order_relaxed) == group && hitSynth->wouldSoundAHit())
            return true;

    return false;
}

void DrumSynth::setNote (int midiNote)
{
    if (! PadNotes::isNote (midiNote))
        return;

    // The audio thread fades the pad's hits at its next block or hit.
    if (padNote.exchange (midiNote, std::memory_order_relaxed) != midiNote)
        chokeAllRequested.store (true, std::memory_order_release);
}

bool DrumSynth::wouldSoundAHit() const noexcept
{
    return holdsPlayableSound.load (std::memory_order_relaxed) && ! isSilenced();
}

void DrumSynth::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    takePendingChanges();
    const bool silenced = isSilenced();

    for (auto* voice : voices)
    {
        static_cast<ASamplerVoice*> (voice)->silenced = silenced;
        voice->renderNextBlock (buffer, startSample, numSamples);
    }
}

bool DrumSynth::isSilenced() const noexcept
{
    return ! soloParam->get() && (muteParam->get() || anySoloActive.load (std::memory_order_relaxed));
}

void DrumSynth::setLayers (const juce::Array<ASamplerSound::Ptr>& newSounds, const PadLayers::Range* ranges,
                           PadLayers::Pick pick)
{
    const auto count = juce::jmin (newSounds.size(), PadLayers::maxLayers);
    auto set = std::make_unique<LayerSet>();
    set->count = count;
    set->pick = pick;
    set->chokeFirst = true;

    for (int i = 0; i < count; ++i)
    {
        set->sounds[(size_t) i] = newSounds.getUnchecked (i);
        set->ranges[(size_t) i] = ranges != nullptr ? ranges[i] : PadLayers::Range {};
        set->playable = set->playable || newSounds.getUnchecked (i)->hasData();
    }

    // The message thread's own view, for the editor and the tools; the audio thread never
    // reads the synthesiser's list of sounds, only the set it was handed.
    sounds.clearQuick();
    for (int i = 0; i < count; ++i)
        sounds.add (newSounds.getUnchecked (i).get());

    publish (std::move (set));
}

void DrumSynth::setLayerRanges (const PadLayers::Range* ranges, PadLayers::Pick pick)
{
    auto set = std::make_unique<LayerSet> (viewedSet());
    set->pick = pick;
    set->chokeFirst = false;

    for (int i = 0; i < set->count; ++i)
        set->ranges[(size_t) i] = ranges != nullptr ? ranges[i] : PadLayers::Range {};

    publish (std::move (set));
}

const DrumSynth::LayerSet& DrumSynth::viewedSet() const
{
    static const LayerSet none;
    return newestSet != nullptr ? *newestSet : none;
}

int DrumSynth::getNumLayers() const
{
    return viewedSet().count;
}

ASamplerSound::Ptr DrumSynth::getLayerSound (int layer) const
{
    const auto& set = viewedSet();
    return juce::isPositiveAndBelow (layer, set.count) ? set.sounds[(size_t) layer] : nullptr;
}

PadLayers::Range DrumSynth::getLayerRange (int layer) const
{
    const auto& set = viewedSet();
    return juce::isPositiveAndBelow (layer, set.count) ? PadLayers::Range::sanitised (set.ranges[(size_t) layer].low,
                                                                                       set.ranges[(size_t) layer].high)
                                                        : PadLayers::Range {};
}

void DrumSynth::resetLayerChoice()
{
    resetChoiceRequested.store (true, std::memory_order_release);
}

void DrumSynth::publish (std::unique_ptr<LayerSet> set)
{
    collectReturnedSet();

    // The message thread keeps what it handed over as its view; the set itself goes to
    // the audio thread, which owns it from the exchange on.
    newestSet = std::make_unique<LayerSet> (*set);
    newestSet->chokeFirst = false;

    // A set the audio thread never took is the message thread's again.
    if (auto* neverTaken = pendingSet.exchange (set.release(), std::memory_order_acq_rel))
        retire (neverTaken);
}

void DrumSynth::collectReturnedSet()
{
    if (auto* returned = returnedSet.exchange (nullptr, std::memory_order_acq_rel))
        retire (returned);
}

void DrumSynth::retire (LayerSet* set)
{
    std::unique_ptr<LayerSet> owned (set);
    const juce::ScopedLock retiredLock (retiredSoundsLock);

    // A voice may still play a sound of the set: the list keeps it until none does.
    for (int i = 0; i < owned->count; ++i)
        if (owned->sounds[(size_t) i] != nullptr)
            retiredSounds.add (owned->sounds[(size_t) i].get());
}

void DrumSynth::takePendingChanges() noexcept
{
    if (chokeAllRequested.load (std::memory_order_relaxed) && chokeAllRequested.exchange (false, std::memory_order_acq_rel))
        chokeAllVoices();

    if (resetChoiceRequested.load (std::memory_order_relaxed) && resetChoiceRequested.exchange (false, std::memory_order_acq_rel))
    {
        layers.reset();
        lastPlayedLayer.store (-1, std::memory_order_relaxed);
    }

    // The set this one replaces goes back through the one slot; while the message thread
    // has not cleared it yet, the new set waits for a later block.
    if (pendingSet.load (std::memory_order_acquire) == nullptr || returnedSet.load (std::memory_order_acquire) != nullptr)
        return;

    auto* next = pendingSet.exchange (nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;

    if (next->chokeFirst)
        chokeNote (getNote());

    layers.setLayers (next->ranges.data(), next->count, next->pick);
    lastPlayedLayer.store (-1, std::memory_order_relaxed);
    holdsPlayableSound.store (next->playable, std::memory_order_relaxed);

    returnedSet.store (std::exchange (activeSet, next), std::memory_order_release);
}

void DrumSynth::removeSound (int)
{
    setLayers ({}, nullptr, PadLayers::Pick::cycle);
    releaseRetiredSounds();
}

ASamplerSound::Ptr DrumSynth::makeSound (std::unique_ptr<juce::InputSource> source, const juce::File& file)
{
    if (ASamplerSound::createReader (formatManager, *source, file) == nullptr)
        return nullptr;

    // The sound carries the pad's default note for JUCE's bookkeeping; which note plays
    // the pad is the synthesiser's to decide (getNote), so a sound outlives note changes.
    juce::BigInteger notes;
    const auto note = settings.baseNote + padIndex;

    if (note >= 0)
        notes.setBit (note);

    return new ASamplerSound (parameters, padIndex, std::move (source), file, notes, note, formatManager, thumbnailCache);
}

bool DrumSynth::loadSample (const juce::File& file, int pad)
{
    return loadSample (std::make_unique<BufferedFileSource> (file), file, pad);
}

bool DrumSynth::loadSample (std::unique_ptr<juce::InputSource> source, const juce::File& file, int)
{
    // Decoded before the old sound goes, so the pad is never empty while a long file loads.
    const auto sound = makeSound (std::move (source), file);

    if (sound == nullptr)
        return false;

    const PadLayers::Range fullRange;
    setLayers ({ sound }, &fullRange, PadLayers::Pick::cycle);
    scanFolder (file);
    releaseRetiredSounds();
    return true;
}

void DrumSynth::scanFolder (const juce::File& loadedFile)
{
    const auto folder = loadedFile.getParentDirectory();

    if (folder != currentFolder)
    {
        folderFiles.clearQuick();

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, folderWildcard, juce::File::findFiles))
        {
            if (entry.getFile() == loadedFile)
                folderIndex = folderFiles.size();

            folderFiles.add (entry.getFile());
        }

        currentFolder = folder;
    }
    else
    {
        const auto index = folderFiles.indexOf (loadedFile);

        if (index >= 0)
            folderIndex = index;
    }
}

juce::File DrumSynth::stepFolderFile (bool forward)
{
    const auto numFiles = folderFiles.size();

    if (numFiles == 0)
        return {};

    // The index can be stale (the loaded file was not listed): never read outside the list.
    if (forward)
        folderIndex = (folderIndex + 1 >= numFiles || folderIndex < 0) ? 0 : folderIndex + 1;
    else
        folderIndex = (folderIndex <= 0 || folderIndex > numFiles) ? numFiles - 1 : folderIndex - 1;

    return folderFiles.getReference (folderIndex);
}

void DrumSynth::releaseRetiredSounds()
{
    collectReturnedSet();
    const juce::ScopedLock retiredLock (retiredSoundsLock);

    // Only this list holds a sound whose count is 1: no voice can take it up again.
    for (int i = retiredSounds.size(); --i >= 0;)
        if (retiredSounds.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
            retiredSounds.remove (i);
}
