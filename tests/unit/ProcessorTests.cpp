/*
 * Checks the plugin's processor from the outside: what it reports to a host, its sixteen stereo
 * output buses and which layouts it takes, and what processBlock does to audio and MIDI with no
 * samples loaded. It also checks a one-block silent-bus mask, how notes queued on keyboardState
 * merge into the output MIDI, and the editor's size. Each test builds its own processor. Tests
 * that render call prepareToPlay before processBlock.
 */
#include <gtest/gtest.h>

#include "plugin/BatterixAudioProcessor.h"
#include "support/TestSupport.h"

namespace
{
    // Seed 1 gives the same noise on every call, in the range [-0.5, 0.5). Any sample the
    // processor fails to clear then stays nonzero.
    juce::AudioBuffer<float> noisyBuffer (int channels, int samples)
    {
        juce::Random random (1);
        return testing_support::makeBuffer (channels, samples, [&] (int, int) { return random.nextFloat() - 0.5f; });
    }
}

TEST (Processor, ReportsItsIdentityAndProgram)
{
    BatterixAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Batterix lite");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default") << "hosts take a blank program name for a fault";
}

TEST (Processor, HasSixteenStereoOutputBusesAndNoInput)
{
    BatterixAudioProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 16);
    // Sixteen stereo buses give 16 × 2 = 32 channels.
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 32);

    for (int b = 0; b < 16; ++b)
    {
        auto* bus = processor.getBus (false, b);
        // The bus number counts from one and is padded to two digits, so bus 0 is "Output 01" and
        // bus 15 is "Output 16".
        EXPECT_EQ (bus->getName(), juce::String::formatted ("Output %02d", b + 1));
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }
}

TEST (Processor, AcceptsLayoutsByTheirMainOutputOnly)
{
    BatterixAudioProcessor processor;

    // main is the set for bus 0, disableOthers turns buses 1 to 15 off, and accepted is the
    // expected answer.
    struct Case { const char* name; juce::AudioChannelSet main; bool disableOthers; bool accepted; };
    const Case cases[] = {
        { "all stereo", juce::AudioChannelSet::stereo(), false, true },
        { "stereo main, others off", juce::AudioChannelSet::stereo(), true, true },
        { "mono main", juce::AudioChannelSet::mono(), false, false },
        { "main off", juce::AudioChannelSet::disabled(), false, false },
        { "quad main", juce::AudioChannelSet::quadraphonic(), false, false },
    };

    for (const auto& c : cases)
    {
        // checkBusesLayoutSupported only answers and does not apply the layout. Each case
        // therefore starts from the same sixteen stereo buses.
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (0) = c.main;
        if (c.disableOthers)
            for (int b = 1; b < 16; ++b)
                layout.outputBuses.getReference (b) = juce::AudioChannelSet::disabled();

        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    auto mainOnly = processor.getBusesLayout();
    for (int b = 1; b < 16; ++b)
        mainOnly.outputBuses.getReference (b) = juce::AudioChannelSet::disabled();
    // setBusesLayout applies the layout, so the channel count drops from 32 to 2.
    EXPECT_TRUE (processor.setBusesLayout (mainOnly));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, WithNoSamplesEveryChannelIsSilentAndMidiPassesThrough)
{
    BatterixAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    auto buffer = noisyBuffer (32, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (10, 60, (juce::uint8) 64), 17);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 90), 300);
    midi.addEvent (juce::MidiMessage::noteOff (1, 36), 511);
    // The copy is taken before processBlock, so the output can be compared event by event against
    // what went in.
    const auto sent = midi;

    processor.processBlock (buffer, midi);

    // A peak of zero means all 32 noise-filled channels were cleared.
    EXPECT_EQ (testing_support::peak (buffer), 0.0f);
    ASSERT_EQ (midi.getNumEvents(), sent.getNumEvents());

    auto a = sent.begin();
    // Walks both buffers in step. The count check above keeps a from running past the end of sent.
    for (const auto metadata : midi)
    {
        const auto expected = *a++;
        EXPECT_EQ (metadata.samplePosition, expected.samplePosition);
        EXPECT_EQ (metadata.getMessage().getDescription(), expected.getMessage().getDescription());
    }
}

TEST (Processor, BusesSaidToBeSilentAreLeftAsTheyAreForOneBlockOnly)
{
    // The renderer says which buses it holds silent; whatever the caller says, the block
    // after that is cleared in full, as a host expects.
    BatterixAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    auto buffer = noisyBuffer (32, 64);
    const auto before = buffer;
    // Bit n stands for bus n, so (1 << 3) | (1 << 15) = 32776 marks buses 3 and 15.
    processor.setBusesAlreadySilent ((1u << 3) | (1u << 15));
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 32; ++ch)
    {
        // Bus b holds channels 2b and 2b + 1, so bus 3 is channels 6 and 7, and bus 15 is channels
        // 30 and 31.
        const auto bus = ch / 2;
        const bool leftAlone = bus == 3 || bus == 15;
        EXPECT_EQ (buffer.getSample (ch, 10), leftAlone ? before.getSample (ch, 10) : 0.0f) << "channel " << ch;
    }

    // No new mask is set before this block, so every channel must now be cleared.
    buffer = noisyBuffer (32, 64);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (testing_support::peak (buffer), 0.0f);
}

TEST (Processor, NotesQueuedOnTheKeyboardStateComeOutInTheNextBlock)
{
    BatterixAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    // 36 + 5 = 41, the note number expected below.
    processor.keyboardState.noteOn (1, 36 + 5, 0.75f);

    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto message = (*midi.begin()).getMessage();
    EXPECT_TRUE (message.isNoteOn());
    EXPECT_EQ (message.getNoteNumber(), 41);
    EXPECT_EQ (message.getChannel(), 1);
    // Converting 0.75 with the same JUCE function avoids depending on how the velocity byte is
    // rounded.
    EXPECT_EQ (message.getVelocity(), juce::MidiMessage::floatValueToMidiByte (0.75f));

    midi.clear();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), 0) << "the queue is emptied once merged";
}

TEST (Processor, PrepareDropsQueuedKeyboardEvents)
{
    BatterixAudioProcessor processor;
    processor.keyboardState.noteOn (1, 40, 1.0f);
    // Calling prepareToPlay after the note is queued must discard it, so the first block produces
    // no MIDI.
    processor.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (32, 128);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (midi.getNumEvents(), 0);
}

TEST (Processor, RendersWithDeactivatedBusesAndOddBlockSizes)
{
    BatterixAudioProcessor processor;

    auto mainOnly = processor.getBusesLayout();
    for (int b = 1; b < 16; ++b)
        mainOnly.outputBuses.getReference (b) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor.setBusesLayout (mainOnly));

    // setValueNotifyingHost takes a normalized value, so 1.0 is the top of this parameter's range.
    processor.parameters.getParameter ("outChannel3")->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (96000.0, 64);

    // 1, 7 and 100 differ from the 64 passed to prepareToPlay, and 100 exceeds it.
    for (const int blockSize : { 1, 7, 64, 100 })
    {
        // Two channels match the main-only layout set above.
        auto buffer = noisyBuffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (testing_support::peak (buffer), 0.0f);
    }
}

TEST (Processor, CreatesAnEditorAtTheSettingsSize)
{
    BatterixAudioProcessor processor;
    // The editor is declared after the processor, so it is destroyed first, at the end of the
    // test.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 500);
}
