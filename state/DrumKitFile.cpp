#include "DrumKitFile.h"
#include "InstrumentState.h"
#include "SafeXml.h"

bool DrumKitFile::write (const juce::XmlElement& kit, const juce::File& file)
{
    // An empty folder in the way would otherwise be removed and replaced by the kit.
    if (file == juce::File() || file.isDirectory())
        return false;

    // The whole text first, then a temporary file beside the target that replaces
    // the target only once every byte is on disk. JUCE's own XmlElement::writeTo (File)
    // takes a write cut short by a full disk for success and would replace the old
    // kit with the truncated one, so each step is checked here.
    const auto text = toBytes (kit);

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (text.getData(), text.getSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != (juce::int64) text.getSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

juce::MemoryBlock DrumKitFile::toBytes (const juce::XmlElement& kit)
{
    juce::MemoryOutputStream text;
    kit.writeTo (text, {});
    return text.getMemoryBlock();
}

juce::ValueTree DrumKitFile::read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return read (bytes.getData(), bytes.getSize());
}

juce::ValueTree DrumKitFile::read (const void* data, size_t numBytes)
{
    const auto xml = SafeXml::parseBytes (data, numBytes);

    if (xml == nullptr || ! InstrumentState::isDrumKit (*xml))
        return {};

    return juce::ValueTree::fromXml (*xml);
}
