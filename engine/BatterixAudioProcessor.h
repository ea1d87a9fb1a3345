#pragma once

#include "../state/Settings.h"
#include "PadParameters.h"
#include "SynthManager.h"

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

    Settings settings;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { maxThumbnailsInCache };
    juce::MidiKeyboardState keyboardState;
    const juce::StringArray outputChoices;
    juce::ValueTree padsTree;
    juce::AudioProcessorValueTreeState parameters;
    SynthManager synthManager;
    bool saveKitPending = false;
    juce::File kitFileToSave;

private:
    static BusesProperties makeBusesProperties();

    // A pad routed to a bus the host has switched off still renders here, so its
    // voices and MIDI stay in step; the result is dropped.
    juce::AudioBuffer<float> inactiveBusScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatterixAudioProcessor)
};
