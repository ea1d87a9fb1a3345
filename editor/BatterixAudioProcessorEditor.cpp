#include "BatterixAudioProcessorEditor.h"
#include "../engine/BatterixAudioProcessor.h"

BatterixAudioProcessorEditor::BatterixAudioProcessorEditor (BatterixAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    const auto bounds = audioProcessor.settings.editorBounds;
    setSize (bounds.width, bounds.height);
}

BatterixAudioProcessorEditor::~BatterixAudioProcessorEditor() = default;

void BatterixAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
