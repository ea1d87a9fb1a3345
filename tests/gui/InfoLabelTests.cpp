/*
 * Tests of the info label's three cells (object, function, value). They cover its starting texts,
 * the later rest display that names the loaded kit, how long each message stays, and the cell
 * layout, fonts and painting at two sizes. The fixture builds the label only in makeLabel, so a
 * test can change the processor's settings first. Timing checks run the message loop and poll the
 * shown texts. Any check that something has not changed yet is guarded by the real clock, so a
 * slow machine skips it instead of failing.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/InfoLabelButton.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"
#include "support/TestSupport.h"

using testing_support::runMessageLoopFor;
using testing_support::runMessageLoopUntil;

namespace
{
    struct Texts
    {
        juce::String object, func, value;
        // Used by waitFor. The operator<< below makes gtest print a mismatch as
        // [object|func|value].
        bool operator== (const Texts& other) const { return object == other.object && func == other.func && value == other.value; }
    };

    std::ostream& operator<< (std::ostream& os, const Texts& t)
    {
        return os << "[" << t.object << "|" << t.func << "|" << t.value << "]";
    }

    class InfoLabelTest : public ::testing::Test
    {
    protected:
        Texts shown() const
        {
            // Reads the text each of the three labels holds right now.
            return { label->getObjectLabel().getText(), label->getFuncLabel().getText(), label->getValueLabel().getText() };
        }

        bool waitFor (const Texts& expected, int timeoutMs)
        {
            // True as soon as the shown texts equal expected, false if timeoutMs passes first.
            return runMessageLoopUntil ([&] { return shown() == expected; }, timeoutMs);
        }

        void makeLabel() { label = std::make_unique<InfoLabelButton> (processor, look); }

        // A loaded machine can stretch a message-loop wait past a timer's period; an
        // "it has not changed yet" check only means something while the clock agrees.
        static double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
        // Example: the label was made at 1000 ms and the 250 ms loop ends at 1380, so stillBefore
        // (start, 450) holds and the check runs. If the loop ends at 1500, the check is skipped.
        static bool stillBefore (double startMs, double deadlineMs) { return nowMs() - startMs < deadlineMs; }

        BatterixAudioProcessor processor;
        ALookAndFeel look;
        std::unique_ptr<InfoLabelButton> label;

        // Texts the label shows before its first rest display. restWithKit is the rest display for
        // the processor's default kit name.
        const Texts initial { "Object", "Batterix", "Value" };
        const Texts restWithKit { "DrumKit", "new drumkit", "" };
    };
}

TEST_F (InfoLabelTest, ShowsItsInitialTextsThenTheKitNameHalfASecondLater)
{
    // The rest display is expected to show this default name, so the test confirms it before
    // relying on it.
    ASSERT_EQ (processor.settings.loadedDrumKitName, "new drumkit");
    const auto start = nowMs();
    makeLabel();
    EXPECT_EQ (shown(), initial);
    EXPECT_TRUE (label->isTimerRunning());

    // Well short of the half-second switch, so the starting texts should still be up.
    runMessageLoopFor (250);
    if (stillBefore (start, 450.0))
    {
        EXPECT_EQ (shown(), initial) << "the rest display came too early";
    }

    EXPECT_TRUE (waitFor (restWithKit, 3000)) << shown();
    // The timer stops once the rest display has been shown.
    EXPECT_FALSE (label->isTimerRunning());
}

TEST_F (InfoLabelTest, WithoutAKitNameTheRestDisplayShowsTheProduct)
{
    // With no kit name, the object cell is left empty and the function cell shows the product
    // name.
    processor.settings.setLoadedDrumKitName ({});
    makeLabel();
    EXPECT_TRUE (waitFor ({ "", "Batterix", "" }, 3000)) << shown();
}

TEST_F (InfoLabelTest, EachMessageStaysTwoAndAHalfSecondsAfterTheLastCall)
{
    makeLabel();
    ASSERT_TRUE (waitFor (restWithKit, 3000));

    const InfoText first { "PAD 3", "Volume", "75.00" };
    auto start = nowMs();
    label->showInfo (first);
    EXPECT_EQ (shown(), (Texts { "PAD 3", "Volume", "75.00" }));

    runMessageLoopFor (2000);
    // 2.4 s leaves a margin before the 2.5 s expiry; if the loop overran, the check proves nothing
    // and is skipped.
    if (stillBefore (start, 2400.0))
    {
        EXPECT_EQ (shown(), (Texts { "PAD 3", "Volume", "75.00" }));
    }

    // A second message two seconds later keeps a message up past the first one's time.
    start = nowMs();
    // If this call did not restart the timer, the first message's 2.5 s would run out half a
    // second into the wait below, and the label would be back at rest.
    label->showInfo ({ "PAD 4", "Pan", "-50.00" });
    runMessageLoopFor (2000);
    if (stillBefore (start, 2400.0))
    {
        EXPECT_EQ (shown(), (Texts { "PAD 4", "Pan", "-50.00" })) << "the first message's timer was not restarted";
    }

    EXPECT_TRUE (waitFor (restWithKit, 3000)) << shown();
}

TEST_F (InfoLabelTest, KitNameIsReadOnlyWhenAMessageExpires)
{
    makeLabel();
    ASSERT_TRUE (waitFor (restWithKit, 3000));

    processor.settings.setLoadedDrumKitName ("Garage Kit");
    runMessageLoopFor (200);
    // A name set while the label is at rest does not change what is shown.
    EXPECT_EQ (shown(), restWithKit);

    // The kit name is read only when a message expires, so after this message's 2.5 s the new name
    // appears; the 4 s timeout covers that wait.
    label->showInfo ({ "", "Loading DrumKit...", "" });
    EXPECT_TRUE (waitFor ({ "DrumKit", "Garage Kit", "" }, 4000)) << shown();
}

TEST_F (InfoLabelTest, CellsFontsAndPaintingAtTwoSizes)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> object, func, value;
        float objectFont, funcFont, valueFont;
        int divider1, divider2, dividerTop, dividerHeight;
    };
    // At 450 x 30 the cells sit inside a 3 px margin: the object cell is 90 wide (20 % of 450),
    // the function cell 270 (60 %), and the value cell takes the rest up to 447. At 270 x 18 the
    // margin is 1 px, and widths 54 and 162 follow the same shares. The fonts there are 0.6 times
    // the large ones, the ratio 270 / 450. Dividers stand at 20 % and 80 % of the width.
    const Case cases[] {
        { 450, 30, { 3, 3, 90, 24 }, { 93, 3, 270, 24 }, { 363, 3, 84, 24 }, 15.0f, 15.0f, 18.0f, 90, 360, 3, 24 },
        { 270, 18, { 1, 1, 54, 16 }, { 55, 1, 162, 16 }, { 217, 1, 52, 16 }, 9.0f, 9.0f, 18.0f * 0.6f, 54, 216, 1, 14 },
    };

    makeLabel();
    // With all cells empty, the pixel checks below see only the frame, the background and the
    // dividers, never text.
    label->showInfo ({}); // empty cells, so nothing but the frame is drawn

    for (const auto& c : cases)
    {
        label->setSize (c.width, c.height);

        EXPECT_EQ (label->getObjectLabel().getBounds(), c.object);
        EXPECT_EQ (label->getFuncLabel().getBounds(), c.func);
        EXPECT_EQ (label->getValueLabel().getBounds(), c.value);
        EXPECT_FLOAT_EQ (label->getObjectLabel().getFont().getHeight(), c.objectFont);
        EXPECT_FLOAT_EQ (label->getFuncLabel().getFont().getHeight(), c.funcFont);
        EXPECT_FLOAT_EQ (label->getValueLabel().getFont().getHeight(), c.valueFont);

        EXPECT_EQ (label->getObjectLabel().getJustificationType(), juce::Justification::centredLeft);
        EXPECT_EQ (label->getFuncLabel().getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label->getValueLabel().getJustificationType(), juce::Justification::centredRight);
        EXPECT_EQ (label->getValueLabel().findColour (juce::Label::textColourId), look.blue);

        const auto image = label->createComponentSnapshot (label->getLocalBounds());
        const auto mid = c.height / 2;
        // The left, right and bottom edges are frame, and the middle of the label is background.
        EXPECT_EQ (image.getPixelAt (0, mid), look.midGrey);
        EXPECT_EQ (image.getPixelAt (c.width - 1, mid), look.midGrey);
        EXPECT_EQ (image.getPixelAt (c.width / 2, c.height - 1), look.midGrey);
        EXPECT_EQ (image.getPixelAt (c.width / 2, mid), look.backgroundGrey);

        for (auto x : { c.divider1, c.divider2 })
        {
            // Both ends of each divider are knobGrey, the pixel just below it and the one to its
            // right are background, so the divider is one pixel wide and exactly dividerHeight
            // tall.
            EXPECT_EQ (image.getPixelAt (x, c.dividerTop), look.knobGrey) << x;
            EXPECT_EQ (image.getPixelAt (x, c.dividerTop + c.dividerHeight - 1), look.knobGrey) << x;
            EXPECT_EQ (image.getPixelAt (x, c.dividerTop + c.dividerHeight), look.backgroundGrey) << x;
            EXPECT_EQ (image.getPixelAt (x + 1, mid), look.backgroundGrey) << x;
        }
    }
}

TEST_F (InfoLabelTest, SnapshotsWithAMessage)
{
    makeLabel();
    label->showInfo ({ "PAD 12", "Velocity -> Volume", "100.00" });

    // The 900 x 60 size is only saved for viewing; no pixels are checked.
    for (auto [w, h] : { std::pair { 450, 30 }, std::pair { 270, 18 }, std::pair { 900, 60 } })
    {
        label->setSize (w, h);
        gui_test::saveSnapshot (label->createComponentSnapshot (label->getLocalBounds()), "info-label-" + juce::String (w));
    }

    // The test asserts nothing, so it records an explicit pass.
    SUCCEED();
}
