/*
 * Drives the header's three-cell text display: showInfo fills the object, setting and value cells
 * and starts a 2.5 s one-shot timer. When the timer fires, the cells go back to the loaded kit's
 * name, read from the settings at that moment. A 500 ms timer started at construction puts up that
 * resting display the first time. Paint draws the outline and two dividers; resized sizes the
 * fonts and cells from the component's height and width.
 */
#include "InfoLabelButton.h"

#include "../plugin/BatterixAudioProcessor.h"
#include "../look/ALookAndFeel.h"

namespace
{
    constexpr float marginRatio = 0.1f;
    constexpr float objectFontRatio = 0.5f;
    constexpr float funcFontRatio = 0.5f;
    constexpr float valueFontRatio = 0.6f;
    constexpr double sideCellRatio = 0.2;
    constexpr double middleCellRatio = 0.6;
    constexpr double firstDividerRatio = 0.2;
    constexpr double secondDividerRatio = 0.8;
    constexpr double dividerTopRatio = 0.1;
    constexpr double dividerHeightRatio = 0.8;
    constexpr float outlineThickness = 1.0f;

    const juce::String kitObjectText { "DrumKit" };
    const juce::String productText { "Batterix" };
}

InfoLabelButton::InfoLabelButton (BatterixAudioProcessor& p, ALookAndFeel& editorLook)
    : processor (&p), settings (&p.settings), look (&editorLook)
{
    objectLabel.setJustificationType (juce::Justification::centredLeft);
    funcLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setJustificationType (juce::Justification::centredRight);
    valueLabel.setColour (juce::Label::textColourId, look->blue);

    addAndMakeVisible (objectLabel);
    addAndMakeVisible (funcLabel);
    addAndMakeVisible (valueLabel);

    // Until this first timer fires, the labels show their placeholder texts from the header.
    startTimer (startupDelayMs);
}

InfoLabelButton::~InfoLabelButton()
{
    stopTimer();
}

void InfoLabelButton::showInfo (const InfoText& info)
{
    objectLabel.setText (info.object, juce::dontSendNotification);
    funcLabel.setText (info.func, juce::dontSendNotification);
    valueLabel.setText (info.value, juce::dontSendNotification);
    // startTimer on a running timer restarts it, so a new message always gets its full 2.5 s.
    startTimer (messageDurationMs);
}

void InfoLabelButton::timerCallback()
{
    showRestDisplay();
    // Stopping the timer makes each run one-shot: the display rests until the next showInfo.
    stopTimer();
}

void InfoLabelButton::showRestDisplay()
{
    const auto& kitName = settings->loadedDrumKitName;
    const auto hasKit = kitName.isNotEmpty();

    // With no kit loaded, the object cell is blank and the middle cell shows the product name. The
    // value cell is always cleared at rest.
    objectLabel.setText (hasKit ? kitObjectText : juce::String(), juce::dontSendNotification);
    funcLabel.setText (hasKit ? kitName : productText, juce::dontSendNotification);
    valueLabel.setText ({}, juce::dontSendNotification);
}

void InfoLabelButton::paint (juce::Graphics& g)
{
    const auto w = (double) getWidth();
    const auto h = (double) getHeight();

    g.fillAll (look->backgroundGrey);

    g.setColour (look->midGrey);
    g.drawRect (getLocalBounds().toFloat(), outlineThickness);

    g.setColour (look->knobGrey);
    const auto dividerTop = (int) (h * dividerTopRatio);
    const auto dividerHeight = (int) (h * dividerHeightRatio);
    // Dividers are 1 px wide at 20 % and 80 % of the width, running from 10 % to 90 % of the
    // height; they line up with the cell widths in resized.
    g.fillRect ((int) (w * firstDividerRatio), dividerTop, 1, dividerHeight);
    g.fillRect ((int) (w * secondDividerRatio), dividerTop, 1, dividerHeight);
}

void InfoLabelButton::resized()
{
    const auto w = getWidth();
    const auto h = (float) getHeight();

    // The margin is 10 % of the height on every side; a 30 px high label loses 3 px each way.
    auto area = getLocalBounds().reduced ((int) (h * marginRatio));

    funcFontHeight = h * funcFontRatio;
    valueFontHeight = h * valueFontRatio;
    objectLabel.setFont (juce::Font (h * objectFontRatio));
    funcLabel.setFont (juce::Font (funcFontHeight));
    valueLabel.setFont (juce::Font (valueFontHeight));

    // Cell widths are taken from the full width, not the reduced area, so the value cell takes
    // from the right end whatever is left up to 20 %.
    objectLabel.setBounds (area.removeFromLeft ((int) (w * sideCellRatio)));
    funcLabel.setBounds (area.removeFromLeft ((int) (w * middleCellRatio)));
    valueLabel.setBounds (area.removeFromRight ((int) (w * sideCellRatio)));
}
