/*
 * Draws one pad's samples as segments along a velocity bar and turns mouse, menu, file-drop and
 * tree events into edits made through the processor. refresh() is the hub: it copies the pad's
 * samples and missing flags from the processor, clamps the selection, rebuilds segments and lanes,
 * repaints and calls onChange. Edits made here call it at once, while tree changes reach it later
 * through triggerAsyncUpdate. Segment rectangles depend on bar and fontHeight, which resized()
 * sets, so geometry means nothing before the first layout. A timer lights the segment whose sample
 * the engine last played, mapping engine layers to samples by skipping missing ones.
 */
#include "LayerStripComp.h"

#include "MidiPadsComp.h"
#include "VelocityRangeBox.h"
#include "../plugin/BatterixAudioProcessor.h"
#include "../look/ALookAndFeel.h"
#include "../state/PadsTree.h"
#include "../state/Settings.h"
#include "../state/UserDialogs.h"

#include <algorithm>

namespace
{
    // Proportions of the strip's own height.
    constexpr float fontOfHeight = 0.42f;
    constexpr float barInsetOfHeight = 0.1f;
    constexpr float tickRowOfHeight = 0.14f;
    constexpr float axisLabelWidthOfFont = 1.9f;
    constexpr float grabOfFont = 0.35f;
    // The boundary grab distance scales with the font but never drops below this many pixels, so a
    // small strip stays draggable.
    constexpr float minGrab = 3.0f;
    constexpr float segmentGap = 1.0f;
    constexpr float cornerOfLane = 0.15f;
    constexpr float outlineThickness = 1.5f;
    constexpr float litBrighten = 0.5f;
    // A lane shorter than this fraction of the font height gets no count text.
    constexpr float minTextLaneOfFont = 0.8f;
    // The range box's unit is three quarters of the strip's height, but at least 18 pixels: a
    // 40-pixel strip gives 30, a 20-pixel one 18.
    constexpr float rangeBoxUnitOfHeight = 0.75f;
    constexpr float minRangeBoxUnit = 18.0f;

    // Velocities where tick marks are drawn under the bar.
    constexpr int quarterMarks[] { 32, 64, 96 };
    constexpr int allMidiChannels = 0xffff;

    const juce::String sampleObjectPrefix { "SAMPLE " };
    const juce::String missingPrefix { "Missing: " };
    const juce::String boundaryFunc { "Velocity boundary" };
    const juce::String countPrefix { juce::CharPointer_UTF8 ("\xc3\x97") }; // the multiplication sign

    // Formats a range as low-high, for example 1-64.
    juce::String rangeText (PadLayers::Range range)
    {
        return juce::String (range.low) + "-" + juce::String (range.high);
    }

    // A kit's sample away from its full path may be known by its relative path alone,
    // which is no juce::File; both separate folders with "/".
    juce::String fileNameOf (const PadSamplesTree::Sample& sample)
    {
        // Uses the full path when it is set, else the relative one: "kit/snare/hit 2.wav" gives
        // "hit 2.wav".
        return (sample.file.isNotEmpty() ? sample.file : sample.fileRel).fromLastOccurrenceOf ("/", false, false);
    }
}

LayerStripComp::LayerStripComp (BatterixAudioProcessor& p, ALookAndFeel& editorLook, InfoDisplay& label)
    : processor (p),
      look (editorLook),
      infoLabel (label),
      padsData (p.padsTree),
      menuLook (&p.settings)
{
    // Listens to the whole pads tree; padTreeChanged filters out what is not this pad.
    padsData.addListener (this);
    // Polls at the pad grid's interval so the lit segment follows playback.
    startTimer (MidiPadsComp::timerIntervalMs);
}

LayerStripComp::~LayerStripComp()
{
    // Stops tree callbacks first, then deletes any open call-out together with the strip.
    padsData.removeListener (this);
    closeVelocityRangeBox();
}

//==============================================================================
void LayerStripComp::setPad (int newPad)
{
    // Only a different pad resets selection, light and range box; the same pad just rereads its
    // samples.
    if (newPad != padIndex)
    {
        // The selection resets to the first sample, since indices of the old pad mean nothing on
        // the new one.
        padIndex = newPad;
        selectedSample = 0;
        litSegment = -1;
        closeVelocityRangeBox();
    }

    refresh();
}

void LayerStripComp::refresh()
{
    // Any queued async refresh is dropped, since this call reads the current state anyway.
    cancelPendingUpdate();

    // Counted before samples is replaced, so a change in count can be detected.
    const auto previousCount = getNumSamples();
    samples = processor.getPadSamples (padIndex);

    // The box names its sample by number, which a sample added or removed may change.
    if (getNumSamples() != previousCount)
        closeVelocityRangeBox();

    // One flag per sample, kept parallel to samples; the engine-layer mapping counts on it.
    missing.assign (samples.size(), false);

    for (size_t i = 0; i < samples.size(); ++i)
        missing[i] = processor.isPadSampleMissing (padIndex, (int) i);

    // Keeps the selection a valid index, or 0 for an empty pad: with 3 samples a selection of 5
    // becomes 2.
    selectedSample = juce::jlimit (0, juce::jmax (0, getNumSamples() - 1), selectedSample);
    // Segments are rebuilt before repaint and onChange, so listeners see segments that match the
    // samples.
    rebuildSegments();
    repaint();

    if (onChange != nullptr)
        onChange();
}

void LayerStripComp::rebuildSegments()
{
    // Samples of equal ranges join one segment in pad order: samples 0 and 2 both at 1-64 give one
    // segment holding {0, 2}.
    segments.clear();

    for (int i = 0; i < getNumSamples(); ++i)
    {
        const auto range = samples[(size_t) i].range;
        const auto same = std::find_if (segments.begin(), segments.end(), [range] (const Segment& s) { return s.range == range; });

        if (same != segments.end())
            same->samples.add (i);
        else
            segments.push_back ({ range, { i }, 0 });
    }

    // Sorted by low, then high velocity; the greedy lane pass below needs segments in order of
    // their start.
    std::stable_sort (segments.begin(), segments.end(), [] (const Segment& a, const Segment& b) {
        return a.range.low != b.range.low ? a.range.low < b.range.low : a.range.high < b.range.high;
    });

    // Ranges that overlap go to lanes of their own: the first lane where the segment fits.
    std::vector<int> laneEnds;

    for (auto& segment : segments)
    {
        // A lane is free when its last segment ends below this one's low: with lanes ending at 64
        // and 100, a segment 65-127 goes into lane 0, one at 50-80 opens a third lane.
        const auto free = std::find_if (laneEnds.begin(), laneEnds.end(), [&] (int end) { return end < segment.range.low; });
        segment.lane = (int) (free - laneEnds.begin());

        if (free == laneEnds.end())
            laneEnds.push_back (segment.range.high);
        else
            *free = segment.range.high;
    }

    // At least one lane, so an empty pad still divides the bar's height without dividing by zero.
    numLanes = juce::jmax (1, (int) laneEnds.size());
}

void LayerStripComp::selectSample (int sampleIndex)
{
    // Out-of-range or unchanged indices do nothing, so onChange fires only on a real change.
    if (! juce::isPositiveAndBelow (sampleIndex, getNumSamples()) || sampleIndex == selectedSample)
        return;

    selectedSample = sampleIndex;
    repaint();

    if (onChange != nullptr)
        onChange();
}

int LayerStripComp::segmentOfSample (int sampleIndex) const
{
    // Each sample is in exactly one segment; an index in none, including -1, gives -1.
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].samples.contains (sampleIndex))
            return (int) i;

    return -1;
}

int LayerStripComp::sampleForSegment (int segmentIndex) const
{
    if (! juce::isPositiveAndBelow (segmentIndex, (int) segments.size()))
        return -1;

    const auto& members = segments[(size_t) segmentIndex].samples;
    // Prefers the selected sample when it belongs here, so clicks, menus and hover act on the
    // sample shown as selected.
    return members.contains (selectedSample) ? selectedSample : members.getFirst();
}

// The engine holds only the samples that loaded, in the pad's order.
int LayerStripComp::engineLayerOfSample (int sampleIndex) const
{
    // A missing sample has no engine layer.
    if (! juce::isPositiveAndBelow (sampleIndex, getNumSamples()) || missing[(size_t) sampleIndex])
        return -1;

    // Counts the loaded samples before this one: with missing = {false, true, false}, sample 2 is
    // engine layer 1.
    return (int) std::count (missing.begin(), missing.begin() + sampleIndex, false);
}

int LayerStripComp::sampleOfEngineLayer (int layer) const
{
    // The inverse mapping: the layer-th sample that is not missing; a negative layer or one past
    // the loaded count gives -1.
    for (int i = 0, loaded = 0; i < getNumSamples(); ++i)
        if (! missing[(size_t) i] && loaded++ == layer)
            return i;

    return -1;
}

ASamplerSound::Ptr LayerStripComp::getSelectedSound() const
{
    // Before the tree's news arrive the samples may be a step behind; a pad of one sample
    // needs none of them.
    if (getNumSamples() <= 1)
        return processor.synthManager.findSound (ASamplerSound::nameForPad (padIndex));

    // A missing selected sample gives null rather than a neighbouring layer's sound.
    const auto layer = engineLayerOfSample (selectedSample);
    return layer >= 0 ? processor.synthManager[padIndex].getLayerSound (layer) : nullptr;
}

//==============================================================================
juce::PopupMenu LayerStripComp::createSampleMenu (int sampleIndex)
{
    // Items are disabled rather than hidden for an index outside the pad's samples.
    const auto exists = juce::isPositiveAndBelow (sampleIndex, getNumSamples());

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLook);
    menu.addItem (replaceSampleItem, "Replace Sample...", exists);
    menu.addItem (removeSampleItem, "Remove Sample", exists);
    menu.addItem (velocityRangeItem, "Velocity Range...", exists);
    return menu;
}

void LayerStripComp::showSampleMenu (int sampleIndex)
{
    processor.settings.menuOpen = true;
    // The menu returns asynchronously; the SafePointer becomes null if the strip is deleted before
    // then.
    createSampleMenu (sampleIndex).showMenuAsync (juce::PopupMenu::Options(),
        [safeThis = SafePointer<LayerStripComp> (this), pad = padIndex, sampleIndex] (int itemId) {
            // The menu acts on the pad it was opened for, or not at all.
            if (safeThis != nullptr && safeThis->padIndex == pad)
                safeThis->sampleMenuResult (sampleIndex, itemId);
        });
}

void LayerStripComp::sampleMenuResult (int sampleIndex, int itemId)
{
    // Rechecked, because samples may have been removed while the menu was open.
    if (! juce::isPositiveAndBelow (sampleIndex, getNumSamples()))
        return;

    auto& settings = processor.settings;

    switch (itemId)
    {
        case replaceSampleItem:
            // A cancelled dialog changes nothing; a chosen file's folder becomes the next starting
            // directory.
            if (const auto chosen = UserDialogs::get().chooseFileToOpen (replaceSampleTitle, settings.lastDirectory,
                                                                         MidiPadsComp::sampleFilePatterns))
            {
                settings.lastDirectory = chosen->getParentDirectory();
                processor.replacePadSample (padIndex, sampleIndex, *chosen);
            }
            break;

        case removeSampleItem:
            processor.removePadSample (padIndex, sampleIndex);
            break;

        // Returns without refresh: opening the box edits nothing until its callback fires.
        case velocityRangeItem:
            showVelocityRangeBox (sampleIndex);
            return;

        // Item 0, a dismissed menu, and unknown IDs change nothing and skip the refresh.
        default:
            return;
    }

    // Rereads the pad at once instead of waiting for the tree's async message.
    refresh();
}

void LayerStripComp::showVelocityRangeBox (int sampleIndex)
{
    if (! juce::isPositiveAndBelow (sampleIndex, getNumSamples()))
        return;

    // Only one box at a time: any previous call-out goes first.
    closeVelocityRangeBox();
    // Selecting the sample highlights the segment whose range is being edited.
    selectSample (sampleIndex);

    const auto unit = juce::jmax (minRangeBoxUnit, (float) getHeight() * rangeBoxUnitOfHeight);
    // Sample index 1 gives a title such as "SAMPLE 2: snare.wav".
    const auto title = sampleObjectPrefix + juce::String (sampleIndex + 1) + ": " + fileNameOf (samples[(size_t) sampleIndex]);

    rangeBox = std::make_unique<VelocityRangeBox> (title, samples[(size_t) sampleIndex].range, unit,
        [safeThis = SafePointer<LayerStripComp> (this), pad = padIndex, sampleIndex] (PadLayers::Range range) {
            // The box may outlive a pad change; its edits go only to the pad it was opened for,
            // followed by an immediate reread.
            if (safeThis != nullptr && safeThis->padIndex == pad)
            {
                safeThis->processor.setPadSampleRange (pad, sampleIndex, range);
                safeThis->refresh();
            }
        });

    // Non-modal to the host: the box closes when the pointer clicks elsewhere, and never
    // waits for an answer.
    const auto target = getSegmentBounds (segmentOfSample (sampleIndex)).getSmallestIntegerContainer();
    // On a strip whose top-level window is on the desktop, the call-out lives inside that window
    // in its coordinates; otherwise it floats on the desktop at screen coordinates.
    auto* parent = getTopLevelComponent();
    const auto area = parent->isOnDesktop() ? parent->getLocalArea (this, target) : localAreaToGlobal (target);
    rangeCallOut = std::make_unique<juce::CallOutBox> (*rangeBox, area, parent->isOnDesktop() ? parent : nullptr);
    // Takes keyboard focus, has no callback and is not deleted when dismissed, so rangeCallOut
    // keeps ownership.
    rangeCallOut->enterModalState (true, nullptr, false);
}

juce::Component* LayerStripComp::getVelocityRangeBox() const noexcept
{
    // A click elsewhere hides the call-out; it is deleted with the next one.
    return rangeCallOut != nullptr && rangeCallOut->isVisible() ? rangeBox.get() : nullptr;
}

void LayerStripComp::closeVelocityRangeBox()
{
    // The call-out goes before the box it shows, so it never holds a deleted component.
    rangeCallOut.reset();
    rangeBox.reset();
}

//==============================================================================
void LayerStripComp::addFiles (const juce::StringArray& files)
{
    // Paths become files so they can be sorted by name without their folders.
    juce::Array<juce::File> sorted;

    for (const auto& path : files)
        sorted.add (juce::File (path));

    struct NaturalNameOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareNatural (b.getFileName());
        }
    } order;

    // A stable sort: files with equal names keep the order they were given in, and "hit 2" comes
    // before "hit 10".
    sorted.sort (order, true);

    // New samples are appended, so the first of them sits at the old count.
    const auto firstNew = getNumSamples();

    // An empty list or a failed add leaves the pad and the selection as they were.
    if (! sorted.isEmpty() && processor.addPadSamples (padIndex, sorted))
    {
        refresh();
        selectSample (firstNew);
    }
}

//==============================================================================
juce::Rectangle<float> LayerStripComp::getSegmentBounds (int segmentIndex) const
{
    // An invalid index gives an empty rectangle, which contains no point and draws nothing.
    if (! juce::isPositiveAndBelow (segmentIndex, (int) segments.size()))
        return {};

    const auto& segment = segments[(size_t) segmentIndex];
    // Lanes split the bar's height evenly; each segment spans from its low velocity's left edge to
    // the edge past its high one. With an axis of 1..127 over 254 pixels, 1-64 runs from bar x + 0
    // to x + 128.
    const auto laneHeight = bar.getHeight() / (float) numLanes;
    const auto left = xOfVelocity (segment.range.low);
    const auto right = xOfVelocity (segment.range.high + 1);

    return { left, bar.getY() + laneHeight * (float) segment.lane, right - left, laneHeight };
}

float LayerStripComp::xOfVelocity (int velocity) const noexcept
{
    // Each velocity gets an equal slice of the bar; the result is that slice's left edge.
    constexpr auto numVelocities = (float) (PadLayers::highestVelocity - PadLayers::lowestVelocity + 1);
    return bar.getX() + bar.getWidth() * (float) (velocity - PadLayers::lowestVelocity) / numVelocities;
}

int LayerStripComp::velocityNearest (float x) const
{
    constexpr auto numVelocities = (float) (PadLayers::highestVelocity - PadLayers::lowestVelocity + 1);
    // A zero-width bar maps every x to the lowest velocity.
    const auto fraction = bar.getWidth() > 0.0f ? (x - bar.getX()) / bar.getWidth() : 0.0f;
    // Rounds to the nearest slice edge: with an axis of 1..127 over 254 pixels, x = bar x + 130
    // gives 1 + 65 = 66, whose left edge is there.
    return PadLayers::lowestVelocity + juce::roundToInt (fraction * numVelocities);
}

int LayerStripComp::segmentAt (juce::Point<float> position) const
{
    for (size_t i = 0; i < segments.size(); ++i)
        if (getSegmentBounds ((int) i).contains (position))
            return (int) i;

    return -1;
}

LayerStripComp::Boundary LayerStripComp::boundaryAt (juce::Point<float> position) const
{
    const auto grab = juce::jmax (minGrab, fontHeight * grabOfFont);
    Boundary nearest;
    auto nearestDistance = grab;

    // Every ordered pair is checked: only segments in one lane where the upper starts right after
    // the lower ends, as 1-64 and 65-127, form a boundary.
    for (size_t a = 0; a < segments.size(); ++a)
    {
        for (size_t b = 0; b < segments.size(); ++b)
        {
            const auto& lower = segments[a];
            const auto& upper = segments[b];

            if (lower.lane != upper.lane || lower.range.high + 1 != upper.range.low)
                continue;

            const auto lane = getSegmentBounds ((int) b);
            const auto distance = std::abs (position.x - lane.getX());

            // The point must be within the upper segment's lane height; the closest edge within
            // grab wins, and on a tie the later pair.
            if (position.y >= lane.getY() && position.y < lane.getBottom() && distance <= nearestDistance)
            {
                nearest = { (int) a, (int) b };
                nearestDistance = distance;
            }
        }
    }

    // Both indices stay -1 when no boundary is in reach.
    return nearest;
}

//==============================================================================
void LayerStripComp::paint (juce::Graphics& g)
{
    // Axis first, so segments paint over the grey bar.
    paintAxis (g);

    for (size_t i = 0; i < segments.size(); ++i)
        paintSegment (g, (int) i);

    // Drawn last, so the drop outline stays on top of segments.
    if (fileDragOver)
    {
        g.setColour (look.blue);
        g.drawRect (bar, outlineThickness);
    }
}

void LayerStripComp::paintAxis (juce::Graphics& g)
{
    g.setColour (look.controlGrey);
    g.fillRect (bar);

    g.setColour (look.midGrey);
    g.setFont (juce::Font (fontHeight));
    // The lowest and highest velocities label the margins left and right of the bar that resized()
    // leaves.
    g.drawText (juce::String (PadLayers::lowestVelocity), axisLabels.withRight (bar.getX()),
                juce::Justification::centred, false);
    g.drawText (juce::String (PadLayers::highestVelocity), axisLabels.withLeft (bar.getRight()),
                juce::Justification::centred, false);

    // Quarter marks below the bar, so that a range can be read off at a glance.
    const auto tickTop = bar.getBottom();
    const auto tickBottom = tickTop + (float) getHeight() * tickRowOfHeight;

    // Rounded to whole pixels so the marks stay crisp.
    for (auto velocity : quarterMarks)
        g.drawVerticalLine (juce::roundToInt (xOfVelocity (velocity)), tickTop, tickBottom);
}

void LayerStripComp::paintSegment (juce::Graphics& g, int segmentIndex)
{
    const auto& segment = segments[(size_t) segmentIndex];
    // Shrunk by half the gap on every side, so neighbouring segments show a gap between them.
    const auto area = getSegmentBounds (segmentIndex).reduced (segmentGap * 0.5f, segmentGap * 0.5f);
    const auto corner = area.getHeight() * cornerOfLane;
    const auto holdsSelection = segment.samples.contains (selectedSample);
    const auto isLit = segmentIndex == litSegment;

    // Selection picks the base colour and lighting only brightens it, so a lit selected segment
    // stays distinct from a lit unselected one.
    auto fill = holdsSelection ? look.padHighlight : look.padLoaded;
    if (isLit)
        fill = fill.brighter (litBrighten);

    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);

    if (isLit)
    {
        g.setColour (look.brightGrey);
        g.drawRoundedRectangle (area.reduced (outlineThickness * 0.5f), corner, outlineThickness);
    }

    const auto anyMissing = std::any_of (segment.samples.begin(), segment.samples.end(),
                                         [this] (int s) { return missing[(size_t) s]; });
    // Drawn after the lit outline on the same path, so a segment holding a missing sample always
    // shows red.
    if (anyMissing)
    {
        g.setColour (look.red);
        g.drawRoundedRectangle (area.reduced (outlineThickness * 0.5f), corner, outlineThickness);
    }

    // The count of samples sharing the range; the selected one's place among them.
    const auto count = segment.samples.size();

    // Only for shared segments, and only when the lane is tall enough: the selected third of four
    // reads "3/4", an unselected segment of four shows the sign and 4.
    if (count > 1 && area.getHeight() >= fontHeight * minTextLaneOfFont)
    {
        const auto text = holdsSelection ? juce::String (segment.samples.indexOf (selectedSample) + 1) + "/" + juce::String (count)
                                         : countPrefix + juce::String (count);
        g.setColour (look.brightGrey);
        // The font never grows taller than the lane.
        g.setFont (juce::Font (juce::jmin (fontHeight, area.getHeight())));
        g.drawText (text, area, juce::Justification::centred, false);
    }
}

// With a height of 50: font 21, label margins 39.9, inset 5, tick row 7, so the bar is 33 tall.
void LayerStripComp::resized()
{
    const auto h = (float) getHeight();
    fontHeight = h * fontOfHeight;

    const auto labelWidth = fontHeight * axisLabelWidthOfFont;
    const auto inset = h * barInsetOfHeight;
    const auto tickRow = h * tickRowOfHeight;

    // The labels take the full width at the bar's height; paintAxis trims them to each side of the
    // bar.
    axisLabels = getLocalBounds().toFloat();
    bar = { labelWidth, inset, juce::jmax (0.0f, (float) getWidth() - 2.0f * labelWidth),
            juce::jmax (0.0f, h - 2.0f * inset - tickRow) };
    axisLabels = axisLabels.withY (bar.getY()).withHeight (bar.getHeight());
}

//==============================================================================
void LayerStripComp::showInfoFor (int segmentIndex)
{
    // Hovering over no segment leaves the label as it was.
    const auto sampleIndex = sampleForSegment (segmentIndex);

    if (sampleIndex < 0)
        return;

    const auto& sample = samples[(size_t) sampleIndex];

    hoverInfo.object = sampleObjectPrefix + juce::String (sampleIndex + 1);
    // A missing sample's name is prefixed so the label tells why it is outlined in red.
    hoverInfo.func = (missing[(size_t) sampleIndex] ? missingPrefix : juce::String()) + fileNameOf (sample);
    hoverInfo.value = rangeText (sample.range);
    infoLabel.showInfo (hoverInfo);
}

void LayerStripComp::mouseMove (const juce::MouseEvent& event)
{
    const auto boundary = boundaryAt (event.position);
    // The resize cursor marks where a press would start a boundary drag.
    setMouseCursor (boundary.upper >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    showInfoFor (segmentAt (event.position));
}

void LayerStripComp::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void LayerStripComp::mouseDown (const juce::MouseEvent& event)
{
    // Any drag left from an earlier press is dropped first.
    dragged = {};
    const auto segmentIndex = segmentAt (event.position);

    // A right click selects the sample it acts on before the menu opens; over empty space nothing
    // opens.
    if (event.mods.isPopupMenu())
    {
        if (const auto sampleIndex = sampleForSegment (segmentIndex); sampleIndex >= 0)
        {
            selectSample (sampleIndex);
            showSampleMenu (sampleIndex);
        }

        return;
    }

    // A boundary wins over the segment under it, since boundaries lie on segment edges.
    if (const auto boundary = boundaryAt (event.position); boundary.upper >= 0)
    {
        dragged = boundary;
        const auto& lower = segments[(size_t) boundary.lower];
        const auto& upper = segments[(size_t) boundary.upper];
        // Samples and ranges are copied, because each drag step's refresh rebuilds and reorders
        // segments.
        draggedLowerSamples = lower.samples;
        draggedUpperSamples = upper.samples;
        draggedLowerRange = lower.range;
        draggedUpperRange = upper.range;
        draggedVelocity = upper.range.low;
        return;
    }

    if (segmentIndex < 0)
        return;

    // Again on a segment of several samples: the next of them.
    const auto& members = segments[(size_t) segmentIndex].samples;
    const auto at = members.indexOf (selectedSample);
    // With members {1, 4, 6} and 6 selected, the click wraps to 1; a segment not holding the
    // selection starts at its first.
    selectSample (at >= 0 ? members[(at + 1) % members.size()] : members.getFirst());
    showInfoFor (segmentIndex);
}

void LayerStripComp::mouseDrag (const juce::MouseEvent& event)
{
    if (dragged.upper < 0)
        return;

    // Each side keeps at least one velocity.
    const auto velocity = juce::jlimit (draggedLowerRange.low + 1, draggedUpperRange.high, velocityNearest (event.position.x));

    // Movement within one velocity slice writes nothing.
    if (velocity == draggedVelocity)
        return;

    draggedVelocity = velocity;

    // Every sample of both segments moves together, so segments sharing a range stay one segment.
    for (auto sampleIndex : draggedLowerSamples)
        processor.setPadSampleRange (padIndex, sampleIndex, { draggedLowerRange.low, velocity - 1 });

    for (auto sampleIndex : draggedUpperSamples)
        processor.setPadSampleRange (padIndex, sampleIndex, { velocity, draggedUpperRange.high });

    // Rereads at once so the new edge shows during the drag.
    refresh();
    infoLabel.showInfo ({ InfoText::padObject (padIndex), boundaryFunc, juce::String (velocity) });
}

void LayerStripComp::mouseUp (const juce::MouseEvent&)
{
    // Ends any drag; mouseDrag does nothing until a new press finds a boundary.
    dragged = {};
}

//==============================================================================
bool LayerStripComp::isInterestedInFileDrag (const juce::StringArray&)
{
    // Whether a file can be read is found out by loading it.
    return true;
}

void LayerStripComp::fileDragEnter (const juce::StringArray&, int, int)
{
    // Repaints so the bar gets its drop outline.
    fileDragOver = true;
    repaint();
}

void LayerStripComp::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void LayerStripComp::filesDropped (const juce::StringArray& files, int, int)
{
    // No drag-exit follows a drop.
    fileDragOver = false;
    repaint();
    // Added after the outline is cleared, so a slow load does not keep it shown.
    addFiles (files);
}

//==============================================================================
void LayerStripComp::timerCallback()
{
    // Lit while the pad's note sounds, as the pad itself is in the grid.
    const auto note = processor.getPadNote (padIndex);
    auto lit = -1;

    // While the pad's note is held on any channel, lights the segment of the engine's last played
    // layer; a layer that maps to no sample gives -1, and nothing lights.
    if (processor.keyboardState.isNoteOnForChannels (allMidiChannels, note))
        lit = segmentOfSample (sampleOfEngineLayer (processor.synthManager[padIndex].getLastPlayedLayer()));

    // Repaints only on a change, since this runs on every tick.
    if (lit != litSegment)
    {
        litSegment = lit;
        repaint();
    }
}

void LayerStripComp::handleAsyncUpdate()
{
    // Queued by padTreeChanged; runs on the message thread, after the engine has had its turn.
    refresh();
}

// The tree is written before the engine holds the new sounds, and a host may restore
// on its own thread: the strip reads the pad once the message loop comes round.
void LayerStripComp::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    padTreeChanged (tree);
}

void LayerStripComp::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    padTreeChanged (parent);
}

void LayerStripComp::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    padTreeChanged (parent);
}

void LayerStripComp::padTreeChanged (const juce::ValueTree& tree)
{
    // The pad's node as it is now, compared by identity with the changed tree.
    const auto pad = getPadChild (padsData, padIndex);

    // Changes to the pad, its direct children or the list of pads itself queue a refresh; several
    // in one turn of the message loop give a single refresh.
    if (tree == pad || tree.getParent() == pad || tree == padsData)
        triggerAsyncUpdate();
}
