#include "HostFixture.h"
#include "support/TestSupport.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <map>
#include <thread>

TEST_P (HostedPlugin, ShowsItsIdentity)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Batterix lite");
    EXPECT_EQ (description.manufacturerName, "Morvane Labs");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "Batterix lite");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());

    // VST2 carries the version as one integer of four bytes and LV2 as two numbers;
    // only VST3 shows the full four-part version.
    if (juce::String (GetParam().name) == "VST3")
    {
        EXPECT_EQ (description.version, "0.6.0.8071");
    }
}

namespace
{
    // The program list a VST3 host reads from the plug-in's units. JUCE's VST3 hosting
    // lists programs only through a program-change parameter, which JUCE's wrapper
    // makes for two programs or more.
    juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin)
    {
        struct ComponentFinder final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        };

        ComponentFinder finder;
        plugin.getExtensions (finder);
        if (finder.component == nullptr)
            return {};

        Steinberg::Vst::IUnitInfo* units = nullptr;
        if (finder.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
            || units == nullptr)
            return {};

        juce::StringArray names;
        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info {};
            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;
            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name {};
                units->getProgramName (info.id, program, name);
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name))));
            }
        }
        units->release();
        return names;
    }
}

TEST_P (HostedPlugin, NamesItsOneProgram)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // A blank name fails the VST3 validator and shows as an empty entry in hosts.
    if (juce::String (GetParam().name) == "VST3")
    {
        EXPECT_EQ (vst3ProgramNames (*plugin), juce::StringArray ("Default"));
        return;
    }

    ASSERT_EQ (plugin->getNumPrograms(), 1);
    EXPECT_EQ (plugin->getProgramName (0), "Default");
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
}

TEST_P (HostedPlugin, HasSixteenStereoOutputBusesAndNoInput)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 32);

    // A VST2 host names a bus after its first pin ("Output 01 L").
    ASSERT_EQ (plugin->getBusCount (false), 16);
    for (int b = 0; b < 16; ++b)
    {
        const auto expected = juce::String::formatted ("Output %02d", b + 1);
        EXPECT_TRUE (plugin->getBus (false, b)->getName().startsWith (expected)) << plugin->getBus (false, b)->getName();
        EXPECT_EQ (plugin->getBus (false, b)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    }
}

TEST_P (HostedPlugin, ShowsTheParametersWithTheirDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // VST3 and VST2 hosts see the parameters in the plug-in's order; JUCE's LV2
    // hosting lists them in its own order, so there they are found by name.
    const bool ordered = juce::String (GetParam().name) != "LV2";
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 240);

    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : params)
        byName[p->getName (100)] = p;

    const auto param = [&] (int pad, int kind, const char* suffix) -> juce::AudioProcessorParameter*
    {
        const auto name = juce::String (pad) + suffix;
        if (ordered)
        {
            EXPECT_EQ (params[pad * 15 + kind]->getName (100), name);
            return params[pad * 15 + kind];
        }
        EXPECT_EQ (byName.count (name), 1u) << name;
        return byName.count (name) != 0 ? byName[name] : params[0];
    };

    for (int pad = 0; pad < 16; ++pad)
    {
        EXPECT_FLOAT_EQ (param (pad, 0, ": Sample Start")->getValue(), 0.0f);
        EXPECT_EQ (param (pad, 8, ": Out Channel")->getCurrentValueAsText(), "Output 1");
        EXPECT_FLOAT_EQ (param (pad, 9, ": Volume")->getValue(), 0.5f) << "volume 1 of 0..2";
        EXPECT_FLOAT_EQ (param (pad, 12, ": LowPass")->getValue(), 1.0f) << "low-pass fully open";
        EXPECT_FLOAT_EQ (param (pad, 14, ": Vel -> Amp")->getValue(), 1.0f);
    }
}

TEST_P (HostedPlugin, RendersSilenceAndPassesMidiThrough)
{
    auto plugin = load (44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);

    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 36 + i, (juce::uint8) 100), i * 100);

    juce::MidiBuffer midiOut;
    const auto audio = OfflineRenderer::render (*plugin, midi, 4096, 256, &midiOut);

    EXPECT_EQ (audio.getNumChannels(), 32);
    EXPECT_EQ (testing_support::peak (audio), 0.0f);

    int noteOns = 0;
    for (const auto metadata : midiOut)
        if (metadata.getMessage().isNoteOn())
            ++noteOns;
    EXPECT_EQ (noteOns, 16) << "the host receives its own notes back";

    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedPlugin, ::testing::ValuesIn (builtPluginFiles()), pluginFileName);

TEST_P (HostedPlugin, OpensAndClosesItsEditorWhileAudioRuns)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X server (the test command runs under xvfb-run)";

    PluginHost::ignoreXErrors();
    auto plugin = load (48000.0, 128);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 128);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (32, 128);
        juce::MidiBuffer midi;
        while (running)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90), 0);
            const juce::ScopedLock sl (plugin->getCallbackLock());
            plugin->processBlock (buffer, midi);
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        testing_support::runMessageLoopFor (200);
        EXPECT_EQ (editor->getWidth(), 1200);
        EXPECT_EQ (editor->getHeight(), 500);

        // JUCE's host side (XEmbedComponent) answers a configure event of the plug-in's window
        // with an asynchronous call that holds its own raw pointer: deleted with such a call
        // pending, it is called freed. Taken off the screen and left to settle first.
        editor->setVisible (false);
        editor->removeFromDesktop();
        testing_support::runMessageLoopFor (100);
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        testing_support::runMessageLoopFor (50);
    }

    running = false;
    audio.join();
    plugin->releaseResources();
}
