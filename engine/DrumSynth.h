#pragma once

#include "ASamplerSound.h"
#include "ASamplerVoice.h"
#include "ChokeGroups.h"
#include "PadLayers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

struct EngineSettings;

// One pad's synthesiser: three voices, the pad's samples (up to PadLayers::maxLayers,
// each a sound, one of which a hit plays by its velocity: PadLayers), its own note on
// any channel (PadNotes; other pads may share it). A hit chokes the pad's sounding hit
// and takes a free voice; none is ever stolen. Every pad synthesiser reads every note,
// so a pad in a choke group also hears the hits of the other pads in its group and
// fades out for them, at the hit's own sample. Audio thread: renderNextBlock and everything under it, always
// under the synthesiser's lock. Message thread: loading, removing, the folder list.
class DrumSynth final : public juce::Synthesiser
{
public:
    static constexpr int numVoices = 3;

    // Shortest stretch rendered between two MIDI events, strictly (also before the first
    // one): every note is handled at its own sample, however close it follows another
    // one; JUCE's default would move a note up to 31 samples early to render longer
    // stretches, and a choke would land early with it. The pads' renderer splits blocks
    // where the synthesiser itself would.
    static constexpr int minimumSubBlockSize = 1;
    static inline const juce::String folderWildcard { "*.wav;*.aiff;*.mp3;*.ogg;*.flac" };

    DrumSynth (EngineSettings& settings, juce::AudioProcessorValueTreeState& parameters,
               juce::AudioFormatManager& formatManager, juce::AudioThumbnailCache& thumbnailCache, int padIndex);
    ~DrumSynth() override;

    // Audio thread (from the MIDI of renderNextBlock).
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    // Any thread. The note the pad plays on (0 to 127; anything else is ignored). A new
    // note fades out the pad's sounding hits, so a later hit on the new note chokes
    // whatever the pad plays.
    void setNote (int midiNote);
    int getNote() const noexcept { return padNote.load (std::memory_order_relaxed); }

    // Message thread. Decodes the file and puts it in place of the pad's sound; false
    // (and nothing changed) when no reader accepts the file.
    bool loadSample (const juce::File& file, int padIndex);
    // The same for a source holding a file's bytes; the file's name picks the format.
    bool loadSample (std::unique_ptr<juce::InputSource> source, const juce::File& file, int padIndex);

    // Message thread. Fades out the pad's hits and removes its sounds (if any).
    void removeSound (int padIndex);

    // Message thread. Decodes a sample for this pad; null when no reader accepts it.
    ASamplerSound::Ptr makeSound (std::unique_ptr<juce::InputSource> source, const juce::File& file);

    // Message thread. The pad's samples (in the pad's order, each with its velocity
    // range) and how it picks among them, in place of what it had, handed to the audio
    // thread whole: a hit plays the old set or the new one. When the audio thread takes
    // the set (at its next block or hit) the pad's hits fade out and the pick starts
    // again. No sounds: the pad is silent. The audio thread never waits for this, nor
    // frees anything: the set it replaces comes back here, its sounds kept until no
    // voice plays them.
    void setLayers (const juce::Array<ASamplerSound::Ptr>& layerSounds, const PadLayers::Range* ranges,
                    PadLayers::Pick pick);

    // Message thread. New ranges (one per sample the pad holds) and pick for the samples
    // it holds, without decoding anything, handed over as setLayers does; the pick starts
    // again, no hit fades.
    void setLayerRanges (const PadLayers::Range* ranges, PadLayers::Pick pick);

    // Message thread. The samples the pad holds, in its order: the last set handed over.
    int getNumLayers() const;
    ASamplerSound::Ptr getLayerSound (int layer) const;
    PadLayers::Range getLayerRange (int layer) const;

    // Any thread. Every cycle and the random generator start again, as after a restore or
    // a new kit, from the audio thread's next block or hit.
    void resetLayerChoice();

    // Audio thread, holding the lock (the renderer at each block, and every hit): takes
    // what the message thread handed over since (a new set, a choke, a new start of the
    // pick). Never waits, allocates or frees.
    void takePendingChanges() noexcept;

    // Any thread. The sample the last hit played (-1 before the first), for the editor.
    int getLastPlayedLayer() const noexcept { return lastPlayedLayer.load (std::memory_order_relaxed); }

    // Audio thread, holding the lock: one MIDI event, as renderNextBlock hands it on at its
    // place in the block. For the pads' renderer, which splits the block itself.
    void handleMidi (const juce::MidiMessage& message) { handleMidiEvent (message); }

    // The lock renderNextBlock holds. The pads' renderer holds every pad's lock through a
    // block, taken in pad order: code that holds two pads' locks at once takes them in
    // pad order too.
    juce::CriticalSection& getRenderLock() noexcept { return lock; }

    // Audio thread (takes the lock). Fades out every voice playing the note.
    void chokeNote (int midiNote);

    // Audio thread (takes the lock). Fades out every sounding voice, whatever its note or
    // channel, with the same short release as a retrigger.
    void chokeAllVoices();

    // Message thread, once: the pad synthesisers whose choke groups this one follows,
    // indexed by pad. They must outlive this one.
    void setChokeGroupPeers (const juce::OwnedArray<DrumSynth>& allPads) noexcept { chokePeers = &allPads; }

    // Any thread. True when a hit now would sound: a sample is loaded and the pad is not
    // silenced. Only such a hit chokes the pad's group.
    bool wouldSoundAHit() const noexcept;

    // Any thread. True when the pad's voices add nothing: not soloed, and muted or
    // another pad soloed.
    bool isSilenced() const noexcept;

    // Any thread. False when no voice can be sounding: only a hit starts a voice, and every
    // hit sets this, whichever thread it comes from. A pad without it has nothing to render
    // in a block without MIDI.
    bool mayHaveSoundingVoices() const noexcept { return voicesMaySound.load (std::memory_order_relaxed); }

    // Audio thread, holding the lock, after rendering: clears mayHaveSoundingVoices when no
    // voice sounds any more.
    void noteWhetherVoicesSound();

    // Message thread. The next (or previous) file of the loaded sample's folder,
    // wrapping at both ends; no file when the folder list is empty.
    juce::File stepFolderFile (bool forward);

    // Message thread. Takes back the set the audio thread replaced, and frees replaced
    // sounds that no voice plays any more.
    void releaseRetiredSounds();

    EngineSettings& settings;
    juce::AudioFormatManager& formatManager;
    juce::AudioThumbnailCache& thumbnailCache;
    juce::AudioProcessorValueTreeState& parameters;

    juce::AudioParameterBool* muteParam = nullptr;
    juce::AudioParameterBool* soloParam = nullptr;
    juce::AudioParameterChoice* outChannelParam = nullptr;
    const int padIndex;
    int lastMidiChannel = 1, lastNote = -1;
    std::atomic<bool> anySoloActive { false };
    std::atomic<int> chokeGroup { ChokeGroups::none };

    juce::Array<juce::File> folderFiles;
    int folderIndex = 0;
    juce::File currentFolder;

protected:
    // Audio thread, under the lock.
    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    void scanFolder (const juce::File& loadedFile);

    // Audio thread, under the lock: the note is a hit on other pads, one of which chokes
    // this pad. Pads hit by the same note sound together, each as if hit alone.
    bool isChokedByHitOn (int midiNote) const noexcept;

    const juce::OwnedArray<DrumSynth>* chokePeers = nullptr;

    // One pad's samples as a hit plays them: made on the message thread, handed to the
    // audio thread with one exchange (pendingSet), the one it replaces handed back the
    // same way (returnedSet; while that slot is full a new set waits).
    struct LayerSet
    {
        std::array<ASamplerSound::Ptr, PadLayers::maxLayers> sounds;
        std::array<PadLayers::Range, PadLayers::maxLayers> ranges {};
        int count = 0;
        PadLayers::Pick pick = PadLayers::Pick::cycle;
        bool chokeFirst = false, playable = false;
    };

    void publish (std::unique_ptr<LayerSet> set);
    void collectReturnedSet();
    void retire (LayerSet* set);
    const LayerSet& viewedSet() const;

    // Audio thread, under the lock: the set it plays and the rule that picks a sample.
    PadLayers layers;
    LayerSet* activeSet = new LayerSet();
    std::atomic<LayerSet*> pendingSet { nullptr }, returnedSet { nullptr };
    std::atomic<bool> chokeAllRequested { false }, resetChoiceRequested { false };

    // Message thread: a copy of the last set handed over, what the pad holds.
    std::unique_ptr<LayerSet> newestSet;

    std::atomic<int> lastPlayedLayer { -1 };
    std::atomic<bool> holdsPlayableSound { false };
    std::atomic<int> padNote;
    std::atomic<bool> voicesMaySound { false };

    // Sounds taken out of the list stay referenced here until no voice plays them,
    // so the last reference (and the destructor, which frees the sample) never
    // goes away on the audio thread.
    juce::ReferenceCountedArray<juce::SynthesiserSound> retiredSounds;
    juce::CriticalSection retiredSoundsLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumSynth)
};
