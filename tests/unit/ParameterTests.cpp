/*
 * Checks the 240 host parameters against a table of 15 kinds. Parameters are ordered pad by pad,
 * so pad p's kind k sits at host index p * 15 + k. Each one's identifier, name, class, range and
 * default is compared with the table, and the choice kind's 16 outputs are checked. Further tests
 * cover identifiers without zero padding, values snapping to their step, and the filter defaults'
 * normalised positions.
 */
#include <gtest/gtest.h>

#include "plugin/BatterixAudioProcessor.h"

namespace
{
    // The expected shape of one parameter kind. Table rows must follow the host order of kinds
    // within a pad.
    struct ExpectedKind
    {
        const char* baseId;
        const char* suffix;
        const char* type; // "float", "bool", "choice"
        // Range and skew are checked only for floats. For bools, the default counts as true at 0.5
        // or above. The choice kind's default must be index 0 whatever the table says.
        float start, end, interval, skew, defaultValue;
    };

    // Written out independently of the code's own table.
    const ExpectedKind expectedKinds[] = {
        { "sampleStart", ": Sample Start", "float", 0, 1, 0.001f, 1, 0 },
        { "sampleEnd", ": Sample End", "float", 0, 1, 0.001f, 1, 1 },
        { "isEnvAHD", ": AHD Env", "bool", 0, 1, 0, 0, 0 },
        { "Attack", ": Attack", "float", 0, 1, 0.001f, 1, 0 },
        { "Hold", ": Hold", "float", 0, 1, 0.001f, 1, 1 },
        { "Decay", ": Decay", "float", 0, 1, 0.001f, 1, 0 },
        { "isMute", ": Mute", "bool", 0, 1, 0, 0, 0 },
        { "isSolo", ": Solo", "bool", 0, 1, 0, 0, 0 },
        { "outChannel", ": Out Channel", "choice", 0, 15, 1, 1, 0 },
        { "Vol", ": Volume", "float", 0, 2, 0.01f, 1, 1 },
        { "Pan", ": Pan", "float", -1, 1, 0.01f, 1, 0 },
        { "Pitch", ": Pitch", "float", -12, 12, 0.01f, 1, 0 },
        { "LP", ": LowPass", "float", 40, 20000, 0.01f, 0.2987f, 20000 },
        { "HP", ": HighPass", "float", 20, 16000, 0.01f, 0.3319f, 20 },
        { "velToAmp", ": Vel -> Amp", "float", 0, 1, 0.01f, 1, 1 },
    };
}

TEST (PadParameters, EveryParameterHasItsIdentifierNameRangeDefaultAndHostIndex)
{
    BatterixAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 240);

    for (int pad = 0; pad < 16; ++pad)
    {
        for (int k = 0; k < 15; ++k)
        {
            SCOPED_TRACE ("pad " + std::to_string (pad) + " kind " + std::to_string (k));
            const auto& expected = expectedKinds[k];
            // Pad-major indexing: pad 15, kind 14 is at 239, the same index padParameterHostIndex
            // gives.
            auto* param = params[pad * 15 + k];
            auto* withId = dynamic_cast<juce::RangedAudioParameter*> (param);
            ASSERT_NE (withId, nullptr);

            // The pad number is appended as is: "sampleStart0", "LP12".
            EXPECT_EQ (withId->getParameterID(), juce::String (expected.baseId) + juce::String (pad));
            // A limit of 100 characters is long enough that no name is cut.
            EXPECT_EQ (withId->getName (100), juce::String (pad) + expected.suffix);
            EXPECT_EQ (withId->getLabel(), juce::String());
            EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
            // Looking up the identifier through the parameter tree returns the very same object as
            // the host list.
            EXPECT_EQ (processor.parameters.getParameter (withId->getParameterID()), param);

            const auto type = juce::String (expected.type);
            if (type == "float")
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (param);
                ASSERT_NE (f, nullptr);
                EXPECT_EQ (f->range.start, expected.start);
                EXPECT_EQ (f->range.end, expected.end);
                EXPECT_EQ (f->range.interval, expected.interval);
                EXPECT_EQ (f->range.skew, expected.skew);
                // No float parameter uses a skew that is symmetric about the midpoint.
                EXPECT_FALSE (f->range.symmetricSkew);
                EXPECT_EQ (f->get(), expected.defaultValue);
            }
            else if (type == "bool")
            {
                auto* b = dynamic_cast<juce::AudioParameterBool*> (param);
                ASSERT_NE (b, nullptr);
                EXPECT_EQ (b->get(), expected.defaultValue >= 0.5f);
            }
            else
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (c, nullptr);
                // Sixteen choices, "Output 1" to "Output 16"; the default is index 0, which is
                // Output 1.
                ASSERT_EQ (c->choices.size(), 16);
                for (int i = 0; i < 16; ++i)
                    EXPECT_EQ (c->choices[i], "Output " + juce::String (i + 1));
                EXPECT_EQ (c->getIndex(), 0);
                EXPECT_EQ (c->getCurrentValueAsText(), "Output 1");
            }
        }
    }
}

TEST (PadParameters, IdentifiersAreNeverZeroPadded)
{
    EXPECT_EQ (padParameterId (PadParameter::lowPass, 3), "LP3");
    EXPECT_EQ (padParameterId (PadParameter::lowPass, 12), "LP12");
    EXPECT_EQ (padParameterId (PadParameter::sampleStart, 0), "sampleStart0");
    EXPECT_EQ (padParameterName (PadParameter::velToAmp, 15), "15: Vel -> Amp");
    EXPECT_EQ (padParameterHostIndex (PadParameter::velToAmp, 15), 239);
}

TEST (PadParameters, ValuesSnapToTheirSteps)
{
    BatterixAudioProcessor processor;

    struct Case { PadParameter kind; float requested, expected; };
    // Values round to the nearest step rather than truncating: attack, with a 0.001 step, turns
    // 0.5556 into 0.556, while pitch, with a 0.01 step, turns 3.14159 into 3.14.
    const Case cases[] = {
        { PadParameter::pitch, 3.14159f, 3.14f },
        { PadParameter::volume, 1.234f, 1.23f },
        { PadParameter::sampleStart, 0.12345f, 0.123f },
        { PadParameter::attack, 0.5556f, 0.556f },
    };

    for (const auto& c : cases)
    {
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (padParameterId (c.kind, 5)));
        ASSERT_NE (param, nullptr);
        *param = c.requested;
        // The tolerance allows for step multiples that float cannot represent exactly.
        EXPECT_NEAR (param->get(), c.expected, 1.0e-5f) << param->getParameterID();
    }
}

TEST (PadParameters, FilterDefaultsSitAtTheEndsOfTheirRanges)
{
    BatterixAudioProcessor processor;
    // LP defaults to 20000, the top of its range, so its normalised value is 1. HP defaults to 20,
    // the bottom of its range, so its normalised value is 0.
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("LP0")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("HP0")->getValue(), 0.0f);
}
