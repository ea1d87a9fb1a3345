#include "MidiPadsComp.h"

#include "MidiNoteBox.h"
#include "SampleDisplayName.h"
#include "../engine/ASamplerSound.h"
#include "../engine/ChokeGroups.h"
#include "../engine/PadNotes.h"
#include "../plugin/BatterixAudioProcessor.h"
#include "../look/ALookAndFeel.h"
#include "../state/PadSamples.h"
#include "../state/PadsTree.h"
#include "../state/Settings.h"
#include "../state/UserDialogs.h"

namespace
{
    // Every proportion below is of the grid's or the pad's own size.
    constexpr float cellOfGrid = 1.0f / (float) MidiPadsComp::padsPerRow;
    constexpr float marginOfGridHeight = 0.01f;
    constexpr float bottomRowOfGridHeight = 0.75f;

    constexpr float bodyInsetOfPadHeight = 0.04f;
    constexpr float ringInsetOfPadHeight = 0.03f;
    constexpr float hoverBrighten = 0.4f;
    constexpr float dropTargetDarken = 1.0f;
    constexpr float textInsetOfCellWidth = 0.05f;
    constexpr float numberFontOfCellWidth = 0.12f;
    constexpr float nameFontOfCellWidth = 0.2f;
    constexpr float nameHorizontalScale = 0.8f;
    constexpr float markSizeOfCellHeight = 0.15f;
    constexpr float markInsetOfCellHeight = 0.03f;
    constexpr float chokeGroupFontOfCellWidth = 0.09f;
    constexpr float sampleCountGapOfFont = 0.5f;
    constexpr float missingFontOfCellWidth = 0.09f;
    constexpr float noteBoxUnitOfCellHeight = 0.2f;
    constexpr float minNoteBoxUnit = 18.0f;

    constexpr float switchThreshold = 0.5f;

    const juce::String noPadName { "-" };
    const juce::String missingMarkText { "MISSING" };
    const juce::String learnText { "Learn" };
    const juce::String sampleCountPrefix { juce::CharPointer_UTF8 ("\xc3\x97") }; // the multiplication sign
}

MidiPadsComp::MidiPadsComp (BatterixAudioProcessor& p, juce::AudioProcessorValueTreeState& params,
                            ALookAndFeel& editorLook, InfoDisplay& label)
    : processor (p),
      parameters (params),
      settings (p.settings),
      synthManager (p.synthManager),
      look (editorLook),
      menuLook (&p.settings),
      keyboardState (p.keyboardState),
      infoLabel (label)
{
    padsData = processor.padsTree;
    processor.padsTree.addListener (this);
    keyboardState.addListener (this);

    mouseOverPads.insertMultiple (0, -1, maxMouseSources);
    mouseDownPads.insertMultiple (0, -1, maxMouseSources);
    mouseDownNotes.insertMultiple (0, -1, maxMouseSources);

    startTimer (timerIntervalMs);
}

MidiPadsComp::~MidiPadsComp()
{
    keyboardState.removeListener (this);
    processor.padsTree.removeListener (this);
    closeMidiNoteBox();

    if (escapeListenedTo != nullptr)
        escapeListenedTo->removeKeyListener (&escapeListener);

    // Nobody would show the pad waiting, nor hand it its note, once the editor is closed.
    if (learnStartedFor >= 0 && processor.getNoteLearnPad() == learnStartedFor)
        processor.cancelNoteLearn();

    // An open pad menu draws with menuLook, which goes with the grid.
    if (padMenuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
void MidiPadsComp::drawPad (int padIndex, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                            juce::Colour textColour, bool isActive, bool isDropTarget)
{
    const auto pw = padWidth, ph = padHeight;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    const auto c = bodyInsetOfPadHeight * h;
    const juce::Rectangle<float> body (x + c, y + c, juce::jmax (0.0f, w - 2.0f * c), juce::jmax (0.0f, h - 2.0f * c));
    const auto ringInset = ringInsetOfPadHeight * h;
    const juce::Rectangle<float> ring (x + ringInset, y + ringInset,
                                       juce::jmax (0.0f, w - 2.0f * ringInset), juce::jmax (0.0f, h - 2.0f * ringInset));

    const auto bodyColour = isActive ? look.padHighlight : (padHasSample (padIndex) ? look.padLoaded : look.padEmpty);
    g.setColour (bodyColour);
    g.fillRoundedRectangle (body, c);

    if (isOver && ! isDown)
    {
        g.setColour (isActive ? look.padHighlight : look.padLoaded.brighter (hoverBrighten));
        g.fillRoundedRectangle (body, c);
    }

    // Waiting for a note outweighs sounding one: the wait lasts until the player acts.
    const auto isLearning = processor.getNoteLearnPad() == padIndex;

    if (isDown || isLearning)
    {
        g.setColour (isLearning ? look.yellow : bodyColour);
        g.drawRoundedRectangle (ring, c, c);
    }

    if (isDropTarget)
    {
        g.setColour (look.padHighlight.darker (dropTargetDarken));
        g.fillRoundedRectangle (body, c);
    }

    const auto textInset = textInsetOfCellWidth * pw;
    const juce::Rectangle<float> textArea (x + textInset, y + textInset,
                                           juce::jmax (0.0f, w - 2.0f * textInset), juce::jmax (0.0f, h - 2.0f * textInset));

    g.setColour (textColour);
    g.setFont (juce::Font (numberFontOfCellWidth * pw));
    g.drawText (juce::String (padIndex + 1), textArea, juce::Justification::bottomLeft, false);

    if (const auto name = getPadText (padIndex); name.isNotEmpty())
    {
        juce::Font nameFont (nameFontOfCellWidth * pw);
        nameFont.setHorizontalScale (nameHorizontalScale);
        g.setFont (nameFont);
        g.drawText (name, textArea, juce::Justification::centred, true);
    }

    const auto chokeGroupWidth = drawChokeGroup (g, padIndex, textArea);
    drawSampleCount (g, padIndex, textArea.withTrimmedRight (chokeGroupWidth));

    // Bottom right, the one corner left free, as small as the choke group: a note for
    // the player, below the name that says what the pad is.
    g.setColour (isLearning ? look.yellow : textColour);
    g.setFont (juce::Font (chokeGroupFontOfCellWidth * pw));
    g.drawText (getNoteCornerText (padIndex), textArea, juce::Justification::bottomRight, false);

    // A pad whose sample was away when the kit or session was opened keeps its name and
    // path; the mark says why it is silent.
    if (processor.isPadSampleMissing (padIndex))
    {
        g.setColour (look.red);
        g.setFont (juce::Font (missingFontOfCellWidth * pw, juce::Font::bold));
        g.drawText (missingMarkText, textArea, juce::Justification::centredTop, false);
    }

    const auto s = markSizeOfCellHeight * ph;
    const auto d = markInsetOfCellHeight * ph;
    const juce::Rectangle<float> mark (x + c + d, y + c + d,
                                       juce::jmax (0.0f, juce::jmin (body.getWidth(), s) - 2.0f * d),
                                       juce::jmax (0.0f, juce::jmin (body.getHeight(), s) - 2.0f * d));

    const auto& synth = synthManager[padIndex];

    if (synth.soloParam->get())
    {
        g.setColour (look.yellow);
        g.fillRect (mark);
    }
    else if (synth.isSilenced())
    {
        g.setColour (look.red);
        g.fillRect (mark);
    }
}

float MidiPadsComp::drawChokeGroup (juce::Graphics& g, int padIndex, juce::Rectangle<float> textArea)
{
    const auto group = readChokeGroup (getPadChild (padsData, padIndex));

    if (! ChokeGroups::isGroup (group))
        return 0.0f;

    // Top right, away from the mute/solo mark and the pad's own number; "C" keeps it from
    // reading as a second pad number.
    const juce::Font font (chokeGroupFontOfCellWidth * padWidth);
    const auto text = "C" + juce::String (group);
    g.setFont (font);
    g.drawText (text, textArea, juce::Justification::topRight, false);
    return font.getStringWidthFloat (text) + font.getHeight() * sampleCountGapOfFont;
}

void MidiPadsComp::drawSampleCount (juce::Graphics& g, int padIndex, juce::Rectangle<float> textArea)
{
    // A pad of one sample shows nothing new.
    const auto count = 1 + PadSamplesTree::numExtraLayers (getPadChild (padsData, padIndex));

    if (count < 2)
        return;

    // In the choke group's size, left of it: both read as small notes on the pad.
    g.setFont (juce::Font (chokeGroupFontOfCellWidth * padWidth));
    g.drawText (sampleCountPrefix + juce::String (count), textArea, juce::Justification::topRight, false);
}

juce::String MidiPadsComp::getNoteCornerText (int padIndex) const
{
    return processor.getNoteLearnPad() == padIndex ? learnText : PadNotes::nameOf (processor.getPadNote (padIndex));
}

juce::String MidiPadsComp::getPadText (int padIndex)
{
    return getPadChild (padsData, padIndex).getProperty (PadsTreeIds::padText).toString();
}

bool MidiPadsComp::mouseDownOnPad (int padIndex, const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown())
    {
        selectPad (padIndex);

        // A click on the pad that waits for its note takes the wait back; it plays nothing.
        if (processor.getNoteLearnPad() == padIndex)
        {
            cancelNoteLearn();
            return false;
        }

        pressPlaysNote = true;
        return true;
    }

    if (event.mods.isRightButtonDown())
        showPadMenu (padIndex);

    return false;
}

bool MidiPadsComp::mouseDraggedToPad (int, const juce::MouseEvent&)
{
    pressPlaysNote = false;
    return false;
}

void MidiPadsComp::mouseUpOnPad (int, const juce::MouseEvent&)
{
}

//==============================================================================
void MidiPadsComp::selectPad (int padIndex)
{
    settings.setActivePad (padIndex);
    sendChangeMessage();
    repaint();
}

juce::Rectangle<float> MidiPadsComp::getPadBounds (int padIndex) const
{
    const auto gridHeight = (float) getHeight();
    const auto margin = gridHeight * marginOfGridHeight;

    return { (float) (padIndex % padsPerRow) * padWidth + margin,
             gridHeight * bottomRowOfGridHeight - (float) (padIndex / padsPerRow) * padHeight + margin,
             padWidth - 2.0f * margin,
             padHeight - 2.0f * margin };
}

int MidiPadsComp::padAtPosition (juce::Point<float> position, float& positionVelocity)
{
    positionVelocity = 0.0f;

    if (! reallyContains (position, true))
        return -1;

    for (int padIndex = 0; padIndex < numPadsInGrid; ++padIndex)
    {
        if (getPadBounds (padIndex).contains (position))
        {
            // The remainder is taken of the grid's own y, so the velocity restarts
            // at every row boundary of the cells, not at each pad's top.
            const auto wholeCellHeight = (int) padHeight;

            if (wholeCellHeight <= 0)
                positionVelocity = 1.0f; // a cell under one pixel: every point is its top
            else
                positionVelocity = juce::jmax (0.0f, std::abs (1.0f - (float) ((int) position.y % wholeCellHeight) / padHeight));

            return padIndex;
        }
    }

    return -1;
}

void MidiPadsComp::repaintPad (int padIndex)
{
    if (isPad (padIndex))
        repaint (getPadBounds (padIndex).getSmallestIntegerContainer());
}

bool MidiPadsComp::isHeldByAnySource (int midiNote) const
{
    return mouseDownNotes.contains (midiNote);
}

void MidiPadsComp::updatePadUnderMouse (juce::Point<float> position, bool isDown, int mouseSourceIndex)
{
    if (! juce::isPositiveAndBelow (mouseSourceIndex, maxMouseSources))
        return;

    float positionVelocity = 0.0f;
    const auto pad = padAtPosition (position, positionVelocity);
    const auto oldOver = mouseOverPads.getUnchecked (mouseSourceIndex);
    const auto oldDown = mouseDownPads.getUnchecked (mouseSourceIndex);
    const auto eventVelocity = useMousePositionForVelocity ? velocity * positionVelocity : velocity;

    // Stops the note this source sent, unless another source still holds it.
    const auto release = [&]
    {
        const auto sentNote = mouseDownNotes.getUnchecked (mouseSourceIndex);
        mouseDownPads.set (mouseSourceIndex, -1);
        mouseDownNotes.set (mouseSourceIndex, -1);

        if (! isHeldByAnySource (sentNote))
            keyboardState.noteOff (midiChannel, sentNote, eventVelocity);
    };

    if (pad != oldOver)
    {
        repaintPad (oldOver);
        repaintPad (pad);
        mouseOverPads.set (mouseSourceIndex, pad);
    }

    if (isDown && pad != oldDown)
    {
        if (oldDown >= 0)
            release();

        // Pads that share a note are one key: a second pointer on it neither replays nor stops it.
        if (const auto note = pad >= 0 ? processor.getPadNote (pad) : -1;
            note >= 0 && ! isHeldByAnySource (note) && pressPlaysNote)
        {
            keyboardState.noteOn (midiChannel, note, eventVelocity);
            mouseDownPads.set (mouseSourceIndex, pad);
            mouseDownNotes.set (mouseSourceIndex, note);
        }
    }

    if (! isDown && oldDown >= 0)
        release();

    if (pad >= 0)
    {
        hoverInfo.object = InfoText::padObject (pad);
        const auto name = getPadText (pad);
        hoverInfo.func = name.isNotEmpty() ? name : noPadName;
        const auto note = processor.getPadNote (pad);
        hoverInfo.value = processor.getNoteLearnPad() == pad ? learnText
                                                             : PadNotes::nameOf (note) + " (" + juce::String (note) + ")";
        infoLabel.showInfo (hoverInfo);
    }
}

//==============================================================================
juce::PopupMenu MidiPadsComp::createPadMenu (int padIndex)
{
    const auto hasSample = padHasSample (padIndex);
    const auto* mute = getPadParameter (PadParameter::isMute, padIndex);
    const auto* solo = getPadParameter (PadParameter::isSolo, padIndex);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLook);
    menu.addItem (loadSampleItem, "Load sample...");
    menu.addItem (clearPadItem, "Clear Pad");
    menu.addSeparator();
    menu.addItem (muteItem, "Mute", hasSample, mute->getValue() != 0.0f);
    menu.addItem (soloItem, "Solo", hasSample, solo->getValue() != 0.0f);

    const auto currentGroup = processor.getPadChokeGroup (padIndex);
    juce::PopupMenu groups;
    groups.setLookAndFeel (&menuLook);
    groups.addItem (chokeGroupNoneItem, "None", true, currentGroup == ChokeGroups::none);

    for (int group = 1; group <= ChokeGroups::count; ++group)
        groups.addItem (chokeGroupNoneItem + group, juce::String (group), true, currentGroup == group);

    // Like mute and solo, a group belongs to a loaded pad: an empty pad is restored empty.
    menu.addSubMenu (chokeGroupMenuName, groups, hasSample);

    // A pad's note is its place on the controller: empty pads have one too.
    menu.addSeparator();
    menu.addItem (midiNoteItem, "MIDI Note...");
    menu.addItem (learnNoteItem, "Learn MIDI Note", true, processor.getNoteLearnPad() == padIndex);

    // Layers join a pad that names a sample (a missing one too); an empty pad takes its
    // first sample from "Load sample...".
    if (! processor.getPadSamples (padIndex).empty())
    {
        const auto pick = processor.getPadLayerPick (padIndex);
        juce::PopupMenu picks;
        picks.setLookAndFeel (&menuLook);
        picks.addItem (layerPickCycleItem, "Cycle", true, pick == PadLayers::Pick::cycle);
        picks.addItem (layerPickRandomItem, "Random", true, pick == PadLayers::Pick::random);

        menu.addSeparator();
        menu.addItem (addSampleLayerItem, "Add Sample Layer...");
        menu.addSubMenu (layerPickMenuName, picks);
    }

    return menu;
}

void MidiPadsComp::showPadMenu (int padIndex)
{
    // Whatever the menu does, it does to the pad that was pressed.
    selectPad (padIndex);

    auto menu = createPadMenu (padIndex);
    settings.menuOpen = true;
    padMenuShowing = true;
    menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (padMenuClosed, this));
}

void MidiPadsComp::padMenuClosed (int itemId, MidiPadsComp* grid)
{
    if (grid != nullptr)
    {
        grid->padMenuShowing = false;
        grid->padMenuResult (itemId);
    }
}

void MidiPadsComp::padMenuResult (int itemId)
{
    const auto padIndex = settings.activePadIndex;

    switch (itemId)
    {
        case loadSampleItem:
            if (const auto chosen = UserDialogs::get().chooseFileToOpen (loadSampleTitle, settings.lastDirectory, sampleFilePatterns))
            {
                settings.lastDirectory = chosen->getParentDirectory();
                const auto path = chosen->getFullPathName();
                processor.loadPadSample (padIndex, path, sampleDisplayName (path));
            }
            break;

        case clearPadItem:
            processor.clearPad (padIndex);
            break;

        case muteItem:
            togglePadParameter (PadParameter::isMute, padIndex);
            break;

        case soloItem:
            togglePadParameter (PadParameter::isSolo, padIndex);
            break;

        case addSampleLayerItem:
            if (const auto chosen = UserDialogs::get().chooseFileToOpen (addSampleLayerTitle, settings.lastDirectory, sampleFilePatterns))
            {
                settings.lastDirectory = chosen->getParentDirectory();
                processor.addPadSample (padIndex, *chosen);
            }
            break;

        case midiNoteItem:
            showMidiNoteBox (padIndex);
            break;

        case learnNoteItem:
            toggleNoteLearn (padIndex);
            break;

        case layerPickCycleItem:
            processor.setPadLayerPick (padIndex, PadLayers::Pick::cycle);
            break;

        case layerPickRandomItem:
            processor.setPadLayerPick (padIndex, PadLayers::Pick::random);
            break;

        default:
            if (itemId >= chokeGroupNoneItem && itemId <= chokeGroupNoneItem + ChokeGroups::count)
                processor.setPadChokeGroup (padIndex, itemId - chokeGroupNoneItem);
            break;
    }

    // The edit panel refreshes after a load or a clear.
    sendChangeMessage();
}

void MidiPadsComp::showMidiNoteBox (int padIndex)
{
    if (! isPad (padIndex))
        return;

    closeMidiNoteBox();

    const auto unit = juce::jmax (minNoteBoxUnit, padHeight * noteBoxUnitOfCellHeight);
    const auto title = "Pad " + juce::String (padIndex + 1) + " MIDI Note";

    noteBoxPad = padIndex;
    noteBox = std::make_unique<MidiNoteBox> (title, processor.getPadNote (padIndex), unit,
        [safeThis = SafePointer<MidiPadsComp> (this), padIndex] (int note) {
            if (safeThis != nullptr)
                safeThis->processor.setPadNote (padIndex, note);
        });

    // Non-modal to the host: the box closes when the pointer clicks elsewhere, and never
    // waits for an answer.
    const auto target = getPadBounds (padIndex).getSmallestIntegerContainer();
    auto* parent = getTopLevelComponent();
    const auto area = parent->isOnDesktop() ? parent->getLocalArea (this, target) : localAreaToGlobal (target);
    noteCallOut = std::make_unique<juce::CallOutBox> (*noteBox, area, parent->isOnDesktop() ? parent : nullptr);
    noteCallOut->enterModalState (true, nullptr, false);
}

juce::Component* MidiPadsComp::getMidiNoteBox() const noexcept
{
    // A click elsewhere hides the call-out; it is deleted with the next one.
    return noteCallOut != nullptr && noteCallOut->isVisible() ? noteBox.get() : nullptr;
}

void MidiPadsComp::closeMidiNoteBox()
{
    noteCallOut.reset();
    noteBox.reset();
    noteBoxPad = -1;
}

void MidiPadsComp::toggleNoteLearn (int padIndex)
{
    if (! isPad (padIndex))
        return;

    if (processor.getNoteLearnPad() == padIndex)
    {
        cancelNoteLearn();
        return;
    }

    processor.startNoteLearn (padIndex);
    learnStartedFor = padIndex;

    // Escape takes the wait back: the grid takes the keys while a pad waits, and hears
    // them at the top of the window when something else there has them.
    setWantsKeyboardFocus (true);

    if (isShowing())
        grabKeyboardFocus();

    if (escapeListenedTo == nullptr)
    {
        escapeListenedTo = getTopLevelComponent();
        escapeListenedTo->addKeyListener (&escapeListener);
    }

    noteLearnChanged();
}

void MidiPadsComp::cancelNoteLearn()
{
    processor.cancelNoteLearn();
    noteLearnChanged();
}

void MidiPadsComp::noteLearnChanged()
{
    const auto waiting = processor.getNoteLearnPad();

    if (waiting == shownLearnPad)
        return;

    repaintPad (shownLearnPad);
    repaintPad (waiting);
    shownLearnPad = waiting;

    if (waiting < 0)
    {
        learnStartedFor = -1;
        setWantsKeyboardFocus (false);

        if (escapeListenedTo != nullptr)
            escapeListenedTo->removeKeyListener (&escapeListener);

        escapeListenedTo = nullptr;
    }
}

juce::RangedAudioParameter* MidiPadsComp::getPadParameter (PadParameter kind, int padIndex) const
{
    auto* parameter = parameters.getParameter (padParameterId (kind, padIndex));
    jassert (parameter != nullptr);
    return parameter;
}

void MidiPadsComp::togglePadParameter (PadParameter kind, int padIndex)
{
    auto* parameter = getPadParameter (kind, padIndex);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValue() > switchThreshold ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

bool MidiPadsComp::padHasSample (int padIndex) const
{
    return synthManager.findSound (ASamplerSound::nameForPad (padIndex)) != nullptr;
}

bool MidiPadsComp::isPadNoteOn (int padIndex) const
{
    return keyboardState.isNoteOnForChannels (midiInChannelMask, processor.getPadNote (padIndex));
}

//==============================================================================
void MidiPadsComp::paint (juce::Graphics& g)
{
    for (int padIndex = 0; padIndex < numPadsInGrid; ++padIndex)
    {
        const auto bounds = getPadBounds (padIndex);

        // A hit repaints its own pads only; the others would be drawn and then clipped away.
        if (! g.clipRegionIntersects (bounds.getSmallestIntegerContainer()))
            continue;

        drawPad (padIndex, g, bounds, isPadNoteOn (padIndex), mouseOverPads.contains (padIndex), look.brightGrey,
                 padIndex == settings.activePadIndex, padIndex == dragOverPad);
    }
}

void MidiPadsComp::resized()
{
    padWidth = (float) getWidth() * cellOfGrid;
    padHeight = (float) getHeight() * cellOfGrid;
}

void MidiPadsComp::mouseMove (const juce::MouseEvent& event)
{
    updatePadUnderMouse (event.getEventRelativeTo (this).position, false, event.source.getIndex());
    shouldCheckMousePos = false;
}

void MidiPadsComp::mouseEnter (const juce::MouseEvent& event)
{
    updatePadUnderMouse (event.getEventRelativeTo (this).position, false, event.source.getIndex());
}

void MidiPadsComp::mouseExit (const juce::MouseEvent& event)
{
    updatePadUnderMouse (event.getEventRelativeTo (this).position, false, event.source.getIndex());
}

void MidiPadsComp::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).position;
    float unused = 0.0f;
    const auto pad = padAtPosition (position, unused);

    if (pad >= 0 && mouseDownOnPad (pad, event))
    {
        updatePadUnderMouse (position, true, event.source.getIndex());
        shouldCheckMousePos = true;
    }
}

void MidiPadsComp::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).position;
    float unused = 0.0f;
    const auto pad = padAtPosition (position, unused);

    if (pad >= 0)
        mouseDraggedToPad (pad, event);

    updatePadUnderMouse (position, true, event.source.getIndex());
}

void MidiPadsComp::mouseUp (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).position;
    updatePadUnderMouse (position, false, event.source.getIndex());
    shouldCheckMousePos = false;

    float unused = 0.0f;
    const auto pad = padAtPosition (position, unused);

    if (pad >= 0)
        mouseUpOnPad (pad, event);
}

void MidiPadsComp::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
}

bool MidiPadsComp::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && processor.getNoteLearnPad() >= 0)
    {
        cancelNoteLearn();
        return true;
    }

    return false;
}

void MidiPadsComp::handleNoteOn (juce::MidiKeyboardState*, int, int, float)
{
    shouldCheckState = true;
}

void MidiPadsComp::handleNoteOff (juce::MidiKeyboardState*, int, int, float)
{
    shouldCheckState = true;
}

void MidiPadsComp::timerCallback()
{
    if (shouldCheckState.exchange (false))
    {
        for (int padIndex = 0; padIndex < numPadsInGrid; ++padIndex)
        {
            const auto isOn = isPadNoteOn (padIndex);

            if (padsCurrentlyDrawnDown[padIndex] != isOn)
            {
                padsCurrentlyDrawnDown.setBit (padIndex, isOn);
                repaintPad (padIndex);
            }
        }
    }

    // The audio thread only keeps the note that came in; it becomes the pad's here.
    if (processor.getNoteLearnPad() >= 0)
        processor.applyLearnedNote();

    noteLearnChanged();

    if (shouldCheckMousePos)
    {
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            auto* under = source.getComponentUnderMouse();

            if (under == this || isParentOf (under))
                updatePadUnderMouse (getLocalPoint (nullptr, source.getScreenPosition()), source.isDragging(),
                                     source.getIndex());
        }
    }

    if (settings.padsChanged.exchange (false))
        repaint();
}

//==============================================================================
bool MidiPadsComp::isInterestedInFileDrag (const juce::StringArray&)
{
    // Whether a file can be read is found out by loading it.
    return true;
}

void MidiPadsComp::fileDragMove (const juce::StringArray&, int x, int y)
{
    float unused = 0.0f;
    const auto padIndex = padAtPosition ({ (float) x, (float) y }, unused);

    if (padIndex != dragOverPad)
    {
        dragOverPad = padIndex;
        repaint();
    }
}

void MidiPadsComp::fileDragExit (const juce::StringArray&)
{
    dragOverPad = -1;
    repaint();
}

void MidiPadsComp::filesDropped (const juce::StringArray& files, int x, int y)
{
    float unused = 0.0f;
    const auto padIndex = padAtPosition ({ (float) x, (float) y }, unused);

    if (! isPad (padIndex) || files.isEmpty())
    {
        // No drag-exit follows a drop: the highlight goes here.
        dragOverPad = -1;
        repaint();
        return;
    }

    const auto path = juce::File (files[0]).getFullPathName();
    const auto loaded = processor.loadPadSample (padIndex, path, sampleDisplayName (path));
    dragOverPad = -1;

    if (loaded)
        selectPad (padIndex);
    else
        repaint();
}

void MidiPadsComp::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    padDataChanged();
}

// A pad's samples beyond its first are children of its tree: their count is on its tile.
void MidiPadsComp::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    padDataChanged();
}

void MidiPadsComp::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    padDataChanged();
}

void MidiPadsComp::padDataChanged()
{
    // A pad may have moved onto a sounding note or off one: the timer compares the lit pads again.
    shouldCheckState = true;

    // A host may restore its state on a thread of its own; components repaint on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        showPadData();
        return;
    }

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MidiPadsComp> (this)]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->showPadData();
                                     });
}

void MidiPadsComp::showPadData()
{
    repaint();

    // An open note box follows a note learned or restored meanwhile. From the tree: it
    // is written before the engine takes the note.
    if (noteBox != nullptr)
        noteBox->setNote (readPadNote (getPadChild (padsData, noteBoxPad), noteBoxPad));
}
