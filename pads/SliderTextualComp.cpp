/*
 * A value-box slider whose name picks the text it reports to the info label. getTextFromValue and
 * getValueFromText convert between the stored value and the shown text through valueMultiplier.
 * Dragging is always in velocity mode, and no key swaps it back, because the swap flag is false.
 */
#include "SliderTextualComp.h"

#include "../engine/PadParameters.h"
#include "../state/Settings.h"
#include "ControlDefaults.h"

namespace
{
    constexpr int forcedDecimals = 2;
}

SliderTextualComp::SliderTextualComp (Settings& s, InfoDisplay& labelToReportTo)
    : settings (&s), infoLabel (&labelToReportTo)
{
    setSliderStyle (juce::Slider::LinearBarVertical);
    setVelocityBasedMode (true);
    setVelocityModeParameters (ControlDefaults::barVelocitySensitivity, ControlDefaults::velocityThreshold,
                               ControlDefaults::velocityOffset, false);
}

SliderTextualComp::~SliderTextualComp() = default;

const InfoText& SliderTextualComp::makeInfoText()
{
    // Each ParamIds name is paired with its label text.
    static const std::pair<const juce::String&, const char*> funcs[] {
        { ParamIds::sampleStart, "Sample Start" },
        { ParamIds::sampleEnd, "Sample End" },
        { ParamIds::attack, "ADH Attack" },
        { ParamIds::hold, "AHD Hold" },
        { ParamIds::decay, "AHD Decay" },
    };

    infoText.object = InfoText::padObject (settings->activePadIndex);

    // A name that matches no entry leaves func as it was.
    for (const auto& [name, func] : funcs)
        if (getName() == name)
            infoText.func = func;

    // The reported value is always the stored value times 100, whatever valueMultiplier is: a hold
    // of 0.25 reports 25.
    infoText.value = InfoText::number (getValue() * 100.0);
    return infoText;
}

void SliderTextualComp::mouseMove (const juce::MouseEvent&)
{
    infoLabel->showInfo (makeInfoText());
}

juce::String SliderTextualComp::getTextFromValue (double v)
{
    // For example, 0.1234 with a multiplier of 100 becomes 12.34. It shows as "12.34" when two
    // decimals are forced, or with the slider's own decimal count otherwise. With no decimals it
    // is rounded to "12".
    const auto shown = v * valueMultiplier;
    juce::String number;

    // A textFromValueFunction gets the already-scaled value and replaces the decimal handling, but
    // the suffix is still appended.
    if (textFromValueFunction != nullptr)
        number = textFromValueFunction (shown);
    else if (getNumDecimalPlacesToDisplay() >= 1)
        number = juce::String (shown, forceTwoDecimals ? forcedDecimals : getNumDecimalPlacesToDisplay());
    else
        number = juce::String (juce::roundToInt (shown));

    return number + getTextValueSuffix();
}

double SliderTextualComp::getValueFromText (const juce::String& text)
{
    // Typing "12.34" into a field with multiplier 100 stores 0.1234.
    return juce::Slider::getValueFromText (text) / valueMultiplier;
}
