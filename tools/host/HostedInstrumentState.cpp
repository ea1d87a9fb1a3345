/*
 * Finds and swaps the instrument's own "VC2!" block inside the state a host keeps for a VST2, VST3
 * or LV2 instance. changeIn unwraps the format to reach the bytes that hold the block, locate
 * finds the block by its magic and length, a Change maps it to new bytes, and splice and
 * re-wrapping rebuild the host's block. find and replace are two Changes on that path. apply takes
 * the instance's current host block, replaces the instrument's part, for LV2 also rewrites the
 * ports' values, and gives the result back to the instance. An empty result always means no block
 * was reached.
 */
#include "HostedInstrumentState.h"
#include "../../engine/PadParameters.h"
#include "../../state/InstrumentState.h"
#include "../../state/SafeXml.h"

#include <map>

namespace
{
    // The header is these four bytes followed by a four-byte little-endian length of the text.
    constexpr char instrumentMagic[] = "VC2!";
    constexpr int instrumentHeaderSize = 8; // magic and length
    constexpr int instrumentTrailerSize = 1; // the zero byte after the text

    // VST2 banks: the FXB header's size field counts the bytes after itself.
    constexpr int fxbSizeFieldOffset = 4;
    // The size field sits at offset 4 and is four bytes long, so what it counts starts at byte 8.
    constexpr int fxbBytesBeforeSizedPart = 8;

    // JUCE's LV2 client keeps the block as a string property ending in "StateString".
    const juce::String lv2StateMarker { "StateString> \"" };

    // Where the instrument's block starts and ends inside a block; nothing if absent.
    std::optional<juce::Range<int>> locate (const juce::MemoryBlock& block)
    {
        const auto* bytes = static_cast<const char*> (block.getData());
        const auto size = (int) block.getSize();

        // The scan takes the first magic whose stated length fits in the block; a match whose
        // length runs past the end is passed over and the scan goes on.
        for (int pos = 0; pos + instrumentHeaderSize <= size; ++pos)
        {
            if (std::memcmp (bytes + pos, instrumentMagic, 4) != 0)
                continue;

            // The unsigned length is widened to 64 bits so that adding the header and trailer
            // cannot overflow. Magic at 20 with length 100 ends at 20 + 8 + 100 + 1 = 129.
            const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + pos + 4);
            const auto end = pos + instrumentHeaderSize + length + instrumentTrailerSize;
            if (end <= size)
                return juce::Range<int> (pos, (int) end);
        }

        return {};
    }

    juce::MemoryBlock splice (const juce::MemoryBlock& outer, juce::Range<int> range, const juce::MemoryBlock& replacement)
    {
        // The bytes before the range, the replacement, then the bytes after, so the block grows or
        // shrinks by the replacement's size minus the range's.
        juce::MemoryBlock result (outer.getData(), (size_t) range.getStart());
        result.append (replacement.getData(), replacement.getSize());
        result.append (static_cast<const char*> (outer.getData()) + range.getEnd(), outer.getSize() - (size_t) range.getEnd());
        return result;
    }

    void writeBigEndian (juce::MemoryBlock& block, int offset, juce::uint32 value)
    {
        // The value is byte-swapped only on little-endian machines, so the stored bytes are
        // big-endian on any machine.
        const auto bigEndian = juce::ByteOrder::swapIfLittleEndian (value);
        block.copyFrom (&bigEndian, offset, sizeof (bigEndian));
    }

    // Applies change to the instrument's block inside outer, or to nothing when absent.
    using Change = std::function<juce::MemoryBlock (const juce::MemoryBlock&)>;

    juce::MemoryBlock changeIn (const juce::MemoryBlock& outer, PluginHost::Format format, const Change& change)
    {
        switch (format)
        {
            case PluginHost::Format::vst2:
            {
                // An FXB bank chunk: the chunk's big-endian size sits right before it.
                const auto range = locate (outer);
                // Twelve bytes are needed before the block: the bank's first eight and the chunk's
                // own four-byte size field just before the block.
                if (! range.has_value() || range->getStart() < fxbBytesBeforeSizedPart + 4)
                    return {};

                const auto replacement = change (juce::MemoryBlock (static_cast<const char*> (outer.getData()) + range->getStart(),
                                                                    (size_t) range->getLength()));
                auto result = splice (outer, *range, replacement);
                // The chunk's size becomes the replacement's size. The bank's size at offset 4
                // becomes the total minus 8, so a 1000-byte result stores 992.
                writeBigEndian (result, range->getStart() - 4, (juce::uint32) replacement.getSize());
                writeBigEndian (result, fxbSizeFieldOffset, (juce::uint32) (result.getSize() - fxbBytesBeforeSizedPart));
                return result;
            }

            case PluginHost::Format::vst3:
            {
                // JUCE's VST3 host keeps its state as XML in JUCE's binary XML form, with the
                // component state under IComponent.
                auto xml = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
                auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
                if (component == nullptr)
                    return {};

                juce::MemoryBlock componentState;
                // The element's text is the component state in base 64. Bad base 64 makes the
                // whole change yield nothing.
                if (! componentState.fromBase64Encoding (component->getAllSubText()))
                    return {};

                const auto range = locate (componentState);
                if (! range.has_value())
                    return {};

                const auto replacement = change (juce::MemoryBlock (static_cast<const char*> (componentState.getData()) + range->getStart(),
                                                                    (size_t) range->getLength()));
                // The old text is removed before the re-encoded state goes in, so the element
                // holds a single text.
                component->deleteAllChildElements();
                component->addTextElement (splice (componentState, *range, replacement).toBase64Encoding());

                juce::MemoryBlock result;
                juce::AudioProcessor::copyXmlToBinary (*xml, result);
                return result;
            }

            case PluginHost::Format::lv2:
            {
                const auto text = outer.toString();
                const auto start = text.indexOf (lv2StateMarker);
                // The base 64 runs from just after the marker to the next double quote; a missing
                // marker or quote yields nothing.
                const auto end = start < 0 ? -1 : text.indexOfChar (start + lv2StateMarker.length(), '"');
                if (end < 0)
                    return {};

                const auto from = start + lv2StateMarker.length();
                juce::MemoryBlock inner;
                if (! inner.fromBase64Encoding (text.substring (from, end)))
                    return {};

                const auto range = locate (inner);
                if (! range.has_value())
                    return {};

                const auto replacement = change (juce::MemoryBlock (static_cast<const char*> (inner.getData()) + range->getStart(),
                                                                    (size_t) range->getLength()));
                // The Turtle is rebuilt from the text before the base 64, the new base 64, and the
                // text from the closing quote on.
                const auto changed = text.substring (0, from) + splice (inner, *range, replacement).toBase64Encoding()
                                     + text.substring (end);
                // The byte count excludes the terminator, so this block has no closing zero.
                return juce::MemoryBlock (changed.toRawUTF8(), changed.getNumBytesAsUTF8());
            }

            case PluginHost::Format::unknown:
                break;
        }

        // An unknown format is never unwrapped and gives an empty block.
        return {};
    }
}

PluginHost::Format HostedInstrumentState::formatOf (const juce::AudioPluginInstance& instance)
{
    const auto name = instance.getPluginDescription().pluginFormatName;
    // The instance's format name is compared with formatName, so a VST2 instance must report
    // "VST".
    for (const auto format : { PluginHost::Format::vst3, PluginHost::Format::vst2, PluginHost::Format::lv2 })
        if (name == PluginHost::formatName (format))
            return format;
    return PluginHost::Format::unknown;
}

juce::MemoryBlock HostedInstrumentState::find (const juce::MemoryBlock& hostBlock, PluginHost::Format format)
{
    juce::MemoryBlock found;
    // The Change copies the found block into found and returns it unchanged; the rebuilt host
    // block is thrown away. found stays empty when changeIn never reaches the block.
    changeIn (hostBlock, format, [&found] (const juce::MemoryBlock& inner) { return found = inner; });
    return found;
}

juce::MemoryBlock HostedInstrumentState::replace (const juce::MemoryBlock& hostBlock, PluginHost::Format format,
                                                  const juce::MemoryBlock& instrumentBlock)
{
    // The found block is ignored, and the given block goes in whole.
    return changeIn (hostBlock, format, [&instrumentBlock] (const juce::MemoryBlock&) { return instrumentBlock; });
}

bool HostedInstrumentState::apply (juce::AudioPluginInstance& instance, const juce::MemoryBlock& instrumentBlock,
                                   juce::String& error)
{
    juce::MemoryBlock current;
    instance.getStateInformation (current);

    const auto format = formatOf (instance);
    const auto replaced = replace (current, format, instrumentBlock);
    // Empty means changeIn found no instrument block in this format, or the format is unknown.
    if (replaced.isEmpty())
    {
        error = "no instrument state found in the " + instance.getPluginDescription().pluginFormatName
                + " plug-in's state: is it Batterix lite?";
        return false;
    }

    // An LV2 host keeps the parameters' values in its ports beside the instrument's
    // block, and a session it saved carries both; the instance's own state around the
    // block holds the ports' old values, so they are made the block's values too.
    const auto withPorts = format == PluginHost::Format::lv2 ? withPortValuesOf (replaced, instrumentBlock) : replaced;
    instance.setStateInformation (withPorts.getData(), (int) withPorts.getSize());
    return true;
}

juce::MemoryBlock HostedInstrumentState::withPortValuesOf (const juce::MemoryBlock& lv2Block, const juce::MemoryBlock& instrumentBlock)
{
    // The instrument's XML, its batterix element and that element's PARAMETERS child are needed in
    // turn; if any is missing, the LV2 block is returned as it was.
    const auto xml = SafeXml::parseBinary (instrumentBlock.getData(), (int) instrumentBlock.getSize());
    const auto* instrument = xml != nullptr ? xml->getChildByName (StateIds::batterix.toString()) : nullptr;
    const auto* saved = instrument != nullptr ? instrument->getChildByName ("PARAMETERS") : nullptr;
    if (saved == nullptr)
        return lv2Block;

    // The host's Turtle names each port by its symbol, the parameter's identifier:
    //     lv2:symbol "Vol3" ;
    //     pset:value 0.25
    auto text = lv2Block.toString();
    const juce::String valueKey ("pset:value ");

    for (const auto* param : saved->getChildWithTagNameIterator (StateIds::param.toString()))
    {
        const auto id = param->getStringAttribute (StateIds::paramId.toString());
        if (id.isEmpty() || ! param->hasAttribute (StateIds::paramValue.toString()))
            continue;

        // The symbol is searched with its quotes, so "Vol3" cannot match "Vol30". A value is used
        // only if it lies before the next lv2:symbol; otherwise it belongs to another port and
        // this parameter is skipped.
        const auto symbolAt = text.indexOf ("lv2:symbol \"" + id + "\"");
        const auto valueAt = symbolAt < 0 ? -1 : text.indexOf (symbolAt, valueKey);
        const auto nextSymbolAt = symbolAt < 0 ? -1 : text.indexOf (symbolAt + 1, "lv2:symbol ");
        if (valueAt < 0 || (nextSymbolAt >= 0 && valueAt > nextSymbolAt))
            continue;

        const auto numberStart = valueAt + valueKey.length();
        auto numberEnd = numberStart;
        // The old number spans digits, signs, the point and exponent letters, so "0.25 ;" gives
        // "0.25".
        while (numberEnd < text.length() && juce::String ("0123456789+-.eE").containsChar (text[numberEnd]))
            ++numberEnd;

        const auto value = param->getDoubleAttribute (StateIds::paramValue.toString());
        // The new value is written with nine decimal places, so 0.25 becomes 0.250000000, and it
        // replaces the old number in place.
        text = text.replaceSection (numberStart, numberEnd - numberStart, juce::String (value, 9));
    }

    // The host hands its Turtle over with or without a closing zero: kept as it was.
    const auto endsWithZero = lv2Block.getSize() > 0 && lv2Block[lv2Block.getSize() - 1] == 0;
    // Adding one byte to the length takes the terminator that toRawUTF8 supplies, which restores
    // the closing zero only when the host's block had one.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8() + (endsWithZero ? 1 : 0));
}
