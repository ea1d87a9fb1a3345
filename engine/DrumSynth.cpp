#include "DrumSynth.h"
#include "BufferedFileSource.h"
#include "PadParameters.h"
#include "EngineSettings.h"

DrumSynth::DrumSynth (EngineSettings& s, juce::AudioProcessorValueTreeState& params,
                      juce::AudioFormatManager& formats, juce::AudioThumbnailCache& thumbs, int pad)
    : settings (s), formatManager (formats), thumbnailCache (thumbs), parameters (params), padIndex (pad)
{
    setMinimumRenderingSubdivisionSize (minimumSubBlockSize, true);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new ASamplerVoice());

    muteParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (padParameterId (PadParameter::isMute, padIndex)));
    soloParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (padParameterId (PadParameter::isSolo, padIndex)));
    outChannelParam = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (padParameterId (PadParameter::outChannel, padIndex)));
    jassert (muteParam != nullptr && soloParam != nullptr && outChannelParam != nullptr);
}

DrumSynth::~DrumSynth() = default;

void DrumSynth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);
    voicesMaySound.store (true, std::memory_order_relaxed);

    if (isChokedByHitOn (midiNoteNumber))
        chokeAllVoices();

    lastMidiChannel = midiChannel;
    lastNote = midiNoteNumber;

    for (auto* sound : sounds)
    {
        if (sound->appliesToNote (lastNote) && sound->appliesToChannel (lastMidiChannel))
        {
            chokeNote (lastNote);

            // No free voice: the hit is dropped rather than cutting one short.
            startVoice (findFreeVoice (sound, lastMidiChannel, lastNote, false),
                        sound, lastMidiChannel, lastNote, velocity);
        }
    }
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
    const auto hitPad = midiNote - settings.baseNote;

    if (! ChokeGroups::isGroup (group) || hitPad == padIndex || chokePeers == nullptr
        || ! juce::isPositiveAndBelow (hitPad, chokePeers->size()))
        return false;

    const auto& hitSynth = *chokePeers->getUnchecked (hitPad);
    return hitSynth.chokeGroup.load (std::memory_order_relaxed) == group && hitSynth.wouldSoundAHit();
}

bool DrumSynth::wouldSoundAHit() const noexcept
{
    return holdsPlayableSound.load (std::memory_order_relaxed) && ! isSilenced();
}

void DrumSynth::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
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

int DrumSynth::indexOfPadSound (int pad) const
{
    const auto soundName = ASamplerSound::nameForPad (pad);

    for (int i = 0; i < sounds.size(); ++i)
        if (auto* sound = dynamic_cast<ASamplerSound*> (sounds.getObjectPointerUnchecked (i)))
            if (sound->name == soundName)
                return i;

    return -1;
}

void DrumSynth::replacePadSound (int pad, juce::SynthesiserSound* newSound)
{
    const juce::ScopedLock retiredLock (retiredSoundsLock);
    retiredSounds.ensureStorageAllocated (retiredSounds.size() + 1);

    {
        // One hold of the lock for all steps: the audio thread sees the old sound or
        // the new one, and no hit can start on the old sound after the choke.
        const juce::ScopedLock sl (lock);
        chokeNote (settings.baseNote + pad);

        const auto index = indexOfPadSound (pad);

        if (index >= 0)
        {
            retiredSounds.add (sounds.getUnchecked (index));
            juce::Synthesiser::removeSound (index);
        }

        if (newSound != nullptr)
            addSound (newSound);

        const auto* padSound = dynamic_cast<ASamplerSound*> (newSound);
        holdsPlayableSound.store (padSound != nullptr && padSound->hasData(), std::memory_order_relaxed);
    }
}

void DrumSynth::removeSound (int pad)
{
    replacePadSound (pad, nullptr);
    releaseRetiredSounds();
}

bool DrumSynth::loadSample (const juce::File& file, int pad)
{
    return loadSample (std::make_unique<BufferedFileSource> (file), file, pad);
}

bool DrumSynth::loadSample (std::unique_ptr<juce::InputSource> source, const juce::File& file, int pad)
{
    std::unique_ptr<juce::AudioFormatReader> reader (ASamplerSound::createReader (formatManager, *source, file));

    if (reader == nullptr)
        return false;

    juce::BigInteger notes;
    const auto note = settings.baseNote + pad;

    if (note >= 0)
        notes.setBit (note);

    // Decoded before the old sound goes, so the pad is never empty while a long file loads.
    ASamplerSound::Ptr sound (new ASamplerSound (parameters, pad, std::move (source), file, notes, note,
                                                 formatManager, thumbnailCache));
    replacePadSound (pad, sound.get());

    scanFolder (file);
    reader.reset();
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
    const juce::ScopedLock retiredLock (retiredSoundsLock);

    // Only this list holds a sound whose count is 1: no voice can take it up again.
    for (int i = retiredSounds.size(); --i >= 0;)
        if (retiredSounds.getObjectPointerUnchecked (i)->getReferenceCount() == 1)
            retiredSounds.remove (i);
}
