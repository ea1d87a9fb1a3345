/*
 * Checks the page that holds the pad grid and the edit panel. At 60, 100 and 200 percent it gives
 * the page a fixed size and compares the bounds of both children, and of the panel drawn behind
 * the pads, with expected rectangles. It then samples snapshot pixels along that panel's edges. A
 * second test shrinks the page to nothing and to thin strips, and requires child sizes that are
 * not negative and a snapshot that still renders.
 */
#include <gtest/gtest.h>

#include "GuiTestHelpers.h"
#include "editor/EditorPage.h"
#include "editor/InfoLabelButton.h"
#include "plugin/BatterixAudioProcessor.h"
#include "look/ALookAndFeel.h"

namespace
{
    // One size step: the page bounds to set, and the expected bounds of the pads, the edit panel
    // and the panel painted behind the pads, all in page coordinates.
    struct PageCase
    {
        int percent;
        juce::Rectangle<int> page, pads, editPanel, padsPanel;
    };
}

TEST (EditorPage, LaysOutAndPaintsThePadGridAndTheEditPanelAtEachSize)
{
    // The pads sit inside their panel with a margin that scales. At 100 percent it is 6 − 1 = 5 on
    // each side, so the panel is 466 + 10 = 476 wide. At 60 percent the margin is 2 and at 200
    // percent it is 10.
    const PageCase cases[] {
        { 60, { 0, 0, 716, 272 }, { 3, 3, 280, 266 }, { 287, 1, 428, 270 }, { 1, 1, 284, 270 } },
        { 100, { 0, 0, 1196, 456 }, { 6, 6, 466, 444 }, { 480, 2, 714, 452 }, { 1, 1, 476, 454 } },
        { 200, { 0, 0, 2396, 916 }, { 15, 15, 928, 886 }, { 963, 5, 1428, 906 }, { 5, 5, 948, 906 } },
    };

    BatterixAudioProcessor processor;
    ALookAndFeel look;
    InfoLabelButton infoLabel (processor, look);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        EditorPage page (processor, look, infoLabel);
        ASSERT_EQ (page.getNumChildComponents(), 2);
        EXPECT_EQ (page.getChildComponent (0), &page.getPads()) << "pads first, edit panel over them";
        EXPECT_EQ (page.getChildComponent (1), &page.getEditPanel());

        page.setBounds (c.page);
        EXPECT_EQ (page.getPads().getBounds(), c.pads);
        EXPECT_EQ (page.getEditPanel().getBounds(), c.editPanel);
        EXPECT_EQ (page.getPadsPanelBounds(), c.padsPanel);

        const auto image = page.createComponentSnapshot (page.getLocalBounds());
        const auto p = c.padsPanel;
        const auto y = p.getCentreY();
        // The panel's straight edges, between its rounded corners, and the page around it.
        EXPECT_EQ (image.getPixelAt (p.getX(), y), look.panelGrey);
        EXPECT_EQ (image.getPixelAt (p.getRight() - 1, y), look.panelGrey);
        EXPECT_EQ (image.getPixelAt (p.getRight(), y), look.backgroundGrey);
        EXPECT_EQ (image.getPixelAt (p.getCentreX(), p.getBottom() - 1), look.panelGrey);
        EXPECT_EQ (image.getPixelAt (p.getCentreX(), p.getBottom()), look.backgroundGrey);
        EXPECT_EQ (image.getPixelAt (0, 0), look.backgroundGrey) << "outside the rounded corner";
        gui_test::saveSnapshot (image, "editor-page-" + juce::String (c.percent));
    }
}

TEST (EditorPage, DegenerateSizesGiveEmptyChildrenNotNegativeOnes)
{
    BatterixAudioProcessor processor;
    ALookAndFeel look;
    InfoLabelButton infoLabel (processor, look);
    EditorPage page (processor, look, infoLabel);

    // These sizes are a zero page and strips narrower or shorter than any margin. The pads may
    // start past a too-small width, but they must not reach further right than that.
    for (auto size : { juce::Rectangle<int> (0, 0, 0, 0), { 0, 0, 3, 1000 }, { 0, 0, 1000, 2 } })
    {
        page.setBounds (size);
        EXPECT_GE (page.getPads().getWidth(), 0);
        EXPECT_GE (page.getPads().getHeight(), 0);
        EXPECT_GE (page.getEditPanel().getWidth(), 0);
        EXPECT_GE (page.getEditPanel().getHeight(), 0);
        EXPECT_LE (page.getPads().getRight(), juce::jmax (size.getWidth(), page.getPads().getX()));
        // The snapshot area is kept at least 1 by 1, so painting still runs for the zero-sized
        // page.
        page.createComponentSnapshot (page.getLocalBounds().withSize (juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight())));
    }
}
