// Host state blocks through setStateInformation. Besides not crashing, a restored
// state must save to a block that, once restored, keeps saving to the very same
// bytes, and the instrument must play finite, bounded audio afterwards.
#include "FuzzSupport.h"

namespace fuzzing
{
    void setUp()
    {
        makeSampleFiles();
        processor();
    }

    void writeSeeds (const juce::File& folder)
    {
        auto& p = processor();

        for (int variant = 0; setUpSeedInstrument (p, variant); ++variant)
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            writeSeed (folder, "state-" + juce::String (variant), state);
        }

        // A state without the instrument, and one with sizes and indices out of range.
        juce::MemoryBlock bare, outOfRange;
        p.copyXmlToBinary (juce::XmlElement ("FullState"), bare);
        juce::XmlElement odd ("FullState");
        odd.setAttribute ("editorSize", 250);
        odd.setAttribute ("activePad", -3);
        odd.createNewChildElement ("Batterix")->createNewChildElement ("padsData")->createNewChildElement ("padData1");
        p.copyXmlToBinary (odd, outOfRange);
        writeSeed (folder, "state-bare", bare);
        writeSeed (folder, "state-out-of-range", outOfRange);
    }

    void runOne (const std::uint8_t* data, std::size_t size)
    {
        auto& p = processor();
        p.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
        renderAndCheck (p);

        // A restore empties every pad whose sample is missing or cannot be read, so
        // the first round may drop those pads' parameters; from then on a state must
        // come back exactly.
        juce::MemoryBlock first, second, third;
        p.getStateInformation (first);
        p.setStateInformation (first.getData(), (int) first.getSize());
        p.getStateInformation (second);
        p.setStateInformation (second.getData(), (int) second.getSize());
        p.getStateInformation (third);

        const auto text = [] (const juce::MemoryBlock& block)
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            return xml == nullptr ? juce::String() : xml->toString();
        };

        expectSameText ("a restored state saved again", text (second), text (third));

        if (second != third)
            fail ("a restored state does not save to the same block");

        p.newDrumKit();
    }
}
