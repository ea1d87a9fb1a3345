#pragma once

#include "../look/TextSliderLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A pad's MIDI note as a value box, typed or dragged as the panel's other value boxes
// are, with a step up and a step down beside it and the note's name; each change
// applies at once. Message thread only.
class MidiNoteBox final : public juce::Component
{
    // First: the arrows take their colour from it.
    TextSliderLook valueLook;

public:
    // unit: the height of the value box, the box's one measure.
    MidiNoteBox (const juce::String& title, int note, float unit, std::function<void (int)> onNoteChange);
    ~MidiNoteBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNote() const;
    juce::String getNoteName() const { return nameLabel.getText(); }

    // Follows a change made elsewhere (a learned note, a restore) without reporting it back.
    void setNote (int note);

    // Takes a typed note name ("D1", "f#2") as well as a number: a name read as a number
    // would keep only its octave.
    class NoteSlider final : public juce::Slider
    {
    public:
        double getValueFromText (const juce::String& text) override;
    };

    NoteSlider noteValue;
    juce::ArrowButton upButton, downButton;

private:
    void showName();

    juce::Label titleLabel, nameLabel;
    std::function<void (int)> onNoteChange;
    float unit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiNoteBox)
};
