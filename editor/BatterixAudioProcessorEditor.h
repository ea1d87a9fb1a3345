#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class BatterixAudioProcessor;

class BatterixAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit BatterixAudioProcessorEditor (BatterixAudioProcessor& processor);
    ~BatterixAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    BatterixAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatterixAudioProcessorEditor)
};
