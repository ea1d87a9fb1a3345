/*
 * Runs validator-style checks on every built plug-in format through the hosting layer, one
 * instantiation of the HostConformance suite per file that builtPluginFiles returns. SetUp has a
 * local instrument write a kit with a sample on each pad and saves its state, and loadWithSamples
 * applies that state to a hosted instance. render drives processBlock under the instance's
 * callback lock, with pad hits in the first block, and feeds every block into an OutputCheck that
 * keeps totals across calls. padParameters picks out the instrument's own parameters by name, and
 * ParameterMeaning compares their values by what the instrument makes of them.
 */
#include "HostFixture.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "support/TestSupport.h"
#include "tools/host/HostedInstrumentState.h"

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

// What plug-in validators check, through our hosting layer on each built format:
// many instances, every rate and block size, empty blocks, every parameter at
// random values and its extremes, state after automation, bus layouts and calls
// from the threads real hosts use. The output always stays finite and bounded.
namespace
{
    // Counters and peak only grow: one object can span many renders, and a test reports totals for
    // everything it played.
    struct OutputCheck
    {
        juce::int64 notFinite = 0, denormal = 0, outOfBounds = 0;
        float peak = 0.0f;

        // Channels are passed separately because render's buffer can have more channels than
        // outputs; only the first numChannels are counted.
        void check (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* samples = buffer.getReadPointer (ch);

                for (int i = 0; i < numSamples; ++i)
                {
                    switch (testing_support::classifyOutputSample (samples[i]))
                    {
                        case testing_support::SampleFault::notFinite:   ++notFinite; break;
                        case testing_support::SampleFault::denormal:    ++denormal; break;
                        case testing_support::SampleFault::outOfBounds: ++outOfBounds; break;
                        // Only samples with no fault reach the peak, so a NaN or an out-of-bounds
                        // sample is counted and never becomes the peak.
                        case testing_support::SampleFault::none:        peak = juce::jmax (peak, std::abs (samples[i])); break;
                    }
                }
            }
        }

        // The peak plays no part here, so a silent run is still clean.
        bool clean() const { return notFinite == 0 && denormal == 0 && outOfBounds == 0; }
    };

    // Prints the counts in gtest failure messages; the peak is left out.
    std::ostream& operator<< (std::ostream& os, const OutputCheck& c)
    {
        return os << "not finite " << c.notFinite << ", denormal " << c.denormal << ", out of bounds " << c.outOfBounds;
    }

    // Hits on every pad at the start of a run of blocks.
    juce::MidiBuffer hitsOnEveryPad (int numSamples)
    {
        juce::MidiBuffer midi;
        // Pad p gets note 36 + p at velocity 40 + 5p, e.g. pad 3 is note 39, velocity 55, at
        // offset 3; jmin keeps the offset inside the block, so in blocks of 1 every hit lands on
        // sample 0.
        for (int pad = 0; pad < numPads; ++pad)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) (40 + 5 * pad)),
                           juce::jmin (numSamples - 1, pad));
        return midi;
    }

    // Renders numBlocks blocks of blockSize samples; the hits go into the first.
    void render (juce::AudioPluginInstance& plugin, int blockSize, int numBlocks, bool withHits, OutputCheck& check)
    {
        // The buffer carries inputs and outputs both, so it takes whichever count is larger; it is
        // cleared every block, so the instrument always reads silence on its inputs.
        const auto numChannels = juce::jmax (plugin.getTotalNumOutputChannels(), plugin.getTotalNumInputChannels());
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            // Clearing both keeps each block's output to what the instrument wrote in it, and
            // sends the hits only once.
            buffer.clear();
            midi.clear();
            if (withHits && block == 0)
                midi = hitsOnEveryPad (blockSize);

            {
                // processBlock runs under the instance's callback lock, as a host's audio callback
                // would.
                const juce::ScopedLock sl (plugin.getCallbackLock());
                plugin.processBlock (buffer, midi);
            }
            // Only output channels are checked; extra input channels hold nothing the instrument
            // played.
            check.check (buffer, plugin.getTotalNumOutputChannels(), blockSize);
        }
    }

    bool isPadParameter (juce::AudioProcessorParameter& parameter)
    {
        // "12: Volume": the instrument's own, not the controllers and bypass a wrapper adds.
        const auto name = parameter.getName (100);
        // "12: Volume" gives "12", which is all digits, and contains ": ", so it counts; "Bypass"
        // has no colon, so the whole name is the prefix and fails the digit test.
        return name.upToFirstOccurrenceOf (":", false, false).containsOnly ("0123456789") && name.contains (": ");
    }

    std::vector<juce::AudioProcessorParameter*> padParameters (juce::AudioPluginInstance& plugin)
    {
        std::vector<juce::AudioProcessorParameter*> result;
        // The result keeps the plug-in's order, which lets the tests pair parameters by index
        // across instances.
        for (auto* parameter : plugin.getParameters())
            if (isPadParameter (*parameter))
                result.push_back (parameter);
        return result;
    }

    std::vector<float> valuesOf (const std::vector<juce::AudioProcessorParameter*>& parameters)
    {
        std::vector<float> values;
        for (auto* parameter : parameters)
            values.push_back (parameter->getValue());
        return values;
    }
}

// What a normalised value means inside the instrument: snapped to the parameter's
// steps, bools and choices rounded. A VST3 or LV2 host keeps the value it sent, a
// VST2 host asks the plug-in: both must mean the same.
class ParameterMeaning
{
public:
    // Maps every parameter of a local processor by name; a parameter that is not ranged maps to
    // null, and of then reports it.
    ParameterMeaning()
    {
        for (auto* parameter : reference.getParameters())
            byName[parameter->getName (100)] = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    }

    // Returns the value after a trip through the real range, e.g. for a bool 0.7 snaps to 1, so
    // 0.7 and 1.0 compare equal; an unknown name records a failure and gives -1.
    float of (juce::AudioProcessorParameter& hosted, float value)
    {
        // operator[] inserts null for a name the reference does not have.
        auto* own = byName[hosted.getName (100)];
        EXPECT_NE (own, nullptr) << hosted.getName (100);
        return own != nullptr ? own->convertTo0to1 (own->convertFrom0to1 (value)) : -1.0f;
    }

private:
    // Built only to read ranges and steps; it is never prepared or played.
    BatterixAudioProcessor reference;
    std::map<juce::String, juce::RangedAudioParameter*> byName;
};

class HostConformance : public HostedPlugin
{
protected:
    // Runs before each test; the wav files stay in the fixture's temp folder, which lives as long
    // as the test, so the paths in kitState still resolve.
    void SetUp() override
    {
        // A kit with a sample on every pad, made by the instrument itself.
        BatterixAudioProcessor processor;

        for (int pad = 0; pad < numPads; ++pad)
        {
            // Lengths rise by 500 per pad from 3000 samples; pads alternate mono and stereo, and
            // each channel is a sine whose pitch rises with pad and channel, fading linearly from
            // 0.5 to nothing at the end.
            const auto length = 3000 + 500 * pad;
            const auto audio = testing_support::makeBuffer (1 + pad % 2, length, [pad, length] (int ch, int i)
            {
                return 0.5f * (1.0f - (float) i / (float) length) * std::sin ((float) i * 0.02f * (float) (pad + ch + 1));
            });
            const auto file = temp / ("pad" + juce::String (pad) + ".wav");
            // Every third pad is written at 44.1 kHz and the rest at 48 kHz, so loading meets more
            // than one file rate.
            testing_support::writeWav (file, audio, pad % 3 == 0 ? 44100.0 : 48000.0);

            auto child = getPadChild (processor.padsTree, pad);
            child.setProperty (PadsTreeIds::padText, "pad" + juce::String (pad), nullptr);
            child.setProperty (PadsTreeIds::padFile, file.getFullPathName(), nullptr);
        }

        // kitState is the instrument's own state, holding the pads' texts and file paths.
        processor.getStateInformation (kitState);
    }

    std::unique_ptr<juce::AudioPluginInstance> loadWithSamples (double sampleRate = 48000.0, int blockSize = 512)
    {
        // load comes from HostedPlugin; a null instance is passed straight back so the test's
        // ASSERT stops it.
        auto plugin = load (sampleRate, blockSize);
        if (plugin == nullptr)
            return plugin;

        juce::String error;
        EXPECT_TRUE (HostedInstrumentState::apply (*plugin, kitState, error)) << error;
        // Prepared again after the state is applied, at the rate and size the test asked for.
        plugin->prepareToPlay (sampleRate, blockSize);

        // An LV2 instance takes a restored state in on its next block.
        OutputCheck ignored;
        // This block carries no hits and its output is thrown away.
        render (*plugin, blockSize, 1, false, ignored);
        return plugin;
    }

    testing_support::TempFolder temp;
    juce::MemoryBlock kitState;
};

TEST_P (HostConformance, OpensAndClosesManyInstances)
{
    OutputCheck check;

    // Ten instances one after another, each prepared, played, released and destroyed when the loop
    // body ends.
    for (int round = 0; round < 10; ++round)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 256);
        render (*plugin, 256, 2, true, check);
        plugin->releaseResources();
    }

    // Several at once, closed in another order than they were opened.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> open;
    for (int i = 0; i < 6; ++i)
    {
        open.push_back (load());
        ASSERT_NE (open.back(), nullptr);
        open.back()->prepareToPlay (44100.0, 128);
    }
    for (auto& plugin : open)
        render (*plugin, 128, 2, true, check);
    // unique_ptr::reset destroys each instance; the other slots stay open until the vector goes
    // out of scope.
    for (const auto index : { 3, 0, 5, 1, 4, 2 })
        open[(size_t) index].reset();

    EXPECT_TRUE (check.clean()) << check;
}

TEST_P (HostConformance, PlaysAtEveryRateAndBlockSizeAndWhenTheSizeChangesBetweenBlocks)
{
    auto plugin = loadWithSamples();
    ASSERT_NE (plugin, nullptr);
    juce::Random random (7);

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        plugin->releaseResources();
        // Prepared once for 4096, the largest block that follows, including the random sizes.
        plugin->prepareToPlay (rate, 4096);

        for (const auto blockSize : { 1, 7, 64, 512, 4096 })
        {
            OutputCheck check;
            // Block counts come to about 6144 samples per size: 1 gives 6144 blocks, 7 gives 877,
            // 512 gives 12, and 4096 gives 1, raised to 2; each call sends the hits again.
            render (*plugin, blockSize, juce::jmax (2, 6144 / blockSize), true, check);
            EXPECT_TRUE (check.clean()) << rate << " Hz, blocks of " << blockSize << ": " << check;
            EXPECT_GT (check.peak, 0.01f) << rate << " Hz, blocks of " << blockSize << ": the pads play";
        }

        OutputCheck check;
        for (int block = 0; block < 24; ++block)
            render (*plugin, 1 + random.nextInt (4096), 1, block % 6 == 0, check);
        EXPECT_TRUE (check.clean()) << rate << " Hz, changing block sizes: " << check;
        EXPECT_GT (check.peak, 0.01f) << rate << " Hz, changing block sizes";
    }

    plugin->releaseResources();
}

TEST_P (HostConformance, ProcessesEmptyBlocksAndBlocksWithoutMidi)
{
    auto plugin = loadWithSamples();
    ASSERT_NE (plugin, nullptr);
    const auto numChannels = plugin->getTotalNumOutputChannels();

    {
        // A buffer of zero samples, sent twice before anything has played.
        juce::AudioBuffer<float> empty (numChannels, 0);
        juce::MidiBuffer noMidi;
        const juce::ScopedLock sl (plugin->getCallbackLock());
        plugin->processBlock (empty, noMidi);
        plugin->processBlock (empty, noMidi);
    }

    OutputCheck silence;
    render (*plugin, 512, 20, false, silence);
    EXPECT_TRUE (silence.clean()) << silence;
    // Exactly zero: nothing has been hit since loading, as loadWithSamples renders its block
    // without hits.
    EXPECT_EQ (silence.peak, 0.0f) << "no MIDI, no sound";

    OutputCheck played;
    render (*plugin, 512, 1, true, played);
    {
        // A block of no samples in the middle of sounding notes.
        juce::AudioBuffer<float> empty (numChannels, 0);
        juce::MidiBuffer noMidi;
        const juce::ScopedLock sl (plugin->getCallbackLock());
        plugin->processBlock (empty, noMidi);
    }
    // About 20,000 samples after the hits, so notes sound through the empty block and on past it.
    render (*plugin, 512, 40, false, played);
    EXPECT_TRUE (played.clean()) << played;
    EXPECT_GT (played.peak, 0.01f);

    plugin->releaseResources();
}

TEST_P (HostConformance, EveryParameterTakesRandomValuesAndItsExtremesReadsBackAndRoundTripsItsText)
{
    auto plugin = loadWithSamples();
    ASSERT_NE (plugin, nullptr);
    const auto parameters = padParameters (*plugin);
    // Each pad must expose every kind of pad parameter, and the wrapper must add nothing that
    // passes the name filter.
    ASSERT_EQ (parameters.size(), (size_t) (numPads * numPadParameterKinds));

    ParameterMeaning meaning;
    juce::Random random (8);
    OutputCheck check;

    // JUCE's VST2 hosting cannot turn a text into a value (the interface has no call
    // for it that JUCE uses): there only the value's own text is checked.
    const auto textGivesValue = juce::String (GetParam().name) != "VST2";

    for (int round = 0; round < 5; ++round)
    {
        std::vector<float> sent;

        for (auto* parameter : parameters)
        {
            // Round 0 sends every parameter 0, round 1 sends 1, rounds 2 to 4 random values from a
            // fixed seed.
            sent.push_back (round == 0 ? 0.0f : round == 1 ? 1.0f : random.nextFloat());
            parameter->setValueNotifyingHost (sent.back());
        }

        // Blocks run between setting and reading back, so the values have passed through
        // processing.
        render (*plugin, 512, 4, true, check);

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            auto& parameter = *parameters[i];
            const auto name = parameter.getName (100);
            const auto readBack = parameter.getValue();
            // Compared by meaning because a host may return the snapped value rather than the one
            // it sent.
            EXPECT_NEAR (meaning.of (parameter, readBack), meaning.of (parameter, sent[i]), 1.0e-5f) << name << ", round " << round;

            const auto text = parameter.getCurrentValueAsText();
            EXPECT_TRUE (text.isNotEmpty()) << name;

            if (textGivesValue)
            {
                // The value's text gives the value back, and that value the same text.
                const auto fromText = parameter.getValueForText (text);
                // Text to value to text is compared rather than the values, since a text can round
                // a value off.
                EXPECT_EQ (parameter.getText (fromText, 1024), text) << name;
            }
        }
    }

    EXPECT_TRUE (check.clean()) << check;
    plugin->releaseResources();
}

TEST_P (HostConformance, StateAfterRandomAutomationComesBackWholeAnyNumberOfTimes)
{
    auto plugin = loadWithSamples();
    ASSERT_NE (plugin, nullptr);
    const auto parameters = padParameters (*plugin);
    juce::Random random (9);
    OutputCheck check;

    for (int step = 0; step < 300; ++step)
    {
        // About one change in ten sends 0, one in ten sends 1, the rest random values.
        const auto choice = random.nextInt (10);
        parameters[(size_t) random.nextInt ((int) parameters.size())]->setValueNotifyingHost (
            choice == 0 ? 0.0f : choice == 1 ? 1.0f : random.nextFloat());

        if (step % 10 == 0)
            render (*plugin, 1 + random.nextInt (512), 1, step % 50 == 0, check);
    }
    // One more block after the last change, before the state is saved.
    render (*plugin, 512, 1, false, check);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto values = valuesOf (parameters);
    ParameterMeaning meaning;

    for (int round = 0; round < 3; ++round)
    {
        // Each round opens a fresh instance from the state the previous round saved, since saved
        // is replaced at the end of the round.
        auto second = load();
        ASSERT_NE (second, nullptr);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        second->prepareToPlay (48000.0, 512);
        render (*second, 512, 2, true, check);

        const auto restored = padParameters (*second);
        // Pairs by index with values, relying on both instances listing parameters in the same
        // order.
        for (size_t i = 0; i < restored.size(); ++i)
            EXPECT_NEAR (meaning.of (*restored[i], restored[i]->getValue()), meaning.of (*restored[i], values[i]), 1.0e-6f)
                << restored[i]->getName (100) << ", round " << round;

        juce::MemoryBlock again;
        second->getStateInformation (again);
        // The state must come back byte for byte however many times it is saved and restored.
        EXPECT_EQ (again, saved) << "round " << round;
        saved = again;
    }

    EXPECT_TRUE (check.clean()) << check;
}

TEST_P (HostConformance, ValuesOnPadsWithoutSamplesComeBackExactlyAndTheHostSeesThem)
{
    // Samples on pads 0 and 1 only, every parameter of every pad away from its
    // default; pad 9, empty, sends to Output 5 at a low volume.
    BatterixAudioProcessor original;
    // Only pads 0 and 1 point at the files SetUp wrote; the other pads have no sample.
    for (int pad = 0; pad < 2; ++pad)
    {
        auto child = getPadChild (original.padsTree, pad);
        child.setProperty (PadsTreeIds::padText, "pad" + juce::String (pad), nullptr);
        child.setProperty (PadsTreeIds::padFile, (temp / ("pad" + juce::String (pad) + ".wav")).getFullPathName(), nullptr);
    }
    juce::Random random (13);
    for (auto* parameter : original.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    // Set to 4/15; the check in expectHostSees wants its text to read "Output 5".
    original.parameters.getParameter (padParameterId (PadParameter::outChannel, 9))->setValueNotifyingHost (4.0f / 15.0f);
    original.parameters.getParameter (padParameterId (PadParameter::volume, 9))->setValueNotifyingHost (0.05f);

    // What the host shows: VST3 and VST2 the instrument's own normalised value (so
    // compared by what it means); JUCE's LV2 hosting the value it was told, in the
    // declared range spread linearly (LV2 declares no skew).
    const auto linearRange = juce::String (GetParam().name) == "LV2";
    std::map<juce::String, float> expected;
    for (auto* parameter : original.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto& range = ranged.getNormalisableRange();
        // For LV2 the real value is spread linearly over the declared range: in a range of -60 to
        // 6, a value of -27 gives (-27 + 60) / 66 = 0.5.
        expected[parameter->getName (100)] = linearRange
            ? (ranged.convertFrom0to1 (ranged.getValue()) - range.start) / (range.end - range.start)
            : ranged.getValue();
    }
    juce::MemoryBlock state;
    original.getStateInformation (state);

    ParameterMeaning meaning;
    // Checked twice, once after the state is applied and once after a reopened project restores
    // the host's saved state.
    const auto expectHostSees = [&] (juce::AudioPluginInstance& plugin, const char* when)
    {
        const auto parameters = padParameters (plugin);
        // expected holds every parameter of the instrument, so the hosted pad parameters must
        // match it in count.
        ASSERT_EQ (parameters.size(), expected.size()) << when;
        for (auto* parameter : parameters)
        {
            const auto name = parameter->getName (100);
            if (linearRange)
                EXPECT_NEAR (parameter->getValue(), expected[name], 1.0e-5f) << name << ", " << when;
            else
                EXPECT_NEAR (meaning.of (*parameter, parameter->getValue()), meaning.of (*parameter, expected[name]), 1.0e-6f)
                    << name << ", " << when;
        }
        for (auto* parameter : parameters)
        {
            // Finds pad 9's output channel by name to check the text the host shows.
            if (parameter->getName (100) == padParameterName (PadParameter::outChannel, 9))
            {
                EXPECT_EQ (parameter->getCurrentValueAsText(), "Output 5") << when;
            }
        }
    };

    auto first = load();
    ASSERT_NE (first, nullptr);
    juce::String error;
    // apply fills error when it fails, and the test stops here.
    ASSERT_TRUE (HostedInstrumentState::apply (*first, state, error)) << error;
    first->prepareToPlay (48000.0, 512);
    OutputCheck check;
    render (*first, 512, 1, false, check);
    expectHostSees (*first, "restored");

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    // find pulls the instrument's own state out of the state the hosted instance saved, for that
    // instance's format.
    EXPECT_EQ (HostedInstrumentState::find (saved, HostedInstrumentState::formatOf (*first)), state)
        << "the instrument's own state comes back byte for byte";

    // The host reopens its project.
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    second->prepareToPlay (48000.0, 512);
    render (*second, 512, 1, false, check);
    expectHostSees (*second, "reopened");

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    // The round trip through a reopened project still gives back the instrument's state unchanged.
    EXPECT_EQ (HostedInstrumentState::find (savedAgain, HostedInstrumentState::formatOf (*second)), state);
    EXPECT_TRUE (check.clean()) << check;
}

TEST_P (HostConformance, BusLayoutsAreTakenExactlyWhenTheMainOutputIsStereo)
{
    auto plugin = loadWithSamples();
    ASSERT_NE (plugin, nullptr);
    // The starting layout is kept so it can be set again at the end.
    const auto original = plugin->getBusesLayout();
    const juce::AudioChannelSet choices[] = { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::mono(),
                                              juce::AudioChannelSet::stereo(), juce::AudioChannelSet::quadraphonic() };
    juce::Random random (10);
    int accepted = 0;

    for (int trial = 0; trial < 24; ++trial)
    {
        auto layout = original;
        // Every output bus gets a random set from the four choices; every third trial then forces
        // the main output to stereo.
        for (auto& bus : layout.outputBuses)
            bus = choices[random.nextInt (4)];
        if (trial % 3 == 0)
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

        const auto before = plugin->getBusesLayout();
        // Released before the layout changes, as a host must do.
        plugin->releaseResources();
        const auto taken = plugin->setBusesLayout (layout);
        const auto mainIsStereo = layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();

        // A VST3 host switches a bus off by deactivating it, which leaves its layout
        // alone: the main bus switched off is taken there (and renders cleanly).
        const auto mainSwitchedOffInVst3 = juce::String (GetParam().name) == "VST3"
                                           && layout.getMainOutputChannelSet().isDisabled();

        if (! mainIsStereo && ! mainSwitchedOffInVst3)
        {
            EXPECT_FALSE (taken) << "trial " << trial << ": a main output that is not stereo is refused ("
                                 << layout.getMainOutputChannelSet().getDescription() << ")";
        }

        if (taken)
        {
            ++accepted;
            // A layout that is taken must be reported back exactly.
            EXPECT_TRUE (plugin->getBusesLayout() == layout) << "trial " << trial;
        }
        else
        {
            // A refused layout must leave the one from before this trial.
            EXPECT_TRUE (plugin->getBusesLayout() == before) << "trial " << trial << ": a refused layout changes nothing";
        }

        // Played whether or not the layout was taken, and it must render cleanly either way.
        plugin->prepareToPlay (48000.0, 512);
        OutputCheck check;
        render (*plugin, 512, 3, true, check);
        EXPECT_TRUE (check.clean()) << "trial " << trial << ": " << check;
    }

    // The layout every host starts from, and all buses stereo, are always taken.
    plugin->releaseResources();
    EXPECT_TRUE (plugin->setBusesLayout (original));
    // Records how many layouts were taken in the test's recorded properties.
    RecordProperty ("acceptedLayouts", accepted);
}

TEST_P (HostConformance, TakesCallsFromTheThreadsRealHostsUse)
{
    // The audio thread processes and plays automation back between blocks; the
    // message thread reads values and texts, saves and restores the state.
    auto plugin = loadWithSamples();
    ASSERT_NE (plugin, nullptr);
    const auto parameters = padParameters (*plugin);

    // running stops the audio thread; blocks counts its processed blocks so the end can check that
    // it actually ran.
    std::atomic<bool> running { true };
    // check is written only on the audio thread and read only after join.
    OutputCheck check;
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::Random random (11);
        juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;

        while (running)
        {
            // Zero to three automation changes before each block.
            for (int i = random.nextInt (4); --i >= 0;)
                parameters[(size_t) random.nextInt ((int) parameters.size())]->setValueNotifyingHost (random.nextFloat());

            midi.clear();
            if (random.nextInt (4) == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (numPads), (juce::uint8) 100), 0);

            buffer.clear();
            {
                const juce::ScopedLock sl (plugin->getCallbackLock());
                plugin->processBlock (buffer, midi);
            }
            // Every channel of the buffer is checked, since it holds output channels only.
            check.check (buffer, buffer.getNumChannels(), buffer.getNumSamples());
            ++blocks;
        }
    });

    // The stress time divided by 30: the default 60 gives 2 seconds; after jlimit, 15 gives 0.5
    // and anything past 60 still gives 2.
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("BATTERIX_STRESS_SECONDS", "60").getDoubleValue() / 30.0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * juce::jlimit (0.5, 2.0, seconds);
    juce::Random random (12);
    juce::MemoryBlock saved;
    int operations = 0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
        const auto value = parameter->getValue();
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (100);
        parameter->getCurrentValueAsText();

        // Saves at operations 0, 40, 80 and so on, and restores at 100, 300, 500, so every restore
        // uses a state saved earlier.
        if (operations % 40 == 0)
            plugin->getStateInformation (saved);
        if (operations % 200 == 100)
            plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        // Runs the message loop for a moment every tenth operation, so anything the hosting layer
        // posts there gets handled.
        if (operations % 10 == 0)
            testing_support::runMessageLoopFor (1);

        ++operations;
    }

    // The audio thread is stopped and joined before check and blocks are read.
    running = false;
    audio.join();

    EXPECT_TRUE (check.clean()) << check;
    EXPECT_GT (blocks.load(), 10);
    plugin->releaseResources();
}

// One instantiation per built plug-in file, each named by pluginFileName.
INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostConformance, ::testing::ValuesIn (builtPluginFiles()), pluginFileName);
