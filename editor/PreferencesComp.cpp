/*
 * Builds the preferences panel: a box for choosing the default editor size on the left and a
 * read-only about text on the right. The box lists the eight sizes, using item index plus one as
 * the id. A choice is written to the settings and saved at once through defaultSizeChosen. The two
 * static helpers map between box index and percentage, with 100 % standing in for anything
 * unknown.
 */
#include "PreferencesComp.h"
#include "InfoLabelButton.h"

#include "EditorSizes.h"
#include "../state/Settings.h"

namespace
{
    constexpr int fallbackItemIndex = 2; // "100%"
    // Checked at compile time, so the fallback index keeps naming the default size if the size
    // table changes.
    static_assert (EditorSizes::percents[fallbackItemIndex] == Settings::defaultSizePercent);

    constexpr float fontOfHeight = 0.03f;
    constexpr double rightHalfOfWidth = 0.5;
    constexpr float topStripOfHeight = 0.1f;
    constexpr int gridColumns = 4;
    constexpr int gridRows = 20;

    const juce::Colour panelFill { 0xe6000000 };
    const juce::Colour dividerColour { 0xff555555 };
    constexpr float dividerX = 0.5f, dividerY = 0.1f, dividerWidth = 0.001f, dividerHeight = 0.8f;

    const juce::String webAddress { "https://morvanelabs.example" };
    const juce::String pluginTechnologyNotice { "VST Plug-In Technology by Steinberg" };
    const juce::String rightsNotice { juce::CharPointer_UTF8 ("\xc2\xa9 2026 Morvane Labs. All rights reserved.") };
}

PreferencesComp::PreferencesComp (Settings& s, InfoLabelButton& label)
    : settings (&s),
      infoLabel (&label),
      popupMenuLook (&s),
      defaultSizeBox (s, label)
{
    defaultSizeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (defaultSizeLabel);
    addAndMakeVisible (defaultSizeBox);
    defaultSizeBox.setLookAndFeel (&popupMenuLook);

    for (int i = 0; i < EditorSizes::numSizes; ++i)
        defaultSizeBox.addItem (EditorSizes::itemText (EditorSizes::percents[(size_t) i]), i + 1);

    // Delivered after construction, when onChange is in place: every new panel writes
    // the size it shows back to the settings file.
    const auto shownIndex = itemIndexForPercent ((int) settings->defaultSize.getValue());
    // A stored 90, which is not in the table, shows as index 2, "100%"; the asynchronous change
    // then saves 100 back to the settings.
    defaultSizeBox.setSelectedId (shownIndex + 1, juce::sendNotificationAsync);
    defaultSizeBox.onChange = [this] { defaultSizeChosen(); };

    addAndMakeVisible (aboutText);
    aboutText.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    aboutText.setMultiLine (true, true);
    aboutText.setJustification (juce::Justification::centred);
    aboutText.setText (aboutString(), false);
}

PreferencesComp::~PreferencesComp()
{
    // Clears the box's pointer to the member look before the members are destroyed.
    defaultSizeBox.setLookAndFeel (nullptr);
}

int PreferencesComp::percentForItemIndex (int itemIndex) noexcept
{
    // The selected index is -1 when nothing is chosen; that, or any index past the table, gives
    // 100.
    if (itemIndex < 0 || itemIndex >= EditorSizes::numSizes)
        return EditorSizes::percents[fallbackItemIndex];

    return EditorSizes::percents[(size_t) itemIndex];
}

int PreferencesComp::itemIndexForPercent (int percent) noexcept
{
    for (int i = 0; i < EditorSizes::numSizes; ++i)
        if (EditorSizes::percents[(size_t) i] == percent)
            return i;

    return fallbackItemIndex;
}

juce::String PreferencesComp::aboutString()
{
    return "v" + juce::String (JucePlugin_VersionString) + "\n\n" + webAddress + "\n\n" + pluginTechnologyNotice
         + "\n\n" + rightsNotice;
}

void PreferencesComp::defaultSizeChosen()
{
    // The percentage is stored and the settings file is written at once; the open editor's size
    // does not change.
    settings->defaultSize = percentForItemIndex (defaultSizeBox.getSelectedItemIndex());
    settings->saveSettings();
}

void PreferencesComp::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (panelFill);

    g.setColour (dividerColour);
    // A thin vertical divider at half the width, from 10 % to 90 % of the height.
    g.fillRect (juce::Rectangle<float> (w * dividerX, h * dividerY, w * dividerWidth, h * dividerHeight));
}

void PreferencesComp::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    fontHeight = (float) h * fontOfHeight;
    defaultSizeLabel.setFont (juce::Font (fontHeight));

    auto leftHalf = getLocalBounds();
    auto rightHalf = leftHalf.removeFromRight ((int) ((double) w * rightHalfOfWidth));

    // Worked at 1196 x 456: the top strip is 45 px, each half is 598 x 411, and the font is 13.68
    // px high.
    const auto top = juce::jmin (h, (int) ((float) h * topStripOfHeight));
    leftHalf.removeFromTop (top);
    rightHalf.removeFromTop (top);

    juce::Grid grid;
    grid.templateColumns.insertMultiple (0, juce::Grid::TrackInfo (juce::Grid::Fr (1)), gridColumns);
    grid.templateRows.insertMultiple (0, juce::Grid::TrackInfo (juce::Grid::Fr (1)), gridRows);
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    // With a 4 x 20 grid and only two items, the label and box fill the first two cells of the top
    // row, each a quarter of the left half wide and a twentieth of its height high; at 598 x 411
    // that is about 149 x 20 px.
    grid.items.add (juce::GridItem (defaultSizeLabel), juce::GridItem (defaultSizeBox));
    grid.performLayout (leftHalf);

    // The font is reapplied on every resize because text already set keeps its old font otherwise.
    aboutText.applyFontToAllText (juce::Font (fontHeight));
    aboutText.setBounds (rightHalf);
}
