/*
 * Opens the processor's own editor without a window and checks that its snapshot has the default
 * size of 1200 by 500.
 */
#include <gtest/gtest.h>

#include "plugin/BatterixAudioProcessor.h"

TEST (EditorSnapshot, RendersToAnImageWithoutADisplay)
{
    BatterixAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 500);
}
