/*
 * Holds the table of the 15 per-pad parameter kinds and derives everything else from it:
 * identifiers, display names, normalisable ranges and the parameter layout of every pad. Lookups
 * index the table and the ParamIds pointer array by the PadParameter value, so both must list the
 * kinds in enum order.
 */
#include "PadParameters.h"

using Type = PadParameterKind::Type;

// The two filter skews are single-precision constants exactly as the ranges were tuned.
const std::array<PadParameterKind, numPadParameterKinds> padParameterKinds { {
    { PadParameter::sampleStart, "sampleStart", ": Sample Start", Type::floating,  0.0f,     1.0f, 0.001f, 1.0f,     0.0f },
    { PadParameter::sampleEnd,   "sampleEnd",   ": Sample End",   Type::floating,  0.0f,     1.0f, 0.001f, 1.0f,     1.0f },
    { PadParameter::isEnvAHD,    "isEnvAHD",    ": AHD Env",      Type::boolean,   0.0f,     1.0f, 1.0f,   1.0f,     0.0f },
    { PadParameter::attack,      "Attack",      ": Attack",       Type::floating,  0.0f,     1.0f, 0.001f, 1.0f,     0.0f },
    { PadParameter::hold,        "Hold",        ": Hold",         Type::floating,  0.0f,     1.0f, 0.001f, 1.0f,     1.0f },
    { PadParameter::decay,       "Decay",       ": Decay",        Type::floating,  0.0f,     1.0f, 0.001f, 1.0f,     0.0f },
    { PadParameter::isMute,      "isMute",      ": Mute",         Type::boolean,   0.0f,     1.0f, 1.0f,   1.0f,     0.0f },
    { PadParameter::isSolo,      "isSolo",      ": Solo",         Type::boolean,   0.0f,     1.0f, 1.0f,   1.0f,     0.0f },
    { PadParameter::outChannel,  "outChannel",  ": Out Channel",  Type::choice,    0.0f,    15.0f, 1.0f,   1.0f,     0.0f },
    { PadParameter::volume,      "Vol",         ": Volume",       Type::floating,  0.0f,     2.0f, 0.01f,  1.0f,     1.0f },
    { PadParameter::pan,         "Pan",         ": Pan",          Type::floating, -1.0f,     1.0f, 0.01f,  1.0f,     0.0f },
    { PadParameter::pitch,       "Pitch",       ": Pitch",        Type::floating, -12.0f,   12.0f, 0.01f,  1.0f,     0.0f },
    { PadParameter::lowPass,     "LP",          ": LowPass",      Type::floating, 40.0f, 20000.0f, 0.01f,  0.2987f, 20000.0f },
    { PadParameter::highPass,    "HP",          ": HighPass",     Type::floating, 20.0f, 16000.0f, 0.01f,  0.3319f, 20.0f },
    { PadParameter::velToAmp,    "velToAmp",    ": Vel -> Amp",   Type::floating,  0.0f,     1.0f, 0.01f,  1.0f,     1.0f },
} };

const PadParameterKind& getPadParameterKind (PadParameter kind) noexcept
{
    // Indexes by enum value, so row i must describe kind i; reordering the table without the enum
    // would hand back another kind's row.
    return padParameterKinds[(size_t) kind];
}

namespace ParamIds
{
    // Built from the table by position, after it in this file, so the table is initialised first;
    // position i must match the kind named on the left.
    const juce::String sampleStart { padParameterKinds[0].baseId },
                       sampleEnd   { padParameterKinds[1].baseId },
                       isEnvAHD    { padParameterKinds[2].baseId },
                       attack      { padParameterKinds[3].baseId },
                       hold        { padParameterKinds[4].baseId },
                       decay       { padParameterKinds[5].baseId },
                       isMute      { padParameterKinds[6].baseId },
                       isSolo      { padParameterKinds[7].baseId },
                       outChannel  { padParameterKinds[8].baseId },
                       volume      { padParameterKinds[9].baseId },
                       pan         { padParameterKinds[10].baseId },
                       pitch       { padParameterKinds[11].baseId },
                       lowPass     { padParameterKinds[12].baseId },
                       highPass    { padParameterKinds[13].baseId },
                       velToAmp    { padParameterKinds[14].baseId };

    const juce::String& baseId (PadParameter kind) noexcept
    {
        // Pointers to the strings above, built on the first call, in enum order: baseId
        // (PadParameter::volume) reads index 9, &volume.
        static const juce::String* const ids[numPadParameterKinds] {
            &sampleStart, &sampleEnd, &isEnvAHD, &attack, &hold, &decay, &isMute, &isSolo,
            &outChannel, &volume, &pan, &pitch, &lowPass, &highPass, &velToAmp
        };
        return *ids[(size_t) kind];
    }
}

juce::String padParameterId (PadParameter kind, int padIndex)
{
    // Concatenates with no separator or padding: lowPass for pad 12 gives "LP12", volume for pad 3
    // gives "Vol3".
    return ParamIds::baseId (kind) + juce::String (padIndex);
}

juce::String padParameterName (PadParameter kind, int padIndex)
{
    // Pad index first, then the row's suffix, which carries its own colon and space: volume for
    // pad 3 gives "3: Volume".
    return juce::String (padIndex) + getPadParameterKind (kind).nameSuffix;
}

juce::NormalisableRange<float> padParameterRange (PadParameter kind)
{
    const auto& k = getPadParameterKind (kind);
    // The final false makes the skew asymmetric; skew 1 is linear, and the filters' smaller skews
    // give low frequencies more of the normalised travel.
    return { k.rangeStart, k.rangeEnd, k.interval, k.skew, false };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& outputChoices)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Pads outer and kinds inner, so pad p's kind k is added at position 15 * p + k, as
    // padParameterHostIndex computes: pad 3's volume lands at index 54.
    for (int pad = 0; pad < numPads; ++pad)
    {
        for (const auto& kind : padParameterKinds)
        {
            const auto id = padParameterId (kind.kind, pad);
            const auto name = padParameterName (kind.kind, pad);

            switch (kind.type)
            {
                case Type::floating:
                    layout.add (std::make_unique<juce::AudioParameterFloat> (id, name, padParameterRange (kind.kind), kind.defaultValue));
                    break;
                case Type::boolean:
                    // The table stores only 0 or 1 here; the 0.5 threshold turns that float into
                    // the bool default.
                    layout.add (std::make_unique<OnOffParameter> (id, name, kind.defaultValue >= 0.5f));
                    break;
                case Type::choice:
                    // The choice's entries are the caller's outputChoices; the row's default 0
                    // casts to index 0, the first entry.
                    layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, outputChoices, (int) kind.defaultValue));
                    break;
            }
        }
    }

    return layout;
}
