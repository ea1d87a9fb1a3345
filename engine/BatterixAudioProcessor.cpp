/*
 * Builds one stereo output bus per pad and the matching output choices; each block it clears every
 * bus and lets each pad synthesiser whose output parameter names that bus add its voices into it.
 * Members are initialised in declaration order, so outputChoices exists before the parameter
 * layout reads it, and parameters exist before synthManager takes them. prepareToPlay sizes the
 * scratch buffer that pads on host-disabled buses render into; before it runs, those pads render
 * nothing.
 */
#include "BatterixAudioProcessor.h"
#include "../editor/BatterixAudioProcessorEditor.h"
#include "../state/PadsTree.h"

BatterixAudioProcessor::BatterixAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      outputChoices (makeOutputChoices()),
      padsTree (createPadsTree()),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout (outputChoices)),
      synthManager (settings, parameters, formatManager, thumbnailCache)
{
    // Readers for sample files are looked up here, so this must precede any load.
    formatManager.registerBasicFormats();
}

BatterixAudioProcessor::~BatterixAudioProcessor() = default;

juce::String BatterixAudioProcessor::outputBusName (int busIndex)
{
    // Zero-padded to two digits: bus 0 gives Output 01, bus 15 gives Output 16; the parameter
    // choices below stay unpadded (Output 1).
    return "Output " + juce::String (busIndex + 1).paddedLeft ('0', 2);
}

juce::StringArray BatterixAudioProcessor::makeOutputChoices()
{
    juce::StringArray choices;
    for (int i = 0; i < numOutputBuses; ++i)
        choices.add ("Output " + juce::String (i + 1));
    return choices;
}

juce::AudioProcessor::BusesProperties BatterixAudioProcessor::makeBusesProperties()
{
    BusesProperties buses;
    for (int i = 0; i < numOutputBuses; ++i)
        buses = buses.withOutput (outputBusName (i), juce::AudioChannelSet::stereo(), true);
    return buses;
}

const juce::String BatterixAudioProcessor::getName() const { return "Batterix lite"; }

void BatterixAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    keyboardState.reset();

    for (auto* synth : synthManager.synths)
        synth->setCurrentPlaybackSampleRate (sampleRate);

    // Two channels to match the stereo buses, and at least one sample even when the host announces
    // zero.
    inactiveBusScratch.setSize (2, juce::jmax (1, maximumExpectedSamplesPerBlock));
}

void BatterixAudioProcessor::releaseResources() {}

void BatterixAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = getBusBuffer (buffer, false, 0).getNumSamples();

    // Merges the on-screen keyboard's notes into midiMessages, so every synthesiser below hears
    // them.
    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);

    const auto numBuses = getBusCount (false);

    for (int bus = 0; bus < numBuses; ++bus)
    {
        auto busBuffer = getBusBuffer (buffer, false, bus);
        // The synthesisers add into the bus, so it starts from silence.
        busBuffer.clear();

        const bool busIsSilent = busBuffer.getNumChannels() == 0;

        for (auto* synth : synthManager.synths)
        {
            if (synth->outChannelParam->getIndex() != bus)
                continue;

            if (! busIsSilent)
            {
                synth->renderNextBlock (busBuffer, midiMessages, 0, numSamples);
            }
            else if (numSamples <= inactiveBusScratch.getNumSamples())
            {
                // Refers to the scratch memory without allocating on the audio thread.
                juce::AudioBuffer<float> scratch (inactiveBusScratch.getArrayOfWritePointers(), 2, numSamples);
                scratch.clear();
                synth->renderNextBlock (scratch, midiMessages, 0, numSamples);
            }
        }
    }
}

double BatterixAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool BatterixAudioProcessor::acceptsMidi() const { return true; }
bool BatterixAudioProcessor::producesMidi() const { return true; }
bool BatterixAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BatterixAudioProcessor::createEditor()
{
    return new BatterixAudioProcessorEditor (*this);
}

bool BatterixAudioProcessor::hasEditor() const { return true; }
int BatterixAudioProcessor::getNumPrograms() { return 1; }
int BatterixAudioProcessor::getCurrentProgram() { return 0; }
void BatterixAudioProcessor::setCurrentProgram (int) {}
const juce::String BatterixAudioProcessor::getProgramName (int) { return {}; }
void BatterixAudioProcessor::changeProgramName (int, const juce::String&) {}

void BatterixAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void BatterixAudioProcessor::setStateInformation (const void*, int) {}

bool BatterixAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
