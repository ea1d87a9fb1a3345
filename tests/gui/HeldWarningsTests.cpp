#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/BatterixAudioProcessorEditor.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/UserDialogs.h"
#include "support/TestSupport.h"
#include "tools/host/PluginHost.h"

using testing_support::runMessageLoopFor;
using testing_support::runMessageLoopUntil;

namespace
{
    bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

    const juce::String missingTitle { "Batterix - missing file!" };

    juce::String missingText (int padNumber)
    {
        return "Can not find sample file for Pad " + juce::String (padNumber) + ", Path not valid!";
    }

    std::unique_ptr<BatterixAudioProcessorEditor> openOnScreen (BatterixAudioProcessor& processor)
    {
        auto editor = std::make_unique<BatterixAudioProcessorEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    // Closes each alert window that runs modally and remembers its title; after five
    // seconds it closes whatever is modal, so a test cannot wait for a click forever.
    struct AlertCloser final : juce::Timer
    {
        AlertCloser() { startTimer (20); }

        void timerCallback() override
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            {
                titles.add (alert->getName());
                image = alert->createComponentSnapshot (alert->getLocalBounds());
                alert->exitModalState (0);
            }
            else if (++ticks > 250)
            {
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            }
        }

        juce::StringArray titles;
        juce::Image image;
        int ticks = 0;
    };
}

// Warnings kept while the process had no display (a headless restore) reach the user
// in one box, listing each problem once, when an editor of the same instrument is
// next on screen; an editor not on screen leaves them waiting.
TEST (HeldWarnings, TheNextEditorOnScreenShowsThemOnceInOneBox)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X server (the test command runs under xvfb-run)";

    PluginHost::ignoreXErrors();
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs scoped (dialogs);
    BatterixAudioProcessor processor;

    processor.heldWarnings->add ({ missingTitle, missingText (3) });
    processor.heldWarnings->add ({ missingTitle, missingText (7) });
    processor.heldWarnings->add ({ missingTitle, missingText (3) }); // the host restored twice

    {
        BatterixAudioProcessorEditor offScreen (processor);
        runMessageLoopFor (300);
        EXPECT_TRUE (dialogs.warnings.isEmpty()) << "no box before an editor is on screen";
    }

    {
        auto editor = openOnScreen (processor);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return dialogs.warnings.size() == 1; }, 3000));
        runMessageLoopFor (300);
    }

    ASSERT_EQ (dialogs.warnings.size(), 1);
    EXPECT_EQ (dialogs.warnings[0].title, missingTitle);
    EXPECT_EQ (dialogs.warnings[0].message, missingText (3) + "\n" + missingText (7));

    {
        auto editor = openOnScreen (processor);
        runMessageLoopFor (300);
    }
    EXPECT_EQ (dialogs.warnings.size(), 1) << "shown once only";

    // Warnings of different kinds: each line keeps its own title.
    BatterixAudioProcessor other;
    other.heldWarnings->add ({ "Warning!", "Could not save the drum kit file!" });
    other.heldWarnings->add ({ missingTitle, missingText (1) });
    {
        auto editor = openOnScreen (other);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return dialogs.warnings.size() == 2; }, 3000));
    }
    EXPECT_EQ (dialogs.warnings[1].title, "Warning!");
    EXPECT_EQ (dialogs.warnings[1].message, "Warning! Could not save the drum kit file!\n" + missingTitle + " " + missingText (1));
}

// With a display, the native dialogs show the box as they always did and keep
// nothing; a box of held warnings is the same box with a line per problem.
TEST (HeldWarnings, WithADisplayTheNativeBoxIsShownAndNothingIsHeld)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X server (the test command runs under xvfb-run)";

    PluginHost::ignoreXErrors();
    const auto held = std::make_shared<HeldWarnings>();
    NativeUserDialogs native;

    {
        AlertCloser closer;
        native.showWarning (missingTitle, missingText (5), held);
        EXPECT_EQ (closer.titles, juce::StringArray (missingTitle));
        EXPECT_TRUE (held->takeAll().isEmpty());
    }

    {
        AlertCloser closer;
        const juce::Array<UserWarning> warnings (UserWarning { missingTitle, missingText (3) },
                                                 UserWarning { missingTitle, missingText (7) },
                                                 UserWarning { missingTitle, missingText (16) });
        const auto box = HeldWarnings::combine (warnings);
        native.showWarning (box.title, box.message, held);
        EXPECT_EQ (closer.titles, juce::StringArray (missingTitle));
        ASSERT_TRUE (closer.image.isValid());
        gui_test::saveSnapshot (closer.image, "held-warnings-box");
        EXPECT_TRUE (held->takeAll().isEmpty());
    }
}
