/*
 * Drives RenderSession::render with an instrument whose output is known sample by sample, then
 * checks the collected audio against it. The checks cover where each note starts for any block
 * size and where the render stops: at the end of the sound, after a run of silence, after a fixed
 * tail or at a cap. They also cover cancelling and a failing sink. A sink lambda gathers every
 * block into per-channel vectors, and onsetIn finds where a channel first passes half the tone's
 * level. RenderProgress is checked on its formatted line and on what it writes to a stream before
 * and after its delay.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tools/render/lib/RenderProgress.h"
#include "tools/render/lib/RenderSession.h"

#include <sstream>

#include <vector>

namespace
{
    // An instrument with the renderer's 32 output channels whose sound is easy to
    // predict: a note-on writes a constant level for toneLength samples into the
    // left channel of bus (note - 36), starting at the note's own sample. With a
    // gap, the tone comes back once after that many silent samples.
    class ToneProcessor final : public juce::AudioProcessor
    {
    public:
        // A gapLength of 0 means a single tone per note-on, because every gap test below checks
        // gap > 0.
        explicit ToneProcessor (int length, int gapLength = 0)
            : juce::AudioProcessor (makeBuses()), toneLength (length), gap (gapLength)
        {
        }

        // Sixteen stereo outputs give the 32 channels; bus b is channels 2b and 2b + 1, and only
        // 2b is ever written.
        static BusesProperties makeBuses()
        {
            BusesProperties buses;
            for (int b = 0; b < 16; ++b)
                buses = buses.withOutput ("Output " + juce::String (b + 1), juce::AudioChannelSet::stereo(), true);
            return buses;
        }

        // Every bus starts idle (-1) at each prepare, so no tone carries over between renders; the
        // counters let tests check that prepare and release run once per render.
        void prepareToPlay (double, int) override { ++prepareCalls; position.fill (-1); }
        void releaseResources() override { ++releaseCalls; }

        using juce::AudioProcessor::processBlock;

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            blockSizes.push_back (buffer.getNumSamples());
            auto event = midi.cbegin();

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // An event is applied at the first sample whose index reaches its samplePosition,
                // so a note at offset 17 in a block starts sounding on sample 17 of that block.
                for (; event != midi.cend() && (*event).samplePosition <= i; ++event)
                {
                    const auto m = (*event).getMessage();
                    // Notes outside 36..51 are ignored, which lets a timeline hold an event that
                    // makes no sound.
                    if (m.isNoteOn() && m.getNoteNumber() >= 36 && m.getNoteNumber() < 52)
                        position[(size_t) m.getNoteNumber() - 36] = 0;
                }

                for (size_t bus = 0; bus < position.size(); ++bus)
                {
                    auto& p = position[bus];
                    if (p < 0)
                        continue;

                    // With toneLength 4000 and gap 300, positions 0..3999 sound, 4000..4299 are
                    // silent, and 4300..8299 sound again.
                    const bool sounding = p < toneLength || (gap > 0 && p >= toneLength + gap && p < 2 * toneLength + gap);
                    if (sounding)
                        buffer.setSample ((int) bus * 2, i, level);

                    // Without a gap the counter stops at toneLength, one past the last sounding
                    // position, and the bus goes idle; with a gap it keeps counting so the second
                    // tone can start.
                    p = (gap > 0 || p < toneLength) ? p + 1 : -1;
                }
            }
        }

        const juce::String getName() const override { return "tone"; }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        static constexpr float level = 0.5f;
        const juce::int64 toneLength, gap;
        // Per-bus count of samples since that bus's last note-on, or -1 when idle; a new note-on
        // resets it to 0 even mid-tone.
        std::array<juce::int64, 16> position {};
        // One entry per processBlock call, so tests can check the session never hands over a block
        // larger than it was asked for.
        std::vector<int> blockSizes;
        int prepareCalls = 0, releaseCalls = 0;
    };

    // Each pair is (note, sample); events go out as note-ons on MIDI channel 10 at velocity 100,
    // and lastEventSample ends as the largest position given.
    MidiFileTimeline timelineOf (std::initializer_list<std::pair<int, int>> notesAtSamples)
    {
        MidiFileTimeline timeline;
        for (const auto& [note, position] : notesAtSamples)
        {
            timeline.events.push_back ({ position, juce::MidiMessage::noteOn (10, note, (juce::uint8) 100) });
            timeline.lastEventSample = juce::jmax (timeline.lastEventSample, (juce::int64) position);
        }
        return timeline;
    }

    struct Rendered
    {
        juce::AudioBuffer<float> audio { 32, 0 };
        RenderSession::Result result;
    };

    // The sink appends every channel of each block and returns true so the render runs to its own
    // end; the vectors are then copied into one 32-channel buffer whose length is what the session
    // wrote.
    Rendered renderWith (juce::AudioProcessor& processor, const MidiFileTimeline& timeline, RenderSession::Settings settings,
                         const std::atomic<bool>* cancel = nullptr)
    {
        std::vector<std::vector<float>> channels (32);
        Rendered r;
        r.result = RenderSession::render (processor, timeline, settings, [&channels] (const juce::AudioBuffer<float>& block, RenderSession::ChannelMask)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                channels[(size_t) ch].insert (channels[(size_t) ch].end(), block.getReadPointer (ch),
                                              block.getReadPointer (ch) + block.getNumSamples());
            return true;
        }, {}, cancel);

        r.audio.setSize (32, (int) channels[0].size());
        for (int ch = 0; ch < 32; ++ch)
            r.audio.copyFrom (ch, 0, channels[(size_t) ch].data(), r.audio.getNumSamples());
        return r;
    }

    // The first sample of a channel above half the level, or -1.
    int onsetIn (const juce::AudioBuffer<float>& audio, int channel, int from = 0)
    {
        for (int i = from; i < audio.getNumSamples(); ++i)
            if (audio.getSample (channel, i) > 0.25f)
                return i;
        return -1;
    }
}

TEST (RenderSession, NotesStartOnTheirSampleWhateverTheBlockSize)
{
    // The events straddle block edges: 511 and 512 fall either side of a 512 boundary, 4099 lies
    // just past 4096, and note 36 comes back at 1000, after its first 100-sample tone has ended.
    const auto timeline = timelineOf ({ { 36, 0 }, { 37, 511 }, { 38, 512 }, { 36, 1000 }, { 51, 4099 } });

    for (const int blockSize : { 1, 64, 500, 512, 4096 })
    {
        ToneProcessor tone (100);
        // Settings are given as { sample rate, block size, tail }; here the tail is a fixed 0.0.
        const auto r = renderWith (tone, timeline, { 8000.0, blockSize, 0.0 });

        EXPECT_EQ (onsetIn (r.audio, 0), 0) << blockSize;
        EXPECT_EQ (onsetIn (r.audio, 0, 200), 1000) << blockSize;
        // Channel 2 is bus 1, so note 37; channel 4 is note 38 and channel 30 is note 51.
        EXPECT_EQ (onsetIn (r.audio, 2), 511) << blockSize;
        EXPECT_EQ (onsetIn (r.audio, 4), 512) << blockSize;
        EXPECT_EQ (onsetIn (r.audio, 30), 4099) << blockSize;

        // Blocks may be shorter than asked, for instance the last one, but never longer.
        for (const auto size : tone.blockSizes)
            EXPECT_LE (size, blockSize);
        EXPECT_EQ (tone.prepareCalls, 1);
        EXPECT_EQ (tone.releaseCalls, 1);
    }
}

TEST (RenderSession, EndsWhereTheSoundEndsOrAfterTheGivenTail)
{
    constexpr double rate = 8000.0;
    // The silence window in samples at this rate; the gap cases below sit 100 samples under it and
    // 200 over it.
    constexpr int window = (int) (RenderSession::silenceWindowSeconds * rate);

    struct Case
    {
        const char* name;
        int toneLength, gap;
        std::optional<double> tail;
        int expectedLength;
    };

    // A tone from sample 0; the last event, a note that sounds nothing, at 3000.
    const Case cases[] {
        { "sound ends before the last event", 2000, 0, {}, 3001 },
        { "sound outlasts the last event", 5000, 0, {}, 5000 },
        { "a pause shorter than the window", 4000, window - 100, {}, 8000 + window - 100 },
        { "a pause longer than the window ends it", 4000, window + 200, {}, 4000 },
        { "fixed tail past the sound", 10, 0, 0.25, 3001 + 2000 },
        { "fixed tail shorter than the sound", 5000, 0, 0.0, 3001 },
    };

    for (const auto& c : cases)
    {
        ToneProcessor tone (c.toneLength, c.gap);
        // Note 60 at 3000 only sets the last event. A 2000-sample tone ends before it, so the
        // render keeps one sample past the event, 3001. A 5000-sample tone runs to 5000. A 0.25 s
        // tail at 8000 Hz adds 2000 samples after 3001. A tail of 0.0 cuts a 5000-sample tone at
        // 3001.
        const auto r = renderWith (tone, timelineOf ({ { 36, 0 }, { 60, 3000 } }), { rate, 128, c.tail });

        EXPECT_EQ (r.audio.getNumSamples(), c.expectedLength) << c.name;
        EXPECT_EQ (r.result.samplesWritten, c.expectedLength) << c.name;
        EXPECT_TRUE (r.result.ok()) << c.name;

        if (! c.tail.has_value())
        {
            // It listened for a window of silence, and not much longer.
            EXPECT_GE (r.result.samplesRendered, c.expectedLength) << c.name;
            // Rendering may run past the written length by at most one window plus one 128-sample
            // block.
            EXPECT_LT (r.result.samplesRendered, c.expectedLength + window + 128) << c.name;
        }
    }
}

TEST (RenderSession, ASoundThatNeverEndsIsCut)
{
    // A tone of INT_MAX samples never falls silent, so only maxAutomaticTailSeconds can end it:
    // the last event at sample 10 keeps 11 samples, plus the cap at 1000 Hz.
    ToneProcessor endless (std::numeric_limits<int>::max());
    constexpr double rate = 1000.0;
    const auto r = renderWith (endless, timelineOf ({ { 36, 10 } }), { rate, 1024, {} });
    EXPECT_EQ (r.audio.getNumSamples(), 11 + (int) (RenderSession::maxAutomaticTailSeconds * rate));
}

TEST (RenderSession, StopsWhenCancelledOrWhenTheSinkFails)
{
    ToneProcessor tone (100);
    // The flag is already set when the render begins, so no block reaches the sink and nothing is
    // written.
    std::atomic<bool> cancel { true };
    const auto cancelled = renderWith (tone, timelineOf ({ { 36, 5000 } }), { 8000.0, 64, {} }, &cancel);
    EXPECT_TRUE (cancelled.result.cancelled);
    EXPECT_FALSE (cancelled.result.ok());
    EXPECT_EQ (cancelled.audio.getNumSamples(), 0);

    int calls = 0;
    // The same processor is reused; this sink accepts two blocks and refuses the third, and the
    // test expects no fourth call after that refusal.
    const auto result = RenderSession::render (tone, timelineOf ({ { 36, 5000 } }), { 8000.0, 64, {} },
                                               [&calls] (const juce::AudioBuffer<float>&, RenderSession::ChannelMask) { return ++calls < 3; });
    EXPECT_TRUE (result.sinkFailed);
    EXPECT_EQ (calls, 3);
}

TEST (RenderProgress, DrawsABarOnlyWhenAskedAndClearsIt)
{
    // The bar has 30 cells: at 24000 of 48000, half of them (15) are filled, and the seconds are
    // samples done divided by the rate.
    EXPECT_EQ (RenderProgress::formatLine (0, 48000, 48000.0), "[------------------------------]   0%  0.0 s");
    EXPECT_EQ (RenderProgress::formatLine (24000, 48000, 48000.0), "[###############---------------]  50%  0.5 s");
    EXPECT_EQ (RenderProgress::formatLine (96000, 48000, 48000.0), "[##############################] tail  2.0 s")
        << "past the last event the length is not known";

    // The delay is waited out here, so only the false second argument can keep the stream empty.
    std::ostringstream off;
    {
        RenderProgress progress (off, false, 48000.0);
        juce::Thread::sleep ((int) (RenderProgress::showAfterSeconds * 1000.0) + 50);
        progress.update (100, 200);
    }
    EXPECT_EQ (off.str(), "") << "not a terminal, or --quiet";

    // Updating before showAfterSeconds has passed writes nothing, and destroying a bar that was
    // never shown writes nothing either.
    std::ostringstream quick;
    {
        RenderProgress progress (quick, true, 48000.0);
        progress.update (100, 200);
    }
    EXPECT_EQ (quick.str(), "") << "a render that takes no time shows no bar";

    std::ostringstream slow;
    {
        RenderProgress progress (slow, true, 48000.0);
        juce::Thread::sleep ((int) (RenderProgress::showAfterSeconds * 1000.0) + 50);
        progress.update (24000, 48000);
    }
    // A shown bar is written as a carriage return, the line and an erase-to-end-of-line escape;
    // destruction then returns to the line start and erases it.
    EXPECT_EQ (slow.str(), "\r" + RenderProgress::formatLine (24000, 48000, 48000.0).toStdString() + "\x1b[K\r\x1b[K");
}
