#include "DrumKitFile.h"
#include "InstrumentState.h"

bool DrumKitFile::write (const juce::XmlElement& kit, const juce::File& file)
{
    // An empty folder in the way would otherwise be removed and replaced by the kit.
    if (file == juce::File() || file.isDirectory())
        return false;

    // JUCE writes a temporary file beside the target and moves it over the target
    // only when every byte is out.
    return kit.writeTo (file);
}

juce::ValueTree DrumKitFile::read (const juce::File& file)
{
    const auto xml = juce::XmlDocument::parse (file);

    if (xml == nullptr || ! InstrumentState::isDrumKit (*xml))
        return {};

    return juce::ValueTree::fromXml (*xml);
}
