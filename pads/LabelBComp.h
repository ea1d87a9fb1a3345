/*
 * Declares a non-copyable juce::Label whose constructor alone sets its text and right alignment.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A right-aligned caption.
class LabelBComp final : public juce::Label
{
public:
    explicit LabelBComp (const juce::String& text);
    ~LabelBComp() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelBComp)
};
