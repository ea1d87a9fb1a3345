#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The 15 host-automatable parameters of each pad. This table is the one place
// that spells their identifiers, names, ranges and defaults; everything else
// builds identifiers through padParameterId().

constexpr int numPads = 16;

enum class PadParameter
{
    sampleStart,
    sampleEnd,
    isEnvAHD,
    attack,
    hold,
    decay,
    isMute,
    isSolo,
    outChannel,
    volume,
    pan,
    pitch,
    lowPass,
    highPass,
    velToAmp
};

constexpr int numPadParameterKinds = 15;

struct PadParameterKind
{
    enum class Type { floating, boolean, choice };

    PadParameter kind;
    const char* baseId;
    const char* nameSuffix;
    Type type;
    float rangeStart, rangeEnd, interval, skew;
    float defaultValue; // bools: 0 or 1; the choice: its index
};

extern const std::array<PadParameterKind, numPadParameterKinds> padParameterKinds;

const PadParameterKind& getPadParameterKind (PadParameter kind) noexcept;

// Base identifiers, shared by all code that builds parameter identifiers at run time.
namespace ParamIds
{
    extern const juce::String sampleStart, sampleEnd, isEnvAHD, attack, hold, decay, isMute, isSolo,
                              outChannel, volume, pan, pitch, lowPass, highPass, velToAmp;

    const juce::String& baseId (PadParameter kind) noexcept;
}

// "Vol3", "LP12": base identifier + pad index (0..15), no padding.
juce::String padParameterId (PadParameter kind, int padIndex);

// "3: Volume": pad index + suffix.
juce::String padParameterName (PadParameter kind, int padIndex);

// The host's index of a pad parameter: 15 * pad + kind.
constexpr int padParameterHostIndex (PadParameter kind, int padIndex) noexcept
{
    return padIndex * numPadParameterKinds + static_cast<int> (kind);
}

juce::NormalisableRange<float> padParameterRange (PadParameter kind);

// An on/off parameter reads as exactly 0 or 1, whatever a host wrote. A host that writes
// 0.61 keeps the parameter on; reading back 0.61 it would show a value the instrument
// never saves, and a restore of "on" would change nothing it can see, so the host
// would go on showing 0.61 instead of what it saved.
class OnOffParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};

// Builds the 240 pad parameters, pad 0's first, each pad's in table order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& outputChoices);
