/*
 * Builds a small panel for picking a MIDI note: a title, a vertical bar slider holding the note
 * number, up and down arrows that step it by one, and a label naming the note. The slider is the
 * single store of the value, and every user path, dragging, typing a name or number, or pressing
 * an arrow, ends in its onValueChange, which renames the note and passes it to the owner's
 * callback. setNote changes the value silently and renames it by hand. All sizes derive from one
 * unit, the height of the value row.
 */
#include "MidiNoteBox.h"

#include "ControlDefaults.h"
#include "../engine/PadNotes.h"

namespace
{
    // In units of the value box's height.
    constexpr float boxWidthUnits = 6.5f;
    constexpr float boxHeightUnits = 2.4f;
    constexpr float valueWidthUnits = 1.8f;
    constexpr float arrowWidthUnits = 0.8f;
    constexpr float arrowGapUnits = 0.1f;
    constexpr float nameGapUnits = 0.3f;
    constexpr float marginUnits = 0.2f;
    constexpr float titleFontUnits = 0.75f;
    constexpr float nameFontUnits = 0.8f;

    // ArrowButton's directions, in turns from pointing right.
    constexpr float arrowUp = 0.75f;
    constexpr float arrowDown = 0.25f;
}

// Accepts a note name typed in any case, as PadNotes::nameOf spells it, as well as a number.
double MidiNoteBox::NoteSlider::getValueFromText (const juce::String& text)
{
    const auto typed = text.trim();

    // Every note in range is tried; the first whose name matches wins, otherwise the text is read
    // as a number.
    for (int note = PadNotes::lowest; note <= PadNotes::highest; ++note)
        if (typed.equalsIgnoreCase (PadNotes::nameOf (note)))
            return note;

    return juce::Slider::getValueFromText (typed);
}

MidiNoteBox::MidiNoteBox (const juce::String& title, int note, float boxUnit, std::function<void (int)> onChange)
    : upButton ("Up", arrowUp, valueLook.lightGrey),
      downButton ("Down", arrowDown, valueLook.lightGrey),
      onNoteChange (std::move (onChange)),
      unit (boxUnit)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, valueLook.white);
    titleLabel.setFont (juce::Font (unit * titleFontUnits));
    addAndMakeVisible (titleLabel);

    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setColour (juce::Label::textColourId, valueLook.white);
    nameLabel.setFont (juce::Font (unit * nameFontUnits));
    addAndMakeVisible (nameLabel);

    noteValue.setLookAndFeel (&valueLook);
    noteValue.setSliderStyle (juce::Slider::LinearBarVertical);
    // Dragging changes the value by pointer speed rather than position.
    noteValue.setVelocityBasedMode (true);
    noteValue.setVelocityModeParameters (ControlDefaults::barVelocitySensitivity, ControlDefaults::velocityThreshold,
                                         ControlDefaults::velocityOffset, false);
    noteValue.setRange (PadNotes::lowest, PadNotes::highest, 1.0);
    // The starting note is clamped into range and set silently, so the callback does not fire
    // during construction.
    noteValue.setValue (juce::jlimit (PadNotes::lowest, PadNotes::highest, note), juce::dontSendNotification);
    noteValue.onValueChange = [this] {
        showName();

        if (onNoteChange != nullptr)
            onNoteChange (getNote());
    };
    addAndMakeVisible (noteValue);

    // The slider keeps to its range: a step past either end changes nothing.
    upButton.onClick = [this] { noteValue.setValue (noteValue.getValue() + 1.0, juce::sendNotificationSync); };
    downButton.onClick = [this] { noteValue.setValue (noteValue.getValue() - 1.0, juce::sendNotificationSync); };
    addAndMakeVisible (upButton);
    addAndMakeVisible (downButton);

    // Names the starting note, since the silent setValue above ran no onValueChange.
    showName();
    // A unit of 20 gives a box 130 wide and 48 tall.
    setSize (juce::roundToInt (unit * boxWidthUnits), juce::roundToInt (unit * boxHeightUnits));
}

MidiNoteBox::~MidiNoteBox()
{
    // Detaches the look and feel before the members go, so the slider never refers to a deleted
    // one.
    noteValue.setLookAndFeel (nullptr);
}

int MidiNoteBox::getNote() const
{
    return (int) noteValue.getValue();
}

void MidiNoteBox::setNote (int note)
{
    // Silent: the owner setting the note gets no callback back.
    noteValue.setValue (note, juce::dontSendNotification);
    // Renamed by hand, since no onValueChange runs.
    showName();
}

void MidiNoteBox::showName()
{
    nameLabel.setText (PadNotes::nameOf (getNote()), juce::dontSendNotification);
}

void MidiNoteBox::paint (juce::Graphics& g)
{
    g.fillAll (valueLook.panelGrey);
}

void MidiNoteBox::resized()
{
    // Inside the margin: a title row, then one value row, each a unit high.
    auto area = getLocalBounds().reduced (juce::roundToInt (unit * marginUnits));
    const auto rowHeight = juce::roundToInt (unit);

    titleLabel.setBounds (area.removeFromTop (rowHeight));
    auto row = area.removeFromTop (rowHeight);

    // The slider is trimmed by a pixel top and bottom.
    noteValue.setBounds (row.removeFromLeft (juce::roundToInt (unit * valueWidthUnits)).reduced (0, 1));
    row.removeFromLeft (juce::roundToInt (unit * arrowGapUnits));

    auto arrows = row.removeFromLeft (juce::roundToInt (unit * arrowWidthUnits));
    // Both arrows share one column: up takes the top half, down the rest.
    upButton.setBounds (arrows.removeFromTop (arrows.getHeight() / 2).reduced (1));
    downButton.setBounds (arrows.reduced (1));

    row.removeFromLeft (juce::roundToInt (unit * nameGapUnits));
    // The name takes what is left of the row.
    nameLabel.setBounds (row);
}
