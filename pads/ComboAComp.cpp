/*
 * Builds info text for a drop-down from the active pad and, for the output-channel box, its
 * selected item id. mouseMove shows the text on every move over the box, and focusLost closes an
 * open list.
 */
#include "ComboAComp.h"

#include "../engine/PadParameters.h"
#include "../state/Settings.h"

ComboAComp::ComboAComp (Settings& s, InfoDisplay& labelToReportTo)
    : settings (&s), infoLabel (&labelToReportTo)
{
}

ComboAComp::~ComboAComp() = default;

const InfoText& ComboAComp::makeInfoText()
{
    infoText.object = InfoText::padObject (settings->activePadIndex);

    // Any other name updates only the pad object; func and value keep their previous contents.
    if (getName() == ParamIds::outChannel)
    {
        infoText.func = "Output Channel";
        // The value shown is the item id, not its text, so id 3 appears as "3".
        infoText.value = juce::String (getSelectedId());
    }

    return infoText;
}

void ComboAComp::mouseMove (const juce::MouseEvent&)
{
    infoLabel->showInfo (makeInfoText());
}

void ComboAComp::focusLost (juce::Component::FocusChangeType)
{
    // An open list would otherwise stay up after the focus has moved on.
    if (isPopupActive())
        hidePopup();
}
