/*
 * The pad edit panel: it shows the active pad's waveform with start and end markers and an AHD
 * envelope, a value row, toggles, an output box and knobs, all attached to that pad's parameters.
 * Change messages from the grid or from Settings lead to followActivePad, which drops the watched
 * sound, reattaches every control to the new pad's parameter IDs and points the layer strip at
 * that pad. The sound shown is whatever the strip selects; the panel listens to its waveform
 * summary and caches a rendered image that is rebuilt only when marked stale. The binding flag
 * silences info-label reports while attachments push values in.
 */
#include "WaveformComp.h"

#include "MidiPadsComp.h"
#include "SampleDisplayName.h"
#include "../engine/SampleFormats.h"
#include "../plugin/BatterixAudioProcessor.h"
#include "../look/ALookAndFeel.h"
#include "../state/PadsTree.h"
#include "../state/Settings.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    // Layout: every proportion is of the panel's own size.
    constexpr float upperPartOfHeight = 0.77f;
    // A negative value: the waveform band is inset from the upper part by this share of its
    // height, above and below.
    constexpr float waveformBandOfUpperPart = -0.16f; // cut off above and below the waveform
    constexpr float fontOfUpperPart = 0.07f;
    constexpr float headerOfUpperPart = 0.1f;
    constexpr float titleOfWidth = 0.15f;
    constexpr float arrowOfWidth = 0.05f;
    constexpr float layerStripOfWidth = 0.57f;
    constexpr float layerStripMarginOfWidth = 0.01f;
    constexpr float markersOfUpperPart = 0.8f;
    constexpr float valueRowGapOfUpperPart = 0.02f;
    // One column for each grid item placed in resized, the two empty spacer items included.
    constexpr int valueRowCells = 13;

    constexpr float lowerPartOfHeight = 0.21f;
    // The horizontal unit of the lower part: 28 pixels on an 800-wide panel.
    constexpr float columnUnitOfWidth = 0.035f;
    constexpr float rowUnitOfLowerPart = 0.2f;
    constexpr float knobWidthUnits = 3.0f;
    constexpr float marginUnits = 1.0f;
    constexpr float toggleColumnUnits = 5.0f;
    constexpr float firstGapUnits = 1.4f;
    constexpr float knobGroup1Units = 10.0f;
    constexpr float secondGapUnits = 0.2f;
    constexpr float knobGroup2Units = 6.0f;
    constexpr float thirdGapUnits = 1.2f;
    constexpr float toggleTopGapRows = 0.8f;
    constexpr float toggleRowRows = 1.5f;
    constexpr float toggleRowGapRows = 0.4f;
    constexpr double toggleInsetRows = 0.1;
    constexpr float toggleWidthUnits = 2.5f;

    // Painting.
    constexpr float panelCornerSize = 5.0f;
    constexpr float waveformInsetOfHeight = 0.05f;
    constexpr float secondChannelDarken = 0.8f;
    constexpr float verticalZoom = 1.0f;
    constexpr float dropVeilDarken = 1.0f;
    constexpr juce::uint8 dropVeilAlpha = 230;
    constexpr float envelopeInset = 5.0f;
    constexpr juce::uint8 envelopeFillAlpha = 26;
    constexpr float envelopeLineOfWidth = 0.002f;
    constexpr float minEnvelopeLine = 1.0f;

    // The percent fields step in thousandths of the sample, that is 0.1%, and show two decimals.
    constexpr double sampleRangeInterval = 0.001;
    constexpr int percent = 100;

    const juce::String noSampleText { "No Sample Data" };
    const juce::String missingSampleText { "Sample file missing:" };
    const juce::String dropHintText { "Drop file here" };
    const juce::String padTitlePrefix { "PAD " };
    const juce::String outputItemPrefix { "Output: " };

    // A double-click, or a Ctrl-click, returns the control to its value.
    const auto doubleClickModifier = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

    // Each call parses the image data again and returns its own drawable, or null when the data
    // cannot be parsed.
    std::unique_ptr<juce::Drawable> makeArrow (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }
}

WaveformComp::WaveformComp (BatterixAudioProcessor& processorToEdit, ALookAndFeel& lookToUse,
                            MidiPadsComp& grid, InfoDisplay& label)
    : processor (processorToEdit),
      settings (processorToEdit.settings),
      parameters (processorToEdit.parameters),
      padsData (processorToEdit.padsTree),
      synthManager (processorToEdit.synthManager),
      look (lookToUse),
      padGrid (grid),
      infoLabel (label),
      menuLook (&processorToEdit.settings),
      sampleStartSlider (settings, label),
      sampleEndSlider (settings, label),
      sampleStartValue (settings, label),
      sampleEndValue (settings, label),
      attackValue (settings, label),
      holdValue (settings, label),
      decayValue (settings, label),
      muteButton (settings, label),
      soloButton (settings, label),
      envButton (settings, label),
      volumeKnob (settings, label),
      panKnob (settings, label),
      pitchKnob (settings, label),
      lowPassKnob (settings, label),
      highPassKnob (settings, label),
      velocityKnob (settings, label),
      outputBox (settings, label),
      layerStrip (processorToEdit, lookToUse, label)
{
    // The panel listens to the grid, to Settings and to the pads tree; the destructor removes the
    // same three listeners.
    padGrid.addChangeListener (this);
    settings.addChangeListener (this);
    padsData.addListener (this);

    // The controls are complete (the output box has its items) before they are
    // attached: an attachment then only shows the pad's values and writes nothing.
    setUpControls();

    // Clamped, so a stored index outside the pads still yields a pad from 0 to numPads - 1.
    currentPad = juce::jlimit (0, numPads - 1, settings.activePadIndex);
    bindToPad();

    // The strip must be set before refreshSound, which reads the strip's selection.
    layerStrip.setPad (currentPad);
    layerStrip.onChange = [this] { layersChanged(); };
    refreshSound();
    updatePadLabels();
    envelopeSwitched();
    updateControlsForPad (currentPad);

    // The percent fields have no attachment, so they are copied from the markers by hand, here and
    // in sliderValueChanged.
    sampleStartValue.setValue (sampleStartSlider.getValue(), juce::dontSendNotification);
    sampleEndValue.setValue (sampleEndSlider.getValue(), juce::dontSendNotification);
}

WaveformComp::~WaveformComp()
{
    padGrid.removeChangeListener (this);
    settings.removeChangeListener (this);
    padsData.removeListener (this);
    // Stops listening to the shown sound's waveform summary, so it no longer calls back into the
    // panel.
    releaseSound();

    // The attachments are cleared in the body, while every control they refer to still exists.
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();
}

//==============================================================================
void WaveformComp::setUpControls()
{
    padTitleLabel.setColour (juce::Label::textColourId, look.white);
    padTitleLabel.setJustificationType (juce::Justification::centredLeft);
    padTitleLabel.setEditable (false, false, false);
    addAndMakeVisible (padTitleLabel);

    padNameLabel.setColour (juce::Label::textColourId, look.blue);
    padNameLabel.setJustificationType (juce::Justification::centredLeft);
    // A double-click edits the name, and each committed edit is written to the pads tree through
    // renamePad.
    padNameLabel.setEditable (false, true, false);
    padNameLabel.onTextChange = [this] { renamePad(); };
    addAndMakeVisible (padNameLabel);

    for (auto [button, data, size, forwards] : { std::tuple { &prevButton, BinaryData::arrowPrev_svg, BinaryData::arrowPrev_svgSize, false },
                                                 std::tuple { &nextButton, BinaryData::arrowNext_svg, BinaryData::arrowNext_svgSize, true } })
    {
        const auto normal = makeArrow (data, size);
        // A second copy with white swapped for blue serves as the hover image; the plain copy
        // serves as both the normal and the down image.
        auto hover = makeArrow (data, size);

        if (hover != nullptr)
            hover->replaceColour (look.white, look.blue);

        button->setImages (normal.get(), hover.get(), normal.get());
        // The structured binding is copied into an init-capture, because C++17 lambdas cannot
        // capture structured bindings directly.
        button->onClick = [this, forwards = forwards] { stepSample (forwards); };
        addAndMakeVisible (*button);
    }

    for (auto* marker : { &sampleStartSlider, &sampleEndSlider })
    {
        marker->setLookAndFeel (&startEndLook);
        // The panel listens to the markers to keep start before end, to track drags and to repaint
        // the envelope.
        marker->addListener (this);
    }

    sampleStartSlider.setName (ParamIds::sampleStart);
    sampleEndSlider.setName (ParamIds::sampleEnd);
    addAndMakeVisible (sampleStartSlider);
    addAndMakeVisible (sampleEndSlider);

    const std::pair<LabelBComp*, SliderTextualComp*> valueCells[] {
        { &startLabel, &sampleStartValue },
        { &endLabel, &sampleEndValue },
        { &attackLabel, &attackValue },
        { &holdLabel, &holdValue },
        { &decayLabel, &decayValue },
    };

    sampleStartValue.setName (ParamIds::sampleStart);
    sampleEndValue.setName (ParamIds::sampleEnd);
    attackValue.setName (ParamIds::attack);
    holdValue.setName (ParamIds::hold);
    decayValue.setName (ParamIds::decay);

    for (auto* field : { &sampleStartValue, &sampleEndValue })
    {
        // Not attached: they show the markers in percent.
        field->setRange (0.0, 1.0, sampleRangeInterval);
        // Stored as 0 to 1 and shown as 0 to 100: 0.25 reads "25.00".
        field->valueMultiplier = percent;
        field->forceTwoDecimals = true;
        field->updateText();
    }

    attackValue.forceTwoDecimals = true;

    for (const auto& [caption, field] : valueCells)
    {
        caption->setLookAndFeel (&labelLook);
        addAndMakeVisible (*caption);

        field->setLookAndFeel (&valueLook);
        // The panel also listens to the value fields: the percent fields move the markers, and the
        // envelope fields repaint the envelope.
        field->addListener (this);
        addAndMakeVisible (*field);
    }

    const std::tuple<ButtonAComp*, const juce::String*, const char*, juce::Colour> toggles[] {
        { &muteButton, &ParamIds::isMute, "Mute", look.red },
        { &soloButton, &ParamIds::isSolo, "Solo", look.yellow },
        { &envButton, &ParamIds::isEnvAHD, "Env", look.white },
    };

    for (const auto& [button, name, text, onColour] : toggles)
    {
        button->setLookAndFeel (&buttonLook);
        button->setName (*name);
        button->setButtonText (text);
        button->setColour (juce::TextButton::textColourOnId, onColour);
        // The toggles latch, and their button attachments write the latched state to the pad's
        // parameter.
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }

    // Mute and solo report only while no binding is in progress, so switching pads does not flash
    // each control's text in the label.
    muteButton.onStateChange = [this] { if (! binding) infoLabel.showInfo (muteButton.makeInfoText()); };
    soloButton.onStateChange = [this] { if (! binding) infoLabel.showInfo (soloButton.makeInfoText()); };
    // The Env toggle also enables or disables the envelope fields and repaints the panel, even
    // during binding, so a new pad's envelope state shows at once.
    envButton.onStateChange = [this] { envelopeSwitched(); };

    const std::pair<SliderAComp*, const juce::String*> knobs[] {
        { &volumeKnob, &ParamIds::volume },
        { &panKnob, &ParamIds::pan },
        { &pitchKnob, &ParamIds::pitch },
        { &lowPassKnob, &ParamIds::lowPass },
        { &highPassKnob, &ParamIds::highPass },
        { &velocityKnob, &ParamIds::velToAmp },
    };

    for (const auto& [knob, name] : knobs)
    {
        knob->setLookAndFeel (&knobLook);
        knob->setName (*name);
        // Each knob is captured by pointer, so its lambda keeps reporting that knob's own text.
        knob->onValueChange = [this, knob = knob] { if (! binding) infoLabel.showInfo (knob->makeInfoText()); };
        addAndMakeVisible (*knob);
    }

    outputBox.setLookAndFeel (&menuLook);
    outputBox.setName (ParamIds::outChannel);

    // Item IDs are the bus numbers, from 1 to numOutputBuses, labelled "Output: 1" and so on.
    for (int bus = 1; bus <= BatterixAudioProcessor::numOutputBuses; ++bus)
        outputBox.addItem (outputItemPrefix + juce::String (bus), bus);

    // Without a notification: the attachment made next shows the pad's own channel.
    outputBox.setSelectedItemIndex (0, juce::dontSendNotification);
    outputBox.onChange = [this] { if (! binding) infoLabel.showInfo (outputBox.makeInfoText()); };
    addAndMakeVisible (outputBox);

    // Added hidden; updateControlsForPad shows it only when the pad holds more than one sample.
    addChildComponent (layerStrip);
}

void WaveformComp::attachSlider (PadParameter kind, juce::Slider& slider)
{
    // Builds the parameter ID for this kind on the current pad.
    const auto id = padParameterId (kind, currentPad);

    // A parameter the tree does not have is passed over quietly, leaving that control unattached
    // and showing whatever it last held.
    if (parameters.getParameter (id) != nullptr)
        sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, id, slider));
}

void WaveformComp::attachButton (PadParameter kind, juce::Button& button)
{
    const auto id = padParameterId (kind, currentPad);

    if (parameters.getParameter (id) != nullptr)
        buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, id, button));
}

void WaveformComp::attachComboBox (PadParameter kind, juce::ComboBox& box)
{
    const auto id = padParameterId (kind, currentPad);

    if (parameters.getParameter (id) != nullptr)
        comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, id, box));
}

void WaveformComp::bindToPad()
{
    // Holds binding true for the whole rebind and restores it on return, so the value changes the
    // new attachments cause raise no info-label reports.
    const juce::ScopedValueSetter<bool> quiet (binding, true);

    // The old attachments must go first: while one remains, the new pad's values pushed into its
    // control would be written back to the previous pad's parameter.
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();

    attachSlider (PadParameter::sampleStart, sampleStartSlider);
    attachSlider (PadParameter::sampleEnd, sampleEndSlider);
    attachSlider (PadParameter::attack, attackValue);
    attachButton (PadParameter::isEnvAHD, envButton);
    attachSlider (PadParameter::hold, holdValue);
    attachSlider (PadParameter::decay, decayValue);
    attachButton (PadParameter::isMute, muteButton);
    attachButton (PadParameter::isSolo, soloButton);
    attachComboBox (PadParameter::outChannel, outputBox);
    attachSlider (PadParameter::volume, volumeKnob);
    attachSlider (PadParameter::pan, panKnob);
    attachSlider (PadParameter::pitch, pitchKnob);
    attachSlider (PadParameter::lowPass, lowPassKnob);
    attachSlider (PadParameter::highPass, highPassKnob);
    attachSlider (PadParameter::velToAmp, velocityKnob);

    // These are set after the attachments, so these values replace whatever double-click return
    // values the attachments installed.
    const std::pair<juce::Slider*, double> doubleClickValues[] {
        { &sampleStartValue, 0.0 },
        { &sampleEndValue, 1.0 },
        { &attackValue, 0.0 },
        { &holdValue, 1.0 },
        { &decayValue, 0.0 },
        { &volumeKnob, 1.0 },
        { &panKnob, 0.0 },
        { &pitchKnob, 0.0 },
        { &lowPassKnob, 20000.0 },
        { &highPassKnob, 20.0 },
        { &velocityKnob, 1.0 },
    };

    // Resets on a double-click, or on a click with Ctrl held.
    for (const auto& [slider, value] : doubleClickValues)
        slider->setDoubleClickReturnValue (true, value, doubleClickModifier);

    // The attachments give every slider its parameter's default; the markers have none.
    for (auto* marker : { &sampleStartSlider, &sampleEndSlider })
        marker->setDoubleClickReturnValue (false, 0.0);
}

//==============================================================================
void WaveformComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // There are three possible sources: the pad grid, Settings, or the shown sound's waveform
    // summary.
    if (source == &padGrid)
    {
        followActivePad();
    }
    else if (source == &settings)
    {
        // A restore that makes another pad active moves the panel to it at once,
        // so the panel never edits a pad other than the one the grid marks.
        if (juce::jlimit (0, numPads - 1, settings.activePadIndex) != currentPad)
            followActivePad();
        else
            updateControlsForPad (currentPad);
    }
    else
    {
        // The shown sound's summary has grown.
        waveformChanged();
        // Returns before the full repaint, because only the waveform area needs redrawing.
        return;
    }

    repaint();
}

void WaveformComp::waveformChanged()
{
    // The next paint rebuilds the cached image from the summary.
    waveformImageStale = true;
    repaint (waveformBounds);
}

void WaveformComp::followActivePad()
{
    // Released first, so the old pad's sound stops calling back before currentPad changes.
    // refreshSound comes after setPad because it reads the strip's new selection.
    releaseSound();
    currentPad = juce::jlimit (0, numPads - 1, settings.activePadIndex);
    bindToPad();
    layerStrip.setPad (currentPad);
    refreshSound();
    updateControlsForPad (currentPad);
    updatePadLabels();
}

bool WaveformComp::padHasSound (int padIndex) const
{
    // A pad counts as having a sound when the synth manager holds one under that pad's name.
    return synthManager.findSound (ASamplerSound::nameForPad (padIndex)) != nullptr;
}

void WaveformComp::layersChanged()
{
    refreshSound();
    updateControlsForPad (currentPad);
}

void WaveformComp::refreshSound()
{
    const auto found = layerStrip.getSelectedSound();

    // The same sound stays subscribed. This early return matters because paintWaveform calls this
    // on every paint.
    if (found == currentSound)
        return;

    // releaseSound also marks the image stale, so the new sound's waveform is drawn afresh.
    releaseSound();
    currentSound = found;

    // Null when the strip selects no loaded sound; paintWaveform then draws the placeholder text
    // instead.
    if (currentSound != nullptr)
        currentSound->waveform.addChangeListener (this);
}

void WaveformComp::releaseSound()
{
    if (currentSound != nullptr)
        currentSound->waveform.removeChangeListener (this);

    currentSound = nullptr;
    waveformImageStale = true;
}

void WaveformComp::updateControlsForPad (int padIndex)
{
    const auto hasSound = padHasSound (padIndex);

    for (auto* c : std::initializer_list<juce::Component*> { &sampleStartSlider, &sampleEndSlider,
                                                            &sampleStartValue, &sampleEndValue, &attackValue,
                                                            &holdValue, &decayValue })
        c->setVisible (hasSound);

    // A pad whose sample is away keeps its name, shown beside the file it waits for.
    padNameLabel.setVisible (hasSound || processor.isPadSampleMissing (padIndex));

    for (auto* c : std::initializer_list<juce::Component*> { &muteButton, &soloButton, &volumeKnob, &panKnob, &pitchKnob,
                                                            &lowPassKnob, &highPassKnob, &velocityKnob, &outputBox,
                                                            &envButton })
        c->setEnabled (hasSound);

    // The arrows step through one sample's folder, loading the pad anew: a pad of several
    // samples has the strip in their place.
    const auto layered = layerStrip.getNumSamples() > 1;
    layerStrip.setVisible (layered);
    prevButton.setVisible (hasSound && ! layered);
    nextButton.setVisible (hasSound && ! layered);
    // placeHeader lays out according to the strip's visibility, so it runs after setVisible.
    placeHeader();

    // The envelope fields are live only when there is a sound and Env is on, the same rule
    // envelopeSwitched applies.
    const auto envelopeEditable = hasSound && envButton.getToggleState();

    for (auto* c : { &attackValue, &holdValue, &decayValue })
        c->setEnabled (envelopeEditable);

    repaint();
}

//==============================================================================
void WaveformComp::updatePadLabels()
{
    // Pads are shown counting from 1: index 0 reads "PAD 1".
    padTitleLabel.setText (padTitlePrefix + juce::String (currentPad + 1), juce::dontSendNotification);
    // An invalid pad child has no properties, so the name shows empty.
    padNameLabel.setText (getPadChild (padsData, currentPad).getProperty (PadsTreeIds::padText).toString(),
                          juce::dontSendNotification);
}

void WaveformComp::renamePad()
{
    auto pad = getPadChild (padsData, currentPad);

    // With no child for this pad, the edit is dropped.
    if (! pad.isValid())
        return;

    pad.setProperty (PadsTreeIds::padText, padNameLabel.getText(), nullptr);
    // Flags the name as given by the user, alongside the text itself.
    pad.setProperty (PadsTreeIds::padCustomText, true, nullptr);
}

void WaveformComp::padNamesChanged()
{
    updatePadLabels();
    repaint();
}

void WaveformComp::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Only name changes matter here; every other property is ignored.
    if (property != PadsTreeIds::padText)
        return;

    // The tree may change off the message thread; then the refresh is posted through labelRefresh
    // instead of running here.
    if (juce::MessageManager::existsAndIsCurrentThread())
        padNamesChanged();
    else
        labelRefresh.triggerAsyncUpdate();
}

//==============================================================================
void WaveformComp::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &sampleStartSlider)
    {
        // The start never stays after the end: the moved marker is pushed back.
        if (markerBeingMoved == slider && sampleEndSlider.getValue() < sampleStartSlider.getValue())
            sampleStartSlider.setValue (sampleEndSlider.getValue(), juce::sendNotificationAsync);

        // The field mirrors the marker without notifying, so the copy does not come back here as a
        // field edit.
        sampleStartValue.setValue (sampleStartSlider.getValue(), juce::dontSendNotification);

        if (! binding)
            infoLabel.showInfo (sampleStartSlider.makeInfoText());
    }
    else if (slider == &sampleEndSlider)
    {
        if (markerBeingMoved == slider && sampleStartSlider.getValue() > sampleEndSlider.getValue())
            sampleEndSlider.setValue (sampleStartSlider.getValue(), juce::sendNotificationAsync);

        sampleEndValue.setValue (sampleEndSlider.getValue(), juce::dontSendNotification);

        if (! binding)
            infoLabel.showInfo (sampleEndSlider.makeInfoText());
    }
    else if (slider == &sampleStartValue)
    {
        // The fields are only ever changed by the user: the same coupling, applied here.
        const auto start = juce::jmin (sampleStartValue.getValue(), sampleEndSlider.getValue());
        sampleStartValue.setValue (start, juce::dontSendNotification);
        sampleStartSlider.setValue (start, juce::sendNotificationAsync);
    }
    else if (slider == &sampleEndValue)
    {
        // The mirror case: an end typed below the start is raised to the start.
        const auto end = juce::jmax (sampleEndValue.getValue(), sampleStartSlider.getValue());
        sampleEndValue.setValue (end, juce::dontSendNotification);
        sampleEndSlider.setValue (end, juce::sendNotificationAsync);
    }
    else if (slider == &attackValue || slider == &holdValue || slider == &decayValue)
    {
        if (! binding)
            infoLabel.showInfo (static_cast<SliderTextualComp*> (slider)->makeInfoText());
    }

    // Reached from every slider the panel listens to: the two markers and the five value fields.
    repaintEnvelope();
}

void WaveformComp::repaintEnvelope()
{
    // The markers and the value fields repaint themselves; of what the panel paints,
    // only the envelope follows their values. A whole-panel repaint here would redraw
    // every knob on each step of a marker drag.
    if (envButton.getToggleState())
        repaint (waveformBounds);
}

void WaveformComp::sliderDragStarted (juce::Slider* slider)
{
    // Only marker drags are tracked; the clamp in sliderValueChanged applies to this marker alone.
    if (slider == &sampleStartSlider || slider == &sampleEndSlider)
        markerBeingMoved = slider;
}

void WaveformComp::sliderDragEnded (juce::Slider* slider)
{
    if (slider == markerBeingMoved)
        markerBeingMoved = nullptr;
}

void WaveformComp::envelopeSwitched()
{
    // Runs on each Env state change, including the one bindToPad's attachment causes, so the
    // fields follow the new pad.
    const auto editable = envButton.getToggleState() && padHasSound (currentPad);

    for (auto* c : { &attackValue, &holdValue, &decayValue })
        c->setEnabled (editable);

    if (! binding)
        infoLabel.showInfo (envButton.makeInfoText());

    // A full repaint, because the envelope is either drawn or erased across the waveform.
    repaint();
}

//==============================================================================
void WaveformComp::stepSample (bool forwards)
{
    auto& synth = synthManager[currentPad];
    // At most one stepFolderFile call per listed file; an empty list skips the loop, and the press
    // does nothing.
    const auto numFiles = synth.folderFiles.size();

    const auto* loaded = synthManager.findSound (ASamplerSound::nameForPad (currentPad));
    const auto loadedFile = loaded != nullptr ? loaded->file : juce::File();

    auto skippedUnreadable = false;
    auto warned = false;

    // Each listed file at most once: the list may name files deleted since it was made.
    for (int tries = 0; tries < numFiles; ++tries)
    {
        const auto file = synth.stepFolderFile (forwards);

        // A step that yields an empty File ends the press with nothing loaded and no warning.
        if (file == juce::File())
            return;

        // Back at the pad's own file: it stays as it is rather than being reloaded.
        if (file == loadedFile)
            continue;

        // Files that cannot be read are passed over quietly; one warning below says
        // that the press loaded nothing.
        if (SampleFormats::createReader (processor.formatManager, file) == nullptr)
        {
            skippedUnreadable = true;
            continue;
        }

        const auto path = file.getFullPathName();

        // On success the strip's sound is read again and the controls are refreshed. The pad takes
        // the file's bare name, so "snare.wav" becomes "snare".
        if (processor.loadPadSample (currentPad, path, sampleDisplayName (path)))
        {
            refreshSound();
            updateControlsForPad (currentPad);
            return;
        }

        // A readable file that fails to load sets warned, which holds back the warning below; the
        // loop then tries the next file.
        warned = true;
    }

    // For example, a folder holding the loaded file and one unreadable file ends here and shows
    // the warning.
    if (skippedUnreadable && ! warned)
        processor.showUnsupportedSampleWarning();
}

//==============================================================================
void WaveformComp::paint (juce::Graphics& g)
{
    // The order matters: panel first, then the waveform or placeholder over it, then the envelope
    // on top.
    paintPanelBackground (g);
    paintWaveform (g);
    paintEnvelope (g);
}

void WaveformComp::paintPanelBackground (juce::Graphics& g)
{
    g.setColour (look.panelGrey);

    // The waveform area is painted opaque over the panel. Between the rounded corners
    // (all that a marker drag repaints) the panel's parts above and below it are plain
    // rectangles, which fill without building a path.
    const auto clip = g.getClipBounds();
    // The rows at the top and bottom that the rounded corners touch: 5 for a corner size of 5.
    const auto cornerRows = (int) std::ceil (panelCornerSize);

    if (! clip.intersects (panelBounds))
        return;

    // A clip lying wholly between the corner rows needs no path, because both strips beside the
    // waveform are plain rectangles there.
    if (clip.getY() >= panelBounds.getY() + cornerRows && clip.getBottom() <= panelBounds.getBottom() - cornerRows)
    {
        g.fillRect (panelBounds.withBottom (waveformBounds.getY()));
        g.fillRect (panelBounds.withTop (waveformBounds.getBottom()));
        return;
    }

    const juce::Graphics::ScopedSaveState state (g);
    // Otherwise the rounded panel is filled around the waveform area, which the waveform painting
    // then covers opaquely.
    g.excludeClipRegion (waveformBounds);
    g.fillRoundedRectangle (panelBounds.toFloat(), panelCornerSize);
}

void WaveformComp::paintWaveform (juce::Graphics& g)
{
    // Reads the strip's selection on every paint, so a changed selection shows on the next
    // repaint.
    refreshSound();

    if (currentSound != nullptr)
    {
        paintSampleWaveform (g, *currentSound);
        return;
    }

    g.setColour (look.controlGrey);
    g.fillRect (waveformBounds);

    g.setFont (juce::Font (fontHeight));

    // The strip's selected index names the missing sample; its absolute path shows when known,
    // otherwise the relative one.
    if (const auto shown = layerStrip.getSelectedSample(); processor.isPadSampleMissing (currentPad, shown))
    {
        // What the sample waits for: it plays as soon as a restore finds the file there.
        const auto sample = processor.getPadSamples (currentPad)[(size_t) shown];
        const auto path = sample.file.isNotEmpty() ? sample.file : sample.fileRel;

        g.setColour (look.red);
        // The text may wrap to three lines and may squeeze to 70% of its width, inside a margin of
        // one font height on each side.
        g.drawFittedText (missingSampleText + "\n" + path, waveformBounds.reduced (juce::roundToInt (fontHeight), 0),
                          juce::Justification::centred, 3, 0.7f);
    }
    else
    {
        g.setColour (look.white);
        g.drawFittedText (noSampleText, waveformBounds, juce::Justification::centred, 1, 0.0f);
    }

    if (fileDragOver)
        paintDropHint (g);
}

void WaveformComp::paintSampleWaveform (juce::Graphics& g, ASamplerSound& sound)
{
    if (waveformBounds.isEmpty())
        return;

    // The image is rendered in physical pixels: on a 2x display a 400 x 200 area becomes an 800 x
    // 400 image, drawn at a scale of 0.5.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Rebuilt when stale, when the scale factor differs from the one the image was made at, or
    // before the first draw.
    if (waveformImageStale || scale != waveformImageScale || waveformImage.isNull())
        drawWaveformImage (sound, scale);

    g.setOpacity (1.0f);

    // At a scale of 1 the image is blitted without a transform.
    if (scale == 1.0f)
        g.drawImageAt (waveformImage, waveformBounds.getX(), waveformBounds.getY());
    else
        g.drawImageTransformed (waveformImage, juce::AffineTransform::scale (1.0f / scale)
                                                   .translated (waveformBounds.getPosition()));

    if (fileDragOver)
        paintDropHint (g);
}

void WaveformComp::drawWaveformImage (ASamplerSound& sound, float scale)
{
    // At least 1 x 1, so an image can always be made even from an empty area.
    const auto width = juce::jmax (1, juce::roundToInt ((float) waveformBounds.getWidth() * scale));
    const auto height = juce::jmax (1, juce::roundToInt ((float) waveformBounds.getHeight() * scale));

    // An image of the same size is reused; the fill below covers it completely.
    if (waveformImage.getWidth() != width || waveformImage.getHeight() != height)
        waveformImage = juce::Image (juce::Image::ARGB, width, height, false);

    juce::Graphics g (waveformImage);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The origin is shifted so that drawing in panel coordinates lands at the image's top-left.
    g.setOrigin (-waveformBounds.getPosition());

    g.setColour (look.backgroundGrey);
    g.fillRect (waveformBounds);

    // A 5% inset at top and bottom: a 200-high area leaves 10 pixels on each side and 180 for the
    // channels.
    const auto k = (int) ((float) waveformBounds.getHeight() * waveformInsetOfHeight);
    const auto area = waveformBounds.withY (waveformBounds.getY() + k)
                                    .withHeight (juce::jmax (0, waveformBounds.getHeight() - k - k));

    // Subscribes again so that growth of the summary marks the image stale; adding a listener that
    // is already present changes nothing.
    sound.waveform.addChangeListener (this);

    g.setColour (look.blue.darker (secondChannelDarken));
    // Channel 1 is drawn first in a darker blue, then channel 0 over it.
    sound.waveform.drawChannel (g, area, 0.0, sound.lengthSeconds, 1, verticalZoom);

    g.setColour (look.blue);
    sound.waveform.drawChannel (g, area, 0.0, sound.lengthSeconds, 0, verticalZoom);

    waveformImageScale = scale;
    waveformImageStale = false;
    ++waveformDrawCount;
}

void WaveformComp::paintDropHint (juce::Graphics& g)
{
    g.setColour (look.blue.darker (dropVeilDarken).withAlpha (dropVeilAlpha));
    g.fillRect (waveformBounds);

    // The placeholder's font, so the hint reads the same over a waveform and over an empty pad.
    g.setColour (look.white);
    g.setFont (juce::Font (fontHeight));
    g.drawText (dropHintText, waveformBounds, juce::Justification::centred, true);
}

void WaveformComp::paintEnvelope (juce::Graphics& g)
{
    // Skipped when Env is off, or when the clip misses the waveform, as it does for a repaint of a
    // knob alone.
    if (! envButton.getToggleState() || ! g.clipRegionIntersects (waveformBounds))
        return;

    const auto w = (float) getWidth();
    // Times are fractions of the panel width, counted from the start marker. A start of 0.1,
    // attack 0.05, hold 0.2 and decay 0.3 on an 800-wide panel give x at 80, 120, 280 and 520.
    const auto x0 = (float) sampleStartSlider.getValue() * w;
    const auto x1 = x0 + (float) attackValue.getValue() * w;
    const auto x2 = x1 + (float) holdValue.getValue() * w;
    const auto x3 = x2 + (float) decayValue.getValue() * w;
    const auto top = (float) waveformBounds.getY() + envelopeInset;
    const auto bottom = (float) waveformBounds.getBottom() - envelopeInset;
    // The line is 0.2% of the width but at least 1 pixel: 1.6 on an 800-wide panel.
    const auto thickness = juce::jmax (minEnvelopeLine, w * envelopeLineOfWidth);

    // The member path is cleared and rebuilt on every paint.
    envelopeShape.clear();
    envelopeShape.startNewSubPath (x0, bottom);
    envelopeShape.lineTo (x1, top);
    envelopeShape.lineTo (x2, top);
    envelopeShape.lineTo (x3, bottom);
    envelopeShape.closeSubPath();

    g.setColour (look.white.withAlpha (envelopeFillAlpha));
    g.fillPath (envelopeShape);

    g.setColour (look.white);
    g.drawLine (x0, bottom, x1, top, thickness);
    g.drawLine (x1, top, x2, top, thickness);
    g.drawLine (x2, top, x3, bottom, thickness);
}

//==============================================================================
void WaveformComp::resized()
{
    // Any change of size invalidates the cached waveform image.
    waveformImageStale = true;

    const auto W = getWidth();
    const auto H = getHeight();
    const auto fw = (float) W;

    // Upper part: header, waveform with the markers over it, value row.
    const auto P = juce::jmin (H, (int) ((float) H * upperPartOfHeight));
    panelBounds = { 0, 0, W, P };

    // A negative k insets the band: P 300 gives k = -48, so the waveform spans y 48 to 252.
    const auto k = (int) ((float) P * waveformBandOfUpperPart);
    waveformBounds = { 0, -k, juce::jmax (0, W), juce::jmax (0, P + 2 * k) };

    fontHeight = (float) P * fontOfUpperPart;
    padTitleLabel.setFont (juce::Font (fontHeight));
    padNameLabel.setFont (juce::Font (fontHeight));

    // placeHeader sets the label height h, below which the markers and the value row hang.
    placeHeader();
    const auto h = padTitleLabel.getHeight();

    const auto d = P - h;
    // The markers get 80% of P, but never more than what lies below the header.
    const auto m = juce::jmin (d, (int) ((float) P * markersOfUpperPart));
    // Both markers share one rectangle; their hitTest shapes decide which of them takes a click.
    sampleStartSlider.setBounds (0, h, W, m);
    sampleEndSlider.setBounds (0, h, W, m);

    const auto g = (int) ((float) P * valueRowGapOfUpperPart);
    // The value row fills what remains under the markers, inset by g on every side. jmax keeps a
    // cramped panel from producing negative sizes.
    const juce::Rectangle<int> valueRow (g, h + m + g, juce::jmax (0, W - 2 * g), juce::jmax (0, d - m - 2 * g));

    juce::Grid grid;
    grid.templateRows = { juce::Grid::TrackInfo (juce::Grid::Fr (1)) };

    for (int i = 0; i < valueRowCells; ++i)
        grid.templateColumns.add (juce::Grid::TrackInfo (juce::Grid::Fr (1)));

    grid.items = { juce::GridItem (startLabel), juce::GridItem (sampleStartValue),
                   juce::GridItem (endLabel), juce::GridItem (sampleEndValue),
                   juce::GridItem(),
                   juce::GridItem (envButton),
                   juce::GridItem (attackLabel), juce::GridItem (attackValue),
                   juce::GridItem (holdLabel), juce::GridItem (holdValue),
                   juce::GridItem (decayLabel), juce::GridItem (decayValue),
                   juce::GridItem() };
    // Each of the 13 items gets one equal column; the two empty items act as spacers.
    grid.performLayout (valueRow);

    // Lower part: columns cut from the left, each never wider than what is left.
    const auto L = juce::jmin (H, (int) ((float) H * lowerPartOfHeight));
    const auto lowerY = H - L;
    const auto U = fw * columnUnitOfWidth;
    const auto R = (float) L * rowUnitOfLowerPart;
    // The width of one knob: three units, 84 pixels on an 800-wide panel.
    const auto K = (int) (U * knobWidthUnits);

    auto left = W;
    auto x = 0;
    // Hands out spans from left to right, clipped to the width left. On an 800-wide panel the
    // columns take 28, 140, 39, 280, 5, 168, 33 and 84, which is 777 in all; a narrower panel gets
    // zero-width columns at the end instead of overflowing.
    const auto takeColumn = [&] (int wanted)
    {
        const auto width = juce::jmin (left, wanted);
        const juce::Range<int> column (x, x + width);
        x += width;
        left -= width;
        return column;
    };

    takeColumn ((int) (U * marginUnits));
    const auto toggleColumn = takeColumn ((int) (U * toggleColumnUnits));
    takeColumn ((int) (U * firstGapUnits));
    const auto knobGroup1 = takeColumn ((int) (U * knobGroup1Units));
    takeColumn ((int) (U * secondGapUnits));
    const auto knobGroup2 = takeColumn ((int) (U * knobGroup2Units));
    takeColumn ((int) (U * thirdGapUnits));
    const auto velocityColumn = takeColumn (K);

    // Column A: Mute and Solo side by side, the output box below them.
    auto rowsLeft = L;
    // Same clipping for rows, so a short lower part gives the later rows zero height.
    const auto takeRow = [&rowsLeft] (int wanted)
    {
        const auto height = juce::jmin (rowsLeft, wanted);
        rowsLeft -= height;
        return height;
    };

    const auto topGap = takeRow ((int) (R * toggleTopGapRows));
    const auto r1 = takeRow ((int) (R * toggleRowRows));
    const auto rowGap = takeRow ((int) (R * toggleRowGapRows));
    const auto r2 = takeRow ((int) (R * toggleRowRows));
    // The inset for each toggle and the box: with L = 84, R = 16.8 and p = 1.
    const auto p = (int) ((double) R * toggleInsetRows);

    const auto inset = [p] (juce::Rectangle<int> area)
    {
        return juce::Rectangle<int> (area.getX() + p, area.getY() + p,
                                     juce::jmax (0, area.getWidth() - 2 * p), juce::jmax (0, area.getHeight() - 2 * p));
    };

    const auto row1Y = lowerY + topGap;
    const auto row2Y = row1Y + r1 + rowGap;
    const auto toggleWidth = (int) (U * toggleWidthUnits);
    // Mute at the column's left and Solo at its right, each at most 2.5 units. In a 140-wide
    // column both get 70 and meet in the middle.
    const auto muteWidth = juce::jmin (toggleColumn.getLength(), toggleWidth);
    const auto soloWidth = juce::jmin (toggleColumn.getLength() - muteWidth, toggleWidth);

    muteButton.setBounds (inset ({ toggleColumn.getStart(), row1Y, muteWidth, r1 }));
    soloButton.setBounds (inset ({ toggleColumn.getEnd() - soloWidth, row1Y, soloWidth, r1 }));
    // The output box spans the whole column.
    outputBox.setBounds (inset ({ toggleColumn.getStart(), row2Y, toggleColumn.getLength(), r2 }));

    // Knobs over the lower part's full height, from the left of their column.
    const auto placeKnobs = [&] (juce::Range<int> column, std::initializer_list<SliderAComp*> knobsInColumn)
    {
        auto knobX = column.getStart();

        for (auto* knob : knobsInColumn)
        {
            // Each knob takes K or whatever its column has left: group 1 (280 wide) fits three
            // 84-wide knobs with 28 to spare.
            const auto width = juce::jmin (column.getEnd() - knobX, K);
            knob->setBounds (knobX, lowerY, width, L);
            knobX += width;
        }
    };

    placeKnobs (knobGroup1, { &volumeKnob, &panKnob, &pitchKnob });
    placeKnobs (knobGroup2, { &lowPassKnob, &highPassKnob });
    placeKnobs (velocityColumn, { &velocityKnob });
}

void WaveformComp::placeHeader()
{
    const auto W = getWidth();
    const auto fw = (float) W;
    // Depends on panelBounds from resized; if it runs before resized, the header gets zero height.
    const auto P = panelBounds.getHeight();

    // The header is 10% of P tall, and the title takes 15% of the width at the left.
    const auto h = juce::jmin (P, (int) ((float) P * headerOfUpperPart));
    const auto t = juce::jmin (W, (int) (fw * titleOfWidth));
    padTitleLabel.setBounds (0, 0, t, h);

    auto r = W - t;

    // With the strip shown, it sits at the right behind a 1% margin and the name fills the gap;
    // the arrows keep their old bounds and stay hidden.
    if (layerStrip.isVisible())
    {
        const auto m = juce::jmin (r, (int) (fw * layerStripMarginOfWidth));
        const auto s = juce::jmin (r - m, (int) (fw * layerStripOfWidth));
        layerStrip.setBounds (W - m - s, 0, s, h);
        padNameLabel.setBounds (t, 0, r - m - s, h);
        return;
    }

    // Otherwise arrows 5% wide take the right end, next outermost, and the name gets the rest.
    const auto b = (int) (fw * arrowOfWidth);
    const auto n = juce::jmin (r, b);
    nextButton.setBounds (t + r - n, 0, n, h);
    r -= n;
    const auto q = juce::jmin (r, b);
    prevButton.setBounds (t + r - q, 0, q, h);
    r -= q;
    padNameLabel.setBounds (t, 0, r, h);
}

//==============================================================================
bool WaveformComp::isInterestedInFileDrag (const juce::StringArray&)
{
    // Whether a file can be read is found out by loading it.
    return true;
}

void WaveformComp::fileDragEnter (const juce::StringArray&, int x, int y)
{
    // The veil appears only when the drag enters over the waveform area.
    if (waveformBounds.contains (x, y))
    {
        fileDragOver = true;
        repaint();
    }
}

void WaveformComp::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto over = waveformBounds.contains (x, y);

    // Repaints only when the pointer crosses the waveform's edge.
    if (over != fileDragOver)
    {
        fileDragOver = over;
        repaint();
    }
}

void WaveformComp::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void WaveformComp::filesDropped (const juce::StringArray& files, int x, int y)
{
    // No drag-exit follows a drop: the veil goes here.
    fileDragOver = false;

    // A drop outside the waveform, or one with no files, only clears the veil.
    if (! waveformBounds.contains (x, y) || files.isEmpty())
    {
        repaint();
        return;
    }

    // Only the first of several dropped files is used.
    const auto path = juce::File (files[0]).getFullPathName();

    // Over one sample of several, the file takes that sample's place; the pad keeps the rest.
    const auto loaded = layerStrip.getNumSamples() > 1
                          ? processor.replacePadSample (currentPad, layerStrip.getSelectedSample(), juce::File (path))
                          : processor.loadPadSample (currentPad, path, sampleDisplayName (path));

    // The strip reads the pad's samples again, and the panel follows it.
    if (loaded)
        layerStrip.refresh();

    // Repaints either way, to clear the veil and show whatever was loaded.
    repaint();
}
