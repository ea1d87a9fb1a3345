// Drum-kit files through loadDrumKit. A loaded kit must save to a file that, once
// loaded, keeps saving to the very same bytes, and the instrument must play finite,
// bounded audio afterwards.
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
            const auto kit = workFolder().getChildFile ("seed.bxkt");
            p.saveDrumKit (kit);
            juce::MemoryBlock bytes;
            kit.loadFileAsData (bytes);
            writeSeed (folder, "kit-" + juce::String (variant), bytes);
        }
    }

    void runOne (const std::uint8_t* data, std::size_t size)
    {
        auto& p = processor();
        const auto input = workFolder().getChildFile ("input.bxkt");
        input.replaceWithData (data, size);

        if (p.loadDrumKit (input))
        {
            renderAndCheck (p);

            // The first round may drop the parameters of pads whose sample is missing
            // or cannot be read (a restore empties them); from then on a kit must come
            // back exactly.
            const auto first = workFolder().getChildFile ("first.bxkt");
            const auto second = workFolder().getChildFile ("second.bxkt");
            const auto third = workFolder().getChildFile ("third.bxkt");

            if (! p.saveDrumKit (first) || ! p.loadDrumKit (first) || ! p.saveDrumKit (second)
                || ! p.loadDrumKit (second) || ! p.saveDrumKit (third))
                fail ("a loaded kit could not be saved and loaded again");

            expectSameText ("a loaded kit saved again", second.loadFileAsString(), third.loadFileAsString());
        }

        p.newDrumKit();
    }
}
