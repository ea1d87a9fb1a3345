#pragma once

// Layer plugin/: the shell a host talks to. Includes engine/ and state/ (the editor only where it is created).

#include "../state/Settings.h"
#include "../state/UserDialogs.h"
#include "../engine/PadParameters.h"
#include "../engine/SynthManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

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

    // Any thread. The warning loadPadSample shows for a file it cannot read.
    void showUnsupportedSampleWarning() const;

    // Same threads. Empties the pad and returns its 15 parameters to their defaults,
    // notifying the host.
    void clearPad (int padIndex);

    // Same threads. Applies an instrument tree (Batterix: PARAMETERS, padsData) by
    // position; one warning box per pad whose sample file is missing.
    void restoreFromTree (const juce::ValueTree& instrumentTree);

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

    // Message thread. Empties all 16 pads, makes pad 0 active, one change message.
    void newDrumKit();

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

    // The restores of kit files and of the new kit; a host cannot reach them.
    // nullptr clears every pad.
    void restoreInternally (const juce::ValueTree* instrumentTree);
    bool restoreKit (const juce::ValueTree& saved, const juce::File& kitFolder);

    // A host thread asking for the state while a kit is being saved gets its state,
    // not the kit: only the thread that asked for the kit writes it.
    std::atomic<juce::Thread::ThreadID> kitSaveThread { nullptr };
    bool kitWriteSucceeded = false;

    // A pad routed to a bus the host has switched off still renders here, so its
    // voices and MIDI stay in step; the result is dropped.
    juce::AudioBuffer<float> inactiveBusScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatterixAudioProcessor)
};
