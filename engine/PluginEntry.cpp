/*
 * Hands JUCE's plugin wrapper a new processor, which the caller then owns.
 */
#include "BatterixAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BatterixAudioProcessor();
}
