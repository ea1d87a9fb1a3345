/*
 * Checks that the process-wide default LookAndFeel follows open editors. Opening an editor makes
 * its look the default, and closing one passes the default to the newest editor still open or
 * restores the one from before. A default that someone else set in the meantime is left alone. A
 * stress test opens and closes the editor fifty times while a second thread runs processBlock and
 * changes parameters, then checks that the default and the processor's active editor are back
 * where they started.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/BatterixAudioProcessorEditor.h"
#include "plugin/BatterixAudioProcessor.h"
#include "support/TestSupport.h"
#include "tools/host/PluginHost.h"

#include <thread>

using testing_support::runMessageLoopFor;

namespace
{
    // Whether a display exists is judged only from the DISPLAY environment variable.
    bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

    juce::LookAndFeel* currentDefaultLook() { return &juce::LookAndFeel::getDefaultLookAndFeel(); }

    // Yields null when createEditorIfNeeded gives nothing or an editor of another type.
    BatterixAudioProcessorEditor* openEditor (BatterixAudioProcessor& processor)
    {
        return dynamic_cast<BatterixAudioProcessorEditor*> (processor.createEditorIfNeeded());
    }

    // As a host does, the processor is told before the editor is deleted, so it stops referring to
    // an editor that is about to go; the final checks on getActiveEditor depend on this order.
    void closeEditor (BatterixAudioProcessor& processor, BatterixAudioProcessorEditor* editor)
    {
        processor.editorBeingDeleted (editor);
        delete editor;
    }
}

// Three editors are opened in order, and each newest one takes the default look.
TEST (EditorLook, TheDefaultLookIsAlwaysThatOfAnOpenEditor)
{
    auto* before = currentDefaultLook();
    BatterixAudioProcessor first, second, third;

    auto* a = openEditor (first);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (currentDefaultLook(), &a->getLook());

    auto* b = openEditor (second);
    auto* c = openEditor (third);
    EXPECT_EQ (currentDefaultLook(), &c->getLook());

    // Closing an older editor leaves the newest one's look in place.
    closeEditor (first, a);
    EXPECT_EQ (currentDefaultLook(), &c->getLook());

    // Closing the newest hands the default to the editor still open, whose
    // components draw with it (not with a look that has gone).
    closeEditor (third, c);
    EXPECT_EQ (currentDefaultLook(), &b->getLook());
    EXPECT_EQ (&b->getEditorPage().getPads().getLookAndFeel(), &b->getLook());
    const auto image = b->createComponentSnapshot (b->getLocalBounds());
    // Pixel (1, 250) must be the closed-over look's background grey, showing that b's components
    // draw with b's look after c has gone.
    EXPECT_EQ (image.getPixelAt (1, 250), b->getLook().backgroundGrey);

    closeEditor (second, b);
    EXPECT_EQ (currentDefaultLook(), before) << "the look from before the first editor comes back";
}

TEST (EditorLook, AnotherDefaultSetMeanwhileIsLeftAlone)
{
    BatterixAudioProcessor processor;
    auto* before = currentDefaultLook();
    juce::LookAndFeel_V4 hostLook;

    auto* editor = openEditor (processor);
    // The host sets its own default while the editor is open; closing the editor must not replace
    // it.
    juce::LookAndFeel::setDefaultLookAndFeel (&hostLook);
    closeEditor (processor, editor);
    EXPECT_EQ (currentDefaultLook(), &hostLook);

    // Restores the earlier default so later tests start from it.
    juce::LookAndFeel::setDefaultLookAndFeel (before);
}

// The host opens and closes the window over and over while audio runs and it
// automates parameters from its own thread.
TEST (EditorLifecycle, OpensAndClosesFiftyTimesWhileAudioRunsAndTheHostAutomates)
{
    testing_support::TempFolder temp;
    const auto sample = temp / "tone.wav";
    // A two-channel sine of 4800 frames at 48 kHz, one tenth of a second, loaded into pads 0, 5
    // and 15.
    testing_support::writeWav (sample, testing_support::makeBuffer (2, 4800, [] (int, int i) { return 0.5f * std::sin ((float) i * 0.05f); }), 48000.0);

    BatterixAudioProcessor processor;
    for (int pad : { 0, 5, 15 })
        ASSERT_TRUE (processor.loadPadSample (pad, sample.getFullPathName(), "tone"));

    processor.prepareToPlay (48000.0, 128);

    std::vector<juce::RangedAudioParameter*> automated;
    // Six parameter kinds times three pads give 18 automated parameters.
    for (auto kind : { PadParameter::volume, PadParameter::pan, PadParameter::pitch, PadParameter::isMute,
                       PadParameter::sampleStart, PadParameter::outChannel })
        for (int pad : { 0, 5, 15 })
            automated.push_back (processor.parameters.getParameter (padParameterId (kind, pad)));

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // Each block adds one note-on between 36 and 51 at a random offset of 0 to 127 and sets four
    // random parameter values. It then runs processBlock under the callback lock, as a host would.
    // Seed 7 makes the sequence the same on every run.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (32, 128);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (running)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (16), (juce::uint8) 100), random.nextInt (128));

            // Automation arrives on the host's own thread, between blocks.
            for (int i = 0; i < 4; ++i)
                automated[(size_t) random.nextInt ((int) automated.size())]->setValueNotifyingHost (random.nextFloat());

            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            ++blocks;
        }
    });

    // Without a display the editors are created and drawn but never put on the desktop, and the
    // main menu is not shown.
    const auto onScreen = hasDisplay();
    if (onScreen)
        PluginHost::ignoreXErrors();
    auto* lookBefore = currentDefaultLook();

    for (int round = 0; round < 50; ++round)
    {
        auto* editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        // Every reopened editor must come back 1200 pixels wide.
        EXPECT_EQ (editor->getWidth(), 1200);

        if (onScreen)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        // Pads, edit panel and info label work meanwhile: select pads, show the preferences, menus.
        processor.settings.setActivePad (round % 16);
        if (round % 5 == 0)
            editor->getPreferencesPanel().setVisible (true);
        if (onScreen && round % 7 == 0)
            editor->showMainMenu();

        // Every tenth round runs the message loop for 120 ms instead of 20, so that timers in the
        // editor get a chance to fire.
        runMessageLoopFor (round % 10 == 0 ? 120 : 20);
        editor->createComponentSnapshot (editor->getLocalBounds());

        closeEditor (processor, editor);
        runMessageLoopFor (5);
    }

    // The audio thread is stopped and joined before releaseResources, so processBlock is no longer
    // running when resources are released.
    running = false;
    audio.join();
    processor.releaseResources();

    // More than 50 blocks shows that audio was actually running during the open and close rounds.
    EXPECT_GT (blocks.load(), 50);
    EXPECT_EQ (currentDefaultLook(), lookBefore);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    runMessageLoopFor (200); // late callbacks of closed editors find nothing
}
