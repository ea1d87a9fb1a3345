#pragma once

// Layer plugin/: the shell a host talks to. Includes engine/ and state/ (the editor only where it is created).

#include "../state/PadSamples.h"
#include "../state/Settings.h"
#include "../state/UserDialogs.h"
#include "../engine/PadParameters.h"
#include "../engine/SynthManager.h"
#include "../engine/PadsRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <optional>

// The plug-in: 16 stereo output buses, 240 pad parameters, one synthesiser per pad.
// processBlock runs on the audio thread; everything else on the message thread
// unless the host decides otherwise.
class BatterixAudioProcessor final : public juce::AudioProcessor
{
public:
    static constexpr int numOutputBuses = numPads;
    static constexpr int maxThumbnailsInCache = 16;

    BatterixAudioProcessor();
    ~BatterixAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::StringArray makeOutputChoices();
    static juce::String outputBusName (int busIndex);

    // Message thread, or the host's thread while it restores state. Loads the file onto
    // the pad and names the pad after displayName unless the user named it; false, a
    // warning box and no change when the file cannot be read.
    bool loadPadSample (int padIndex, const juce::String& filePath, const juce::String& displayName);

    // The thread that calls processBlock, after it: a bit per output bus that the last block
    // may have written sound to. The other buses hold only zeros.
    juce::uint32 getBusesWithSound() const noexcept { return busesWithSound; }

    // The thread that calls processBlock, before it: a bit per output bus that holds only
    // zeros in the buffer the next processBlock gets, which then leaves it as it is instead
    // of clearing it. For a caller that keeps one buffer and knows what it holds (the
    // renderer); each call covers the next block only.
    void setBusesAlreadySilent (juce::uint32 buses) noexcept { busesAlreadySilent = buses; }

    // Any thread. Blocks that waited for a pad's lock held by another thread, and the
    // longest wait, since the last reset (for the benchmarks).
    int getLockWaits() const noexcept { return padsRenderer.getLockWaits(); }
    double getLongestLockWaitMicros() const noexcept { return padsRenderer.getLongestLockWaitMicros(); }
    void resetLockWaits() noexcept { padsRenderer.resetLockWaits(); }

    // Any thread. The warning loadPadSample shows for a file it cannot read.
    void showUnsupportedSampleWarning() const;

    // Same threads. Empties the pad, returns its 15 parameters to their defaults and
    // takes it out of its choke group, notifying the host. The pad keeps its note: its
    // place on the controller stays.
    void clearPad (int padIndex);

    // Same threads. Puts the pad in a choke group, 1 to 16 (anything else: none), in the
    // pad tree and the engine. A change tells the host that the state needs saving.
    void setPadChokeGroup (int padIndex, int group);

    // Any thread. The pad's choke group, 0 for none.
    int getPadChokeGroup (int padIndex) const noexcept;

    // Same threads. Puts the pad on a MIDI note, 0 to 127 (anything else: nothing changes),
    // in the pad tree and the engine. A change tells the host that the state needs saving.
    void setPadNote (int padIndex, int note);

    // Any thread. The note the pad plays on.
    int getPadNote (int padIndex) const noexcept;

    // Message thread. MIDI learn of a pad's note: the next note-on that comes in with a
    // block (from the host, or the standalone's MIDI inputs; not the editor's own pads)
    // becomes the pad's note. One pad waits at a time; a new start replaces it.
    void startNoteLearn (int padIndex);
    void cancelNoteLearn();
    // The pad that waits for its note, or -1.
    int getNoteLearnPad() const noexcept { return noteLearnPad.load(); }
    // Message thread, polled while a pad waits: puts a note that has come in on the
    // waiting pad (as setPadNote) and ends the learn. The pad, or -1 when none came in.
    int applyLearnedNote();

    // Same threads. Applies an instrument tree (Batterix: PARAMETERS, padsData) by
    // position, choke groups included; one warning box per pad whose sample file is
    // missing or cannot be read. Every pad keeps what the tree holds for it (name,
    // sample paths, parameters, choke group), also when its sample could not be loaded.
    void restoreFromTree (const juce::ValueTree& instrumentTree);

    // Message thread. True when the pad names a sample (a path, or a kit's relative path)
    // that it could not load: the file was away or unreadable when the state or kit was
    // restored. The pad keeps the paths and saves them unchanged.
    bool isPadSampleMissing (int padIndex) const;

    // The pad's samples as its tree holds them (the pad's own first), and for each whether
    // it is missing. Message thread.
    std::vector<PadSamplesTree::Sample> getPadSamples (int padIndex) const;
    bool isPadSampleMissing (int padIndex, int sampleIndex) const;
    PadLayers::Pick getPadLayerPick (int padIndex) const;

    // Message thread. The layer edits of the pad edit panel and the pad menu; each tells
    // the host that the state changed. False (and nothing changed) when a file cannot be
    // read, an index names no sample, or the pad would hold more than
    // PadLayers::maxLayers samples (the warning box for an unreadable file, as
    // loadPadSample).
    // A new sample takes the upper half of the pad's widest range (the first sample of
    // an empty pad all of it).
    bool addPadSample (int padIndex, const juce::File& file);
    // Several files split the whole range 1..127 evenly among themselves, in the order
    // given (lowest first); the pad's samples keep theirs. An empty pad takes them alone.
    bool addPadSamples (int padIndex, const juce::Array<juce::File>& files);
    bool replacePadSample (int padIndex, int sampleIndex, const juce::File& file);
    bool removePadSample (int padIndex, int sampleIndex);
    bool setPadSampleRange (int padIndex, int sampleIndex, PadLayers::Range range);
    void setPadLayerPick (int padIndex, PadLayers::Pick pick);

    // Message thread. Writes the instrument as a kit file, each sample by full path and
    // by its path from the kit's folder; false and a warning box
    // when it could not be written, the old file then being left as it was.
    bool saveDrumKit (const juce::File& file);

    // Message thread. Writes the kit file and copies every pad's sample into the folder
    // "<kit name> Samples" beside it, the kit naming the copies (KitCollect). False and a
    // warning box on failure, nothing then being left behind. The instrument keeps
    // playing the samples it has.
    bool saveDrumKitWithSamples (const juce::File& file);

    // Message thread. Applies a kit file: pad 0 becomes active and one change message
    // follows. Each sample is taken from its saved path, else from its path relative to
    // the kit, else by its name in the kit's folder or below (KitSamplePaths). False,
    // and nothing changes, when the file is not a kit.
    bool loadDrumKit (const juce::File& file);
    // The same for a kit file's bytes; kitFolder stands for the folder the file would be in.
    bool loadDrumKit (const void* kitFileBytes, size_t numBytes, const juce::File& kitFolder);

    // Message thread. A kit file, or a kit from elsewhere (KitImport: a Hydrogen drum
    // kit, an SFZ file, a folder of audio files) applied as loadDrumKit applies a kit
    // file. False and a one-line error, nothing changing, when the source is neither;
    // else what the import could not keep in importReport (empty for a kit file).
    bool openDrumKit (const juce::File& source, juce::String& error, juce::String& importReport);

    // Message thread. Applies an instrument tree as loadDrumKit applies a kit file's.
    void loadDrumKitTree (const juce::ValueTree& instrumentTree);

    // Message thread. Empties all 16 pads, each back on its default note, makes pad 0
    // active, one change message.
    void newDrumKit();

private:
    // Hosts build and destroy plug-ins on threads of their own while JUCE's message
    // thread runs the parameter tree's flush timer, which reads the parameter adapters
    // and the tree: a callback in flight met a half-destroyed processor (UBSan: invalid
    // vptr in ParameterAdapter::flushToTree, LV2, many instances opened and closed).
    // The message thread is held from the first member's construction to the end of
    // the constructor, and from the start of the destructor until the last member is
    // gone: the lock JUCE's VST2 wrapper takes for the same reason, which its LV2 and
    // VST3 wrappers do not. Declared first so it outlives every other member.
    class LifetimeLock
    {
    public:
        LifetimeLock() { hold(); }
        void hold();
        void release() { lock.reset(); }

    private:
        std::optional<juce::MessageManagerLock> lock;
    };

    LifetimeLock lifetimeLock;

public:
    Settings settings;
    // The warnings that had no display to be shown on, for the next editor that opens.
    const std::shared_ptr<HeldWarnings> heldWarnings = std::make_shared<HeldWarnings>();
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { maxThumbnailsInCache };
    juce::MidiKeyboardState keyboardState;
    const juce::StringArray outputChoices;
    juce::ValueTree padsTree;
    juce::AudioProcessorValueTreeState parameters;
    SynthManager synthManager;
    std::atomic<bool> saveKitPending { false };
    juce::File kitFileToSave;

private:
    static BusesProperties makeBusesProperties();

    void showWarning (const juce::String& title, const juce::String& message) const;

    // Removes the pad's sound, path and name; its parameters keep their values.
    void emptyPad (int padIndex);

    // The restores of kit files and of the new kit; a host cannot reach them.
    // nullptr clears every pad.
    void restoreInternally (const juce::ValueTree* instrumentTree);
    bool restoreKit (const juce::ValueTree& saved, const juce::File& kitFolder);

    // restoreFromTree and clearPad without telling the host about choke groups and notes
    // (a host restoring its own state needs no news of it); true when one changed.
    bool restorePads (const juce::ValueTree& instrumentTree, bool isKit);

    // The pad's samples and pick into its tree and its synthesiser: sounds[i] plays
    // samples[i], null where it is missing. The engine is given new sounds only when
    // soundsChanged; otherwise just the ranges and the pick.
    void applyPadSamples (int padIndex, const std::vector<PadSamplesTree::Sample>& samples,
                          const juce::Array<ASamplerSound::Ptr>& sounds, PadLayers::Pick pick, bool soundsChanged);
    ASamplerSound::Ptr decodeSample (int padIndex, const juce::String& path);

    // Names a pad that holds no sample after the file about to become its first one.
    void nameEmptyPad (int padIndex, const juce::File& file);

    // Message thread, or a host's restoring thread: per pad, the sound of each of its
    // samples (null where missing), in the tree's order.
    std::array<juce::Array<ASamplerSound::Ptr>, numPads> padSounds;
    bool resetPad (int padIndex);

    // Set the tree and the engine; true when the group or note changed.
    bool applyChokeGroup (int padIndex, int group);
    bool applyPadNote (int padIndex, int note);
    void tellHostStateChanged();

    // A host thread asking for the state while a kit is being saved gets its state,
    // not the kit: only the thread that asked for the kit writes it.
    std::atomic<juce::Thread::ThreadID> kitSaveThread { nullptr };
    bool kitWriteSucceeded = false;

    // A pad routed to a bus the host has switched off still renders here, so its
    // voices and MIDI stay in step; the result is dropped.
    juce::AudioBuffer<float> inactiveBusScratch;

    // MIDI learn: the pad that waits (-1: none) and the note the audio thread took for it
    // from an incoming block (-1: none yet).
    std::atomic<int> noteLearnPad { -1 }, learnedNote { -1 };

    PadsRenderer padsRenderer;
    juce::AudioBuffer<float> busViews[numOutputBuses], inactiveBusView; // the block's buses, without allocating
    juce::uint32 busesWithSound = 0, busesAlreadySilent = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatterixAudioProcessor)
};
