/*
 * Builds info text for a toggle button from the active pad, the function its name maps to and its
 * toggle state. mouseMove sends that text to the info label on every move over the button.
 */
#include "ButtonAComp.h"

#include "../engine/PadParameters.h"
#include "../state/Settings.h"

ButtonAComp::ButtonAComp (Settings& s, InfoDisplay& labelToReportTo)
    : settings (&s), infoLabel (&labelToReportTo)
{
}

ButtonAComp::~ButtonAComp() = default;

const InfoText& ButtonAComp::makeInfoText()
{
    infoText.object = InfoText::padObject (settings->activePadIndex);

    // A name matching none of the three ids keeps whatever func the member held before.
    if (getName() == ParamIds::isMute)
        infoText.func = "Mute";
    else if (getName() == ParamIds::isSolo)
        infoText.func = "Solo";
    else if (getName() == ParamIds::isEnvAHD)
        infoText.func = "AHD Envelope";

    infoText.value = getToggleState() ? "ON" : "OFF";
    return infoText;
}

void ButtonAComp::mouseMove (const juce::MouseEvent&)
{
    infoLabel->showInfo (makeInfoText());
}
