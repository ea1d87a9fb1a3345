#pragma once

// Layer pads/: pad grid, edit panel and its controls. Includes look/ and below, never editor/.

#include "InfoText.h"
#include "../engine/ASamplerSound.h"
#include "../engine/PadLayers.h"
#include "../look/PopupMenuLook.h"
#include "../state/PadSamples.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ALookAndFeel;
class BatterixAudioProcessor;

// The velocity axis 1..127 of one pad, a segment per velocity range its samples hold
// (samples sharing a range are one segment, with their count; ranges that overlap are
// drawn in lanes of their own). A click selects a sample (again on a shared segment: the
// next of its samples), a drag of the boundary between two touching segments moves it,
// a right click opens the sample's menu, dropped files become new samples. The segment
// of the sample the pad's sounding hit plays lights. Message thread only.
class LayerStripComp final : public juce::Component,
                             public juce::FileDragAndDropTarget,
                             public juce::ValueTree::Listener,
                             private juce::Timer,
                             private juce::AsyncUpdater
{
public:
    // Item IDs of the sample menu; 0 is a dismissed menu.
    enum SampleMenuItem
    {
        replaceSampleItem = 1,
        removeSampleItem = 2,
        velocityRangeItem = 3
    };

    static inline const juce::String replaceSampleTitle { "Select the sample that replaces this one..." };

    // The samples that share one range, in the pad's order.
    struct Segment
    {
        PadLayers::Range range;
        juce::Array<int> samples;
        int lane = 0;
    };

    LayerStripComp (BatterixAudioProcessor& processor, ALookAndFeel& look, InfoDisplay& infoLabel);
    ~LayerStripComp() override;

    // Shows this pad; another pad starts with its first sample selected.
    void setPad (int padIndex);
    int getPad() const noexcept { return padIndex; }

    // Reads the pad's samples again (the edits made here do it at once; changes from
    // elsewhere arrive with the tree's messages).
    void refresh();

    int getNumSamples() const noexcept { return (int) samples.size(); }
    const std::vector<Segment>& getSegments() const noexcept { return segments; }
    int getNumLanes() const noexcept { return numLanes; }

    int getSelectedSample() const noexcept { return selectedSample; }
    void selectSample (int sampleIndex);

    // The selected sample's sound, or null when it is missing or the pad has none. A pad
    // of one sample: the pad's sound, found as the panel always found it.
    ASamplerSound::Ptr getSelectedSound() const;

    // Called whenever the samples or the selection change.
    std::function<void()> onChange;

    // Geometry, in the strip's coordinates.
    juce::Rectangle<float> getBarBounds() const noexcept { return bar; }
    juce::Rectangle<float> getSegmentBounds (int segmentIndex) const;
    float xOfVelocity (int velocity) const noexcept;

    // The segment under a point, or -1; and the sample a click there acts on.
    int segmentAt (juce::Point<float> position) const;
    int sampleForSegment (int segmentIndex) const;

    // The segment of the sample the pad's sounding hit plays, or -1.
    int getLitSegment() const noexcept { return litSegment; }

    // The sample menu: its items, and what each does to the sample.
    juce::PopupMenu createSampleMenu (int sampleIndex);
    void sampleMenuResult (int sampleIndex, int itemId);

    // "Velocity Range...": two value boxes beside the strip, in a call-out that closes
    // when the pointer clicks elsewhere. Null when none is open.
    void showVelocityRangeBox (int sampleIndex);
    juce::Component* getVelocityRangeBox() const noexcept;
    void closeVelocityRangeBox();

    // The files, sorted by name with numbers in numeric order, as new samples.
    void addFiles (const juce::StringArray& files);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

private:
    // A boundary between two touching segments of one lane: the first velocity of the
    // upper one.
    struct Boundary
    {
        int lower = -1, upper = -1;
    };

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void padTreeChanged (const juce::ValueTree& tree);

    void rebuildSegments();
    int segmentOfSample (int sampleIndex) const;
    int engineLayerOfSample (int sampleIndex) const;
    int sampleOfEngineLayer (int layer) const;
    Boundary boundaryAt (juce::Point<float> position) const;
    int velocityNearest (float x) const;
    void showInfoFor (int segmentIndex);
    void showSampleMenu (int sampleIndex);
    void paintSegment (juce::Graphics& g, int segmentIndex);
    void paintAxis (juce::Graphics& g);

    BatterixAudioProcessor& processor;
    ALookAndFeel& look;
    InfoDisplay& infoLabel;
    juce::ValueTree padsData;
    PopupMenuLook menuLook;
    InfoText hoverInfo;

    int padIndex = 0;
    std::vector<PadSamplesTree::Sample> samples;
    std::vector<bool> missing;
    std::vector<Segment> segments;
    int numLanes = 1;
    int selectedSample = 0;
    int litSegment = -1;
    bool fileDragOver = false;

    // The boundary being dragged, with both segments' samples and ranges as the drag began.
    Boundary dragged;
    juce::Array<int> draggedLowerSamples, draggedUpperSamples;
    PadLayers::Range draggedLowerRange, draggedUpperRange;
    int draggedVelocity = 0;

    juce::Rectangle<float> bar, axisLabels;
    float fontHeight = 0.0f;

    // Owned here, not by the call-out's own callback: they go with the strip or the pad.
    std::unique_ptr<juce::Component> rangeBox;
    std::unique_ptr<juce::CallOutBox> rangeCallOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerStripComp)
};
