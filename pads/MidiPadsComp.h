#pragma once

// Layer pads/: pad grid, edit panel and its controls. Includes look/ and below, never editor/.

#include "InfoText.h"
#include "../engine/PadParameters.h"
#include "../look/PopupMenuLook.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class ALookAndFeel;
class BatterixAudioProcessor;
class MidiNoteBox;
class Settings;
class SynthManager;

// The 4 x 4 grid of pads: pad 1 bottom left, pad 16 top right. A left press
// selects a pad and plays its note (velocity from the height of the click), a right
// press selects it and opens its menu, files dropped on a pad load onto it, and
// notes from anywhere light every pad on them. Announces a new active pad, and the
// end of every menu action, with its change message. Message thread, except the two
// keyboard-state callbacks.
//
// Not final: the pad hooks (drawPad to mouseUpOnPad) are virtual so that a
// subclass can draw or react to pads differently.
class MidiPadsComp : public juce::Component,
                     public juce::MidiKeyboardStateListener,
                     public juce::ChangeBroadcaster,
                     public juce::Timer,
                     public juce::FileDragAndDropTarget,
                     public juce::ValueTree::Listener
{
public:
    static constexpr int padsPerRow = 4;
    static constexpr int numPadsInGrid = padsPerRow * padsPerRow;
    static constexpr int timerIntervalMs = 50;
    static constexpr int maxMouseSources = 32;
    static constexpr int mouseMidiChannel = 1;

    // Item IDs of the pad menu; 0 is a dismissed menu.
    enum PadMenuItem
    {
        loadSampleItem = 1,
        clearPadItem = 2,
        muteItem = 3,
        soloItem = 4,
        addSampleLayerItem = 5,
        midiNoteItem = 6,
        learnNoteItem = 7,
        chokeGroupNoneItem = 100, // then chokeGroupNoneItem + g for group g (1 to 16)
        layerPickCycleItem = 200,
        layerPickRandomItem = 201
    };

    static inline const juce::String chokeGroupMenuName { "Choke Group" };
    static inline const juce::String layerPickMenuName { "Layer Pick" };

    static inline const juce::String loadSampleTitle { "Select the sample you want to load..." };
    static inline const juce::String addSampleLayerTitle { "Select the sample to add as a layer..." };
    static inline const juce::String sampleFilePatterns { "*.wav;*.aiff;*.aif;*.flac;*.ogg;*.mp3;*.wma" };

    MidiPadsComp (BatterixAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                  ALookAndFeel& look, InfoDisplay& infoLabel);
    ~MidiPadsComp() override;

    //==============================================================================
    // Draws one pad: body, sounding ring, hover and drop fills, number, name, mute/solo
    // mark, choke group, the count of its samples when it holds several, its note's name;
    // a pad waiting to learn its note has a yellow ring and says so in the note's place.
    virtual void drawPad (int padIndex, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                          juce::Colour textColour, bool isActive, bool isDropTarget);

    // The pad's name from the pad data tree; empty when it has none.
    virtual juce::String getPadText (int padIndex);

    // A press on a pad; true lets it play the pad.
    virtual bool mouseDownOnPad (int padIndex, const juce::MouseEvent& event);

    // The pointer dragged onto a pad (including the one pressed): no pad plays after it.
    virtual bool mouseDraggedToPad (int padIndex, const juce::MouseEvent& event);

    virtual void mouseUpOnPad (int padIndex, const juce::MouseEvent& event);

    // What the tile's bottom-right corner says: the name of the pad's note, or that the
    // pad waits to learn one.
    juce::String getNoteCornerText (int padIndex) const;

    //==============================================================================
    // Makes the pad active: Settings and the grid each send a change message.
    void selectPad (int padIndex);

    // The pad's rectangle in the grid; the strips between pads belong to none.
    juce::Rectangle<float> getPadBounds (int padIndex) const;

    // The pad under the point, or -1; velocity gets 1 at the top of a row of pads,
    // falling towards 0 at its bottom (0 off the pads).
    int padAtPosition (juce::Point<float> position, float& velocity);

    // Repaints one pad's rectangle; indices outside the grid are ignored.
    void repaintPad (int padIndex);

    // Tracks the pad under one mouse source, plays and stops its notes, reports hover info.
    void updatePadUnderMouse (juce::Point<float> position, bool isDown, int mouseSourceIndex);

    //==============================================================================
    // The pad menu: its items for the pad, showing it (asynchronously, at the mouse
    // position) and applying its result to the active pad.
    juce::PopupMenu createPadMenu (int padIndex);
    void showPadMenu (int padIndex);
    void padMenuResult (int itemId);

    // "MIDI Note...": the pad's note as a value box beside the pad, in a call-out that
    // closes when the pointer clicks elsewhere. Null when none is open.
    void showMidiNoteBox (int padIndex);
    juce::Component* getMidiNoteBox() const noexcept;
    void closeMidiNoteBox();

    // "Learn MIDI Note": the pad waits for the next note that comes in (not one played
    // here); the same again, Escape or a click on the waiting pad cancels.
    void toggleNoteLearn (int padIndex);
    void cancelNoteLearn();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Any thread: only flag that the timer should look at the keyboard state.
    void handleNoteOn (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    void timerCallback() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    //==============================================================================
    // The pad a file is being dragged over; outside 0 to 15 for none.
    int getDragOverPad() const noexcept { return dragOverPad; }

private:
    bool padHasSample (int padIndex) const;
    bool isPadNoteOn (int padIndex) const;
    void padDataChanged();
    void showPadData();
    void noteLearnChanged();
    // Returns the width the mark took from the right of the text area's top.
    float drawChokeGroup (juce::Graphics& g, int padIndex, juce::Rectangle<float> textArea);
    void drawSampleCount (juce::Graphics& g, int padIndex, juce::Rectangle<float> textArea);
    juce::RangedAudioParameter* getPadParameter (PadParameter kind, int padIndex) const;
    void togglePadParameter (PadParameter kind, int padIndex);
    bool isHeldByAnySource (int midiNote) const;
    static bool isPad (int padIndex) noexcept { return juce::isPositiveAndBelow (padIndex, numPadsInGrid); }

    static void padMenuClosed (int itemId, MidiPadsComp* grid);

    BatterixAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    Settings& settings;
    SynthManager& synthManager;
    ALookAndFeel& look;
    PopupMenuLook menuLook;
    juce::MidiKeyboardState& keyboardState;
    InfoDisplay& infoLabel;
    juce::ValueTree padsData;
    InfoText hoverInfo;
    int dragOverPad = -1;
    bool pressPlaysNote = true;
    float padWidth = 0.0f, padHeight = 0.0f;
    int midiChannel = mouseMidiChannel;
    int midiInChannelMask = 0xffff;
    float velocity = 1.0f;
    // Per mouse source: the pad under it, the pad it sounds and the note it sent for that
    // pad (the note-off goes there, whatever the pad's note has become meanwhile).
    juce::Array<int> mouseOverPads, mouseDownPads, mouseDownNotes;
    juce::BigInteger padsCurrentlyDrawnDown;
    std::atomic<bool> shouldCheckState { false };
    bool useMousePositionForVelocity = true;
    bool shouldCheckMousePos = false;
    bool padMenuShowing = false;

    // The pad shown waiting for its note, and the one this grid set waiting (-1: none).
    int shownLearnPad = -1, learnStartedFor = -1;

    // Escape while a pad waits, from whichever component of the window has the keys: a
    // window handed its focus back (a menu closing) gives it to what had it before.
    struct EscapeListener final : public juce::KeyListener
    {
        explicit EscapeListener (MidiPadsComp& g) : grid (g) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return grid.keyPressed (key); }
        MidiPadsComp& grid;
    };

    EscapeListener escapeListener { *this };
    juce::Component::SafePointer<juce::Component> escapeListenedTo;

    // Owned here, not by the call-out's own callback: they go with the grid.
    std::unique_ptr<MidiNoteBox> noteBox;
    std::unique_ptr<juce::CallOutBox> noteCallOut;
    int noteBoxPad = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPadsComp)
};
