#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Drum-kit files (".bxkt"): the instrument tree as XML text, root Batterix with
// FileType "DrumKit". Message thread.
class DrumKitFile final
{
public:
    static inline const juce::String fileExtension { ".bxkt" };
    static inline const juce::String filePattern { "*.bxkt" };

    // Writes the kit as XML text in JUCE's default format (UTF-8 declaration, CR LF,
    // 60-column wrap). The old file is replaced only once the new one is complete;
    // false if anything failed, the old file then being left as it was.
    static bool write (const juce::XmlElement& kit, const juce::File& file);

    // The instrument tree of a kit file; an invalid tree when the file is not XML or
    // its root is not exactly a Batterix element with FileType "DrumKit".
    static juce::ValueTree read (const juce::File& file);
    static juce::ValueTree read (const void* data, size_t numBytes);

    // The text write puts in a file.
    static juce::MemoryBlock toBytes (const juce::XmlElement& kit);

private:
    DrumKitFile() = delete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumKitFile)
};
