#include "HostFixture.h"
#include "plugin/BatterixAudioProcessor.h"
#include "support/TestSupport.h"
#include "tools/host/HostedInstrumentState.h"

namespace
{
    // The instrument's own state block with the editor size set, made in this process.
    juce::MemoryBlock stateWithEditorSize (int percent)
    {
        BatterixAudioProcessor processor;
        processor.settings.setEditorSizePercent (percent);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void renderOneBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        const juce::ScopedLock sl (plugin.getCallbackLock());
        plugin.processBlock (buffer, midi);
    }
}

// Each format's editor opens at the size its state carries, on the desktop as a
// host shows it, and closes again.
TEST_P (HostedPlugin, EditorOpensAtTheSizeOfItsStateAndCloses)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X server (the test command runs under xvfb-run)";

    PluginHost::ignoreXErrors();
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    const struct { int percent, width, height; } sizes[] {
        { 100, 1200, 500 }, { 60, 720, 300 }, { 200, 2400, 1000 }, { 140, 1680, 700 }, { 30, 720, 300 },
    };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.percent);
        juce::String error;
        ASSERT_TRUE (HostedInstrumentState::apply (*plugin, stateWithEditorSize (size.percent), error)) << error;
        renderOneBlock (*plugin); // an LV2 instance takes restored state on its next block

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        testing_support::runMessageLoopFor (150);

        EXPECT_EQ (editor->getWidth(), size.width);
        EXPECT_EQ (editor->getHeight(), size.height);
        EXPECT_FALSE (editor->isResizable()) << "only the editor's own size menu changes its size";

        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        testing_support::runMessageLoopFor (30);
    }

    plugin->releaseResources();
}
