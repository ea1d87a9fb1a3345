#include "BatterixAudioProcessor.h"

// The shell's one include from the GUI layers: JUCE asks the processor to make
// its editor, so the editor's class must be named once in the shell. Here, beside
// the entry point, rather than in the processor, which stays free of the GUI.
#include "../editor/BatterixAudioProcessorEditor.h"

juce::AudioProcessorEditor* BatterixAudioProcessor::createEditor()
{
    return new BatterixAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BatterixAudioProcessor();
}
