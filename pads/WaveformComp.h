#pragma once

#include "../engine/ASamplerSound.h"
#include "../engine/PadParameters.h"
#include "../look/ButtonALook.h"
#include "../look/KnobALook.h"
#include "../look/PopupMenuLook.h"
#include "../look/StartStopSliderLook.h"
#include "../look/TextSliderLook.h"
#include "../look/WaveformLabelLook.h"
#include "ButtonAComp.h"
#include "ComboAComp.h"
#include "LabelBComp.h"
#include "LayerStripComp.h"
#include "SliderAComp.h"
#include "SliderStartEndComp.h"
#include "SliderTextualComp.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ALookAndFeel;
class BatterixAudioProcessor;
class MidiPadsComp;
class Settings;
class SynthManager;

// The active pad's edit panel, right of the pad grid: the pad's title and name,
// arrows that step through the sample's folder, the waveform with the start and
// end markers and the envelope shape, the value row, the toggles, the output box
// and six knobs; a pad of several samples shows the layer strip in the header in
// place of the arrows, and the waveform shows the sample selected there. Every
// control is attached to the shown pad's parameters; the attachments are made
// again whenever the grid or a restore makes another pad active. Files dropped on the waveform area load onto the shown pad (onto the selected
// sample of a pad of several).
// Message thread only.
class WaveformComp final : public juce::Component,
                           public juce::FileDragAndDropTarget,
                           public juce::ChangeListener,
                           public juce::ValueTree::Listener,
                           public juce::Slider::Listener
{
public:
    WaveformComp (BatterixAudioProcessor& processor, ALookAndFeel& look, MidiPadsComp& padGrid,
                  InfoDisplay& infoLabel);
    ~WaveformComp() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    //==============================================================================
    // What the arrows do: loads the next (or previous) readable file of the shown
    // pad's folder, trying each listed file at most once. Leaves the pad as it was,
    // with one warning, when none of them loads.
    void stepSample (bool forwards);

    int getCurrentPad() const noexcept { return currentPad; }
    ASamplerSound* getCurrentSound() const noexcept { return currentSound.get(); }
    bool isFileDragOver() const noexcept { return fileDragOver; }
    float getFontHeight() const noexcept { return fontHeight; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    juce::Rectangle<int> getWaveformBounds() const noexcept { return waveformBounds; }
    // How many times the waveform has been drawn (rather than copied) so far.
    int getWaveformDrawCount() const noexcept { return waveformDrawCount; }

private:
    BatterixAudioProcessor& processor;
    Settings& settings;
    juce::AudioProcessorValueTreeState& parameters;
    juce::ValueTree padsData;
    SynthManager& synthManager;
    ALookAndFeel& look;
    MidiPadsComp& padGrid;
    InfoDisplay& infoLabel;

    // A counted reference: loading or clearing the pad releases the synthesiser's
    // reference, and the panel may still paint or unregister from the old sound.
    ASamplerSound::Ptr currentSound;
    float fontHeight = 0.0f;
    int currentPad = 0;
    bool fileDragOver = false;
    // Set while the controls are attached to a pad: what the attachments show then
    // is the pad's own state, not an edit, so nothing is reported.
    bool binding = false;
    // The marker the user is moving (mouse drag, wheel), or null. Only the user's own
    // moves are coupled: a value that comes from the parameter (a host, a restore, the
    // binding) is shown as it is, never written back.
    juce::Slider* markerBeingMoved = nullptr;
    juce::Rectangle<int> panelBounds, waveformBounds;

    // The shown sound's waveform as last drawn, over the waveform area at the screen's
    // pixel scale. Drawing it walks the level summary and strokes two outlines, far too
    // slow for every frame of a marker drag: it is drawn again only when the sound, the
    // size, the pixel scale or the summary changes; painting copies it.
    juce::Image waveformImage;
    float waveformImageScale = 0.0f;
    bool waveformImageStale = true;
    int waveformDrawCount = 0;
    // Kept between paints so that its storage is reused.
    juce::Path envelopeShape;

    // A pad renamed by a host restoring state on its own thread: the labels follow
    // on the message thread.
    struct LabelRefresh final : public juce::AsyncUpdater
    {
        explicit LabelRefresh (WaveformComp& p) : panel (p) {}
        ~LabelRefresh() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { panel.padNamesChanged(); }
        WaveformComp& panel;
    };

    LabelRefresh labelRefresh { *this };

public:
    //==============================================================================
    // The looks, then the controls that use them: public so that tests can work the
    // panel as a user would.
    StartStopSliderLook startEndLook;
    TextSliderLook valueLook;
    WaveformLabelLook labelLook;
    KnobALook knobLook;
    ButtonALook buttonLook;
    PopupMenuLook menuLook;

    juce::Label padTitleLabel;
    juce::Label padNameLabel;
    juce::DrawableButton prevButton { "prev", juce::DrawableButton::ImageFitted };
    juce::DrawableButton nextButton { "next", juce::DrawableButton::ImageFitted };
    SliderStartEndComp sampleStartSlider;
    SliderStartEndComp sampleEndSlider;
    LabelBComp startLabel { "Start" };
    SliderTextualComp sampleStartValue;
    LabelBComp endLabel { "End" };
    SliderTextualComp sampleEndValue;
    LabelBComp attackLabel { "Attack" };
    SliderTextualComp attackValue;
    LabelBComp holdLabel { "Hold" };
    SliderTextualComp holdValue;
    LabelBComp decayLabel { "Decay" };
    SliderTextualComp decayValue;
    ButtonAComp muteButton;
    ButtonAComp soloButton;
    ButtonAComp envButton;
    SliderAComp volumeKnob;
    SliderAComp panKnob;
    SliderAComp pitchKnob;
    SliderAComp lowPassKnob;
    SliderAComp highPassKnob;
    SliderAComp velocityKnob;
    ComboAComp outputBox;
    LayerStripComp layerStrip;

private:
    void setUpControls();
    void bindToPad();
    void refreshSound();
    void releaseSound();
    void updateControlsForPad (int padIndex);
    void updatePadLabels();
    void renamePad();
    void padNamesChanged();
    void envelopeSwitched();
    void followActivePad();
    void layersChanged();
    void placeHeader();
    bool padHasSound (int padIndex) const;

    void attachSlider (PadParameter kind, juce::Slider& slider);
    void attachButton (PadParameter kind, juce::Button& button);
    void attachComboBox (PadParameter kind, juce::ComboBox& box);

    void paintPanelBackground (juce::Graphics& g);
    void paintWaveform (juce::Graphics& g);
    void paintSampleWaveform (juce::Graphics& g, ASamplerSound& sound);
    void drawWaveformImage (ASamplerSound& sound, float scale);
    void paintDropHint (juce::Graphics& g);
    void paintEnvelope (juce::Graphics& g);
    void waveformChanged();
    void repaintEnvelope();

    // Declared after the controls, so they go before them.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComp)
};
