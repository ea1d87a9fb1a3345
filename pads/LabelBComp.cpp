/*
 * Sets the caption's text, without notifying listeners, and right-aligns it.
 */
#include "LabelBComp.h"

LabelBComp::LabelBComp (const juce::String& text)
{
    setText (text, juce::dontSendNotification);
    setJustificationType (juce::Justification::centredRight);
}

LabelBComp::~LabelBComp() = default;
