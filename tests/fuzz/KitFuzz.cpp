// Drum-kit files through loadDrumKit, in memory. A loaded kit must save to a text
// that, once loaded, keeps saving to the very same bytes, and the instrument must
// play finite, bounded audio afterwards.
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

        // The first round may drop the parameters of pads whose sample is missing or
        // cannot be read (a restore empties them); from then on a kit must come back
        // exactly.
        void expectStableRoundTrip (BatterixAudioProcessor& p, const juce::MemoryBlock& first)
        {
            if (! p.loadDrumKit (first.getData(), first.getSize(), sampleFolder()))
                fail ("a loaded kit does not load again after saving");

            const auto second = savedKit (p);
            if (! p.loadDrumKit (second.getData(), second.getSize(), sampleFolder()))
                fail ("a loaded kit does not load again after two rounds");

            const auto third = savedKit (p);
            expectSameText ("a loaded kit saved again", second.toString(), third.toString());

            if (second != third)
                fail ("a loaded kit does not save to the same bytes");
        }

        CheckedForms checkedKits;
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

            const auto first = savedKit (p);

            // Many inputs load to a kit an earlier one loaded: from the same saved bytes
            // the rounds would run exactly as they ran then.
            if (checkedKits.isNew (first.getData(), first.getSize()))
                expectStableRoundTrip (p, first);

            // A refused kit changes nothing: the instrument is still the empty kit.
            returnToEmptyKit (p);
        }
    }
}
