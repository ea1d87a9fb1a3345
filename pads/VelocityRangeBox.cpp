/*
 * Builds a titled box holding low and high velocity value boxes, all sized from one unit, the
 * height of a value box. A change to either slider runs valueChanged, which pushes the other bound
 * along so that low never exceeds high, then passes the whole range to the callback. The looks are
 * members of the box, set on the children in the constructor and cleared again in the destructor.
 */
#include "VelocityRangeBox.h"

#include "ControlDefaults.h"

namespace
{
    // In units of a value box's height.
    constexpr float boxWidthUnits = 7.0f;
    constexpr float boxHeightUnits = 2.4f;
    constexpr float captionWidthUnits = 1.6f;
    constexpr float valueWidthUnits = 1.8f;
    constexpr float marginUnits = 0.2f;
    constexpr float titleFontUnits = 0.75f;
}

VelocityRangeBox::VelocityRangeBox (const juce::String& title, PadLayers::Range range, float boxUnit,
                                    std::function<void (PadLayers::Range)> onChange)
    : onRangeChange (std::move (onChange)), unit (boxUnit)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, valueLook.white);
    titleLabel.setFont (juce::Font (unit * titleFontUnits));
    addAndMakeVisible (titleLabel);

    for (auto* caption : { &lowLabel, &highLabel })
    {
        caption->setLookAndFeel (&labelLook);
        addAndMakeVisible (*caption);
    }

    // Both sliders step in whole velocities between PadLayers' lowest and highest. The starting
    // values are set without notification.
    for (auto [slider, value] : { std::pair { &lowValue, range.low }, std::pair { &highValue, range.high } })
    {
        slider->setLookAndFeel (&valueLook);
        slider->setSliderStyle (juce::Slider::LinearBarVertical);
        slider->setVelocityBasedMode (true);
        slider->setVelocityModeParameters (ControlDefaults::barVelocitySensitivity, ControlDefaults::velocityThreshold,
                                           ControlDefaults::velocityOffset, false);
        slider->setRange (PadLayers::lowestVelocity, PadLayers::highestVelocity, 1.0);
        slider->setValue (value, juce::dontSendNotification);
        addAndMakeVisible (*slider);
    }

    // The callbacks are assigned only after the starting values, so building the box never reports
    // a change.
    lowValue.onValueChange = [this] { valueChanged (lowValue, highValue, true); };
    highValue.onValueChange = [this] { valueChanged (highValue, lowValue, false); };

    // With a unit of 20 the box is 140 x 48 pixels.
    setSize (juce::roundToInt (unit * boxWidthUnits), juce::roundToInt (unit * boxHeightUnits));
}

VelocityRangeBox::~VelocityRangeBox()
{
    // The sliders are declared before valueLook and so are destroyed after it. Their look is
    // therefore cleared here, before any member is destroyed.
    for (juce::Component* c : { (juce::Component*) &lowValue, (juce::Component*) &highValue,
                                (juce::Component*) &lowLabel, (juce::Component*) &highLabel })
        c->setLookAndFeel (nullptr);
}

PadLayers::Range VelocityRangeBox::getRange() const
{
    // The casts truncate, but the interval of 1 keeps both values whole.
    return { (int) lowValue.getValue(), (int) highValue.getValue() };
}

void VelocityRangeBox::valueChanged (juce::Slider& moved, juce::Slider& other, bool movedIsLow)
{
    // Raising low to 90 while high is 80 sets high to 90; lowering high to 30 while low is 40 sets
    // low to 30. The pushed slider is set without notification, so it does not come back into this
    // method.
    if (movedIsLow ? other.getValue() < moved.getValue() : other.getValue() > moved.getValue())
        other.setValue (moved.getValue(), juce::dontSendNotification);

    // Called on every change, whether or not the other bound moved.
    if (onRangeChange != nullptr)
        onRangeChange (getRange());
}

void VelocityRangeBox::paint (juce::Graphics& g)
{
    g.fillAll (valueLook.panelGrey);
}

void VelocityRangeBox::resized()
{
    // With a unit of 20, the 48-high box loses 4 pixels of margin top and bottom, which leaves
    // exactly two 20-pixel rows.
    auto area = getLocalBounds().reduced (juce::roundToInt (unit * marginUnits));
    const auto rowHeight = juce::roundToInt (unit);

    titleLabel.setBounds (area.removeFromTop (rowHeight));
    auto row = area.removeFromTop (rowHeight);

    for (auto [caption, value] : { std::pair<juce::Label*, juce::Slider*> { &lowLabel, &lowValue },
                                   std::pair<juce::Label*, juce::Slider*> { &highLabel, &highValue } })
    {
        caption->setBounds (row.removeFromLeft (juce::roundToInt (unit * captionWidthUnits)));
        // Captions and values alternate from the left, and each value box is trimmed by one pixel
        // at the top and bottom.
        value->setBounds (row.removeFromLeft (juce::roundToInt (unit * valueWidthUnits)).reduced (0, 1));
    }
}
