// Drum-kit files through loadDrumKit, in memory. A loaded kit must save to a text
// that loads to the very same bytes, and the instrument must play finite, bounded
// audio afterwards.
#include "FuzzSupport.h"

#include "state/DrumKitFile.h"
#include "state/InstrumentState.h"

namespace fuzzing
{
    namespace
    {
        // The bytes saveDrumKit writes to its file.
        juce::MemoryBlock savedKit (BatterixAudioProcessor& p)
        {
            const auto tree = InstrumentState::createInstrumentTree (InstrumentState::copyParameters (p.parameters), p.padsTree);
            return DrumKitFile::toBytes (*InstrumentState::createKitXml (tree));
        }

        // What a load made of the input saves to a kit that loads to exactly itself:
        // whatever the input held that the instrument does not keep (a missing sample's
        // file, a value out of range) is gone from the first saved kit.
        void expectStableRoundTrip (BatterixAudioProcessor& p)
        {
            const auto first = savedKit (p);

            if (! p.loadDrumKit (first.getData(), first.getSize(), sampleFolder()))
                fail ("a loaded kit does not load again after saving");

            const auto second = savedKit (p);
            expectSameText ("a loaded kit saved again", first.toString(), second.toString());

            if (first != second)
                fail ("a loaded kit does not save to the same bytes");
        }

        CheckedInstruments checkedKits;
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
            writeSeed (folder, "kit-" + juce::String (variant), savedKit (p));
    }

    void runOne (const std::uint8_t* data, std::size_t size)
    {
        auto& p = processor();

        if (p.loadDrumKit (data, size, sampleFolder()))
        {
            renderAndCheck (p);

            // Many inputs load to an instrument an earlier one loaded: the round from it
            // would run exactly as it ran then.
            if (checkedKits.isNew (instrumentFingerprint (p, false)))
                expectStableRoundTrip (p);

            // A refused kit changes nothing: the instrument is still the empty kit.
            returnToEmptyKit (p);
        }
    }
}
