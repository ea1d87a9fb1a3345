// Host state blocks through setStateInformation. Besides not crashing, a restored
// state must save to a block that restores to the very same bytes, and the
// instrument must play finite, bounded audio afterwards.
#include "FuzzSupport.h"

namespace fuzzing
{
    namespace
    {
        // What a restore made of the input saves to a block that restores to exactly
        // itself: whatever the input held that the instrument does not keep (a missing
        // sample's file, a value out of range) is gone from the first saved block.
        void expectStableRoundTrip (BatterixAudioProcessor& p)
        {
            juce::MemoryBlock first, second;
            p.getStateInformation (first);
            p.setStateInformation (first.getData(), (int) first.getSize());
            p.getStateInformation (second);

            if (first == second)
                return;

            const auto text = [] (const juce::MemoryBlock& block)
            {
                auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
                return xml == nullptr ? juce::String() : xml->toString();
            };

            // The texts' first difference says more than the blocks'.
            expectSameText ("a restored state saved again", text (first), text (second));
            fail ("a restored state does not save to the same block");
        }

        CheckedInstruments checkedStates;
    }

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
        const auto sizeInBytes = (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max());

        // Every state the processor takes sets the kit's name (empty when it holds none):
        // a name no state holds tells, afterwards, whether it took this one, without
        // parsing the input a second time.
        static const juce::String noStateTaken { juce::CharPointer_UTF8 ("\xef\xbf\xbe no state taken \xef\xbf\xbe") };
        p.settings.setLoadedDrumKitName (noStateTaken);
        p.setStateInformation (data, sizeInBytes);
        const auto taken = p.settings.loadedDrumKitName != noStateTaken;

        // A refused state leaves the empty kit the last input ended with: one block shows
        // that it still plays, more would only repeat its silence.
        renderAndCheck (p, taken ? 3 : 1);

        // Most mutations leave no state the processor takes, and then the instrument
        // is still the empty kit the last input ended with, whose round trip the seeds
        // already showed: checking it and emptying it again on every such input took
        // most of the target's time.
        if (taken)
        {
            // Many inputs restore to an instrument an earlier one restored: the round from
            // it would run exactly as it ran then.
            if (checkedStates.isNew (instrumentFingerprint (p, true)))
                expectStableRoundTrip (p);

            returnToEmptyKit (p);
        }
    }
}
