/*
 * Renders MIDI through a RenderFixture and judges the synth only by its output buses. The tests
 * cover which pad answers which note, that note-offs never cut a hit short, and the
 * two-millisecond choke on a retrigger. They also cover dropped hits, voices stopped by a
 * sample-rate change, mute and solo, output routing, and a pad on a disabled bus. Many tests
 * render the same hits separately and subtract one render from another with difference, which
 * isolates the part one hit contributes. SettledPad plays a short warm-up hit so later renders
 * start from settled smoothers. Tests that compare renders build one SettledPad per render so that
 * each starts from the same point.
 */
#include <gtest/gtest.h>

#include "support/RenderFixture.h"

#include <cmath>

using namespace testing_support;

namespace
{
    constexpr double rate = 44100.0;

    // Energy of output bus b (both channels) over a range.
    double busLevel (const juce::AudioBuffer<float>& out, int bus, int start = 0, int numSamples = -1)
    {
        // A negative count means the rest of the buffer from start.
        if (numSamples < 0)
            numSamples = out.getNumSamples() - start;
        // Bus b uses channels 2b and 2b+1, so bus 2 is channels 4 and 5. The sum is exactly 0 only
        // when both channels are silent.
        return rms (out, 2 * bus, start, numSamples) + rms (out, 2 * bus + 1, start, numSamples);
    }

    // Returns a minus b, channel by channel; b must have at least as many channels as a.
    juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        juce::AudioBuffer<float> result (a);
        for (int ch = 0; ch < result.getNumChannels(); ++ch)
            result.addFrom (ch, 0, b, ch, 0, b.getNumSamples(), -1.0f);
        return result;
    }

    // Pad 0 holding a one-second 1 kHz sine, with a first short hit already played so
    // that the smoothers have settled.
    struct SettledPad
    {
        SettledPad()
        {
            EXPECT_TRUE (fixture.loadSample (0, sineBuffer (2, 44100, 1000.0, rate), rate));
            // Shortens the sample for the warm-up hit only, then restores the full length for the
            // test's own hits.
            fixture.setParameter (PadParameter::sampleEnd, 0, 0.02f);
            fixture.render (2048, { { 0, padHit (0) } });
            fixture.setParameter (PadParameter::sampleEnd, 0, 1.0f);
        }

        juce::AudioBuffer<float> render (int numSamples, const std::vector<TimedMidi>& events)
        {
            return fixture.render (numSamples, events);
        }

        RenderFixture fixture { rate };
    };
}

TEST (DrumSynth, EachPadAnswersItsOwnNoteOnAnyChannel)
{
    RenderFixture fixture (rate);
    for (int pad = 0; pad < 16; ++pad)
    {
        ASSERT_TRUE (fixture.loadSample (pad, sineBuffer (2, 500, 1000.0, rate), rate, "pad" + juce::String (pad) + ".wav"));
        // Pad i is routed to bus i, so the bus that sounds shows which pad answered.
        fixture.setParameter (PadParameter::outChannel, pad, (float) pad);
    }

    struct Case { int note, channel, pad; };
    // Notes 36 to 51 map to pads 0 to 15 on any channel. Pad -1 means no bus may sound, as for 35
    // and 52 just outside that range and for the extremes 0 and 127.
    const Case cases[] = {
        { 36, 1, 0 }, { 36, 16, 0 }, { 43, 5, 7 }, { 50, 2, 14 }, { 51, 1, 15 }, { 51, 10, 15 },
        { 35, 1, -1 }, { 52, 1, -1 }, { 0, 1, -1 }, { 127, 16, -1 },
    };

    for (const auto& c : cases)
    {
        const auto out = fixture.render (1024, { { 0, juce::MidiMessage::noteOn (c.channel, c.note, 1.0f) } });

        for (int bus = 0; bus < 16; ++bus)
        {
            const auto level = busLevel (out, bus);
            EXPECT_EQ (level > 0.1, bus == c.pad) << "note " << c.note << " channel " << c.channel << " bus " << bus;
            // Each bus must be either clearly sounding or exactly silent, with no faint leakage.
            EXPECT_TRUE (level > 0.1 || level == 0.0) << "note " << c.note << " bus " << bus;
        }
    }
}

TEST (DrumSynth, ANoteOffNeverShortensAHit)
{
    SettledPad plain, released;
    const auto reference = plain.render (8192, { { 0, padHit (0) } });
    // Three kinds of release arrive while the hit plays: a note-off, a note-on with velocity 0,
    // and all-notes-off.
    const auto out = released.render (8192, { { 0, padHit (0) },
                                              { 100, padRelease (0) },
                                              { 200, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0) }, // a note-off too
                                              { 300, juce::MidiMessage::allNotesOff (1) } });

    EXPECT_GT (peak (out), 0.3f);
    // Compared exactly, not approximately: none of those messages may change a single sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << i;
}

TEST (DrumSynth, ARetriggerChokesTheSoundingHitWithATwoMillisecondFade)
{
    SettledPad both, onlyFirst, onlySecond;
    constexpr int retrigger = 1000;

    const auto out = both.render (4096, { { 0, padHit (0) }, { retrigger, padHit (0) } });
    const auto first = onlyFirst.render (4096, { { 0, padHit (0) } });
    const auto second = onlySecond.render (4096, { { retrigger, padHit (0) } });

    // What the retrigger leaves of the first hit: all of it before, a linear fade over
    // 88.2 samples (0.002 s at 44.1 kHz) from the retrigger on, nothing afterwards.
    const auto firstPart = difference (out, second);
    int checked = 0;

    for (int i = 0; i < 4096; ++i)
    {
        const auto full = first.getSample (0, i);
        const auto left = firstPart.getSample (0, i);

        // For example, at i = 1000 the expected ratio is 1 − 1/88.2 ≈ 0.989. From i = 1089 the
        // factor 1 − 89/88.2 would be negative, so it is clamped to 0 and the sample must be 0.
        if (i < retrigger)
        {
            ASSERT_NEAR (left, full, 1e-6) << i;
        }
        else if (i >= retrigger + 89)
        {
            ASSERT_NEAR (left, 0.0f, 1e-6) << i;
        }
        else if (std::abs (full) > 0.1f)
        {
            EXPECT_NEAR (left / full, juce::jmax (0.0, 1.0 - (i - retrigger + 1) / 88.2), 1e-3) << i;
            ++checked;
        }
    }

    // Ensures the fade was actually sampled often enough to mean something.
    EXPECT_GT (checked, 40);
    // Once its fade is over, the choked voice is free again, leaving only the retriggering voice
    // active.
    EXPECT_EQ (both.fixture.numActiveVoices (0), 1);
}

TEST (DrumSynth, ARetriggerOnAnotherChannelDoesNotChokeUntilItsOwnNoteOff)
{
    SettledPad both, onlyFirst, onlySecond;
    const auto out = both.render (8192, { { 0, padHit (0, 1.0f, 1) }, { 1000, padHit (0, 1.0f, 2) }, { 5000, padRelease (0, 1) } });
    const auto first = onlyFirst.render (8192, { { 0, padHit (0, 1.0f, 1) } });
    const auto second = onlySecond.render (8192, { { 1000, padHit (0, 1.0f, 2) } });

    const auto firstPart = difference (out, second);
    // Up to the note-off at 5000, the first hit is untouched by the second hit on another channel.
    for (int i = 0; i < 5000; ++i)
        ASSERT_NEAR (firstPart.getSample (0, i), first.getSample (0, i), 1e-6) << i;

    // The first hit kept its choke flag: its own channel's note-off fades it.
    EXPECT_GT (rms (firstPart, 0, 4900, 100), 0.2);
    // From 5000 + 89 = 5089 on, the first hit's own fade has ended and it contributes exactly
    // nothing.
    EXPECT_EQ (firstPart.getMagnitude (0, 5000 + 89, 8192 - 5089), 0.0f);
}

TEST (DrumSynth, AHitThatFindsNoFreeVoiceIsDropped)
{
    SettledPad pad;

    // Hits 40 samples apart: at the fourth, the first two are still fading out
    // and the third is sounding. The fourth chokes the third and is dropped.
    const auto out = pad.render (1024, { { 0, padHit (0) }, { 40, padHit (0) }, { 80, padHit (0) }, { 120, padHit (0) } });
    EXPECT_GT (rms (out, 0, 100, 20), 0.1);
    // After 120 + 89 = 209 nothing sounds, because the third hit has faded and the fourth never
    // started.
    EXPECT_EQ (out.getMagnitude (0, 120 + 89, 1024 - 209), 0.0f);
    EXPECT_EQ (pad.fixture.numActiveVoices (0), 0);

    // The pad is not stuck: the next hit plays on.
    const auto next = pad.render (2048, { { 0, padHit (0) } });
    // Checked late in the block, so the level comes from the new hit and not from its start.
    EXPECT_GT (rms (next, 0, 1000, 1000), 0.2);
    EXPECT_EQ (pad.fixture.numActiveVoices (0), 1);
}

TEST (DrumSynth, ASampleRateChangeStopsEveryVoice)
{
    SettledPad pad;
    pad.render (512, { { 0, padHit (0) } });
    ASSERT_EQ (pad.fixture.numActiveVoices (0), 1);

    // Preparing at a new rate frees the voice still sounding from the hit above.
    pad.fixture.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (pad.fixture.numActiveVoices (0), 0);
}

TEST (DrumSynth, MuteAndSoloFollowTheSilenceRule)
{
    struct Case
    {
        const char* name;
        std::vector<int> muted, soloed, sounding;
    };

    // With any pad soloed, only soloed pads sound, and a soloed pad sounds even when it is muted.
    // Pad 3 in the fifth case is muted and not soloed, so it stays silent.
    const Case cases[] = {
        { "nothing set", {}, {}, { 0, 1, 2, 3 } },
        { "pad 0 muted", { 0 }, {}, { 1, 2, 3 } },
        { "pad 2 soloed", {}, { 2 }, { 2 } },
        { "pad 2 soloed and muted", { 2 }, { 2 }, { 2 } },
        { "pads 1 and 2 soloed, 1 and 3 muted", { 1, 3 }, { 1, 2 }, { 1, 2 } },
        { "all muted", { 0, 1, 2, 3 }, {}, {} },
    };

    for (const auto& c : cases)
    {
        RenderFixture fixture (rate);
        for (int pad = 0; pad < 4; ++pad)
        {
            ASSERT_TRUE (fixture.loadSample (pad, sineBuffer (2, 4000, 1000.0, rate), rate));
            fixture.setParameter (PadParameter::outChannel, pad, (float) pad);
        }

        for (auto pad : c.muted)
            fixture.setParameter (PadParameter::isMute, pad, 1.0f);
        for (auto pad : c.soloed)
            fixture.setParameter (PadParameter::isSolo, pad, 1.0f);

        const auto out = fixture.render (2048, { { 0, padHit (0) }, { 0, padHit (1) }, { 0, padHit (2) }, { 0, padHit (3) } });

        for (int pad = 0; pad < 4; ++pad)
        {
            const bool sounds = std::find (c.sounding.begin(), c.sounding.end(), pad) != c.sounding.end();
            EXPECT_EQ (busLevel (out, pad) > 0.1, sounds) << c.name << ", pad " << pad;
            // isSilenced must agree with the audio for every pad and case.
            EXPECT_EQ (fixture.synth (pad).isSilenced(), ! sounds) << c.name << ", pad " << pad;
        }
    }
}

TEST (DrumSynth, AMutedHitStaysSilentUntilTheNextHit)
{
    SettledPad pad;
    const auto before = pad.render (512, { { 0, padHit (0) } });
    EXPECT_GT (rms (before, 0, 256, 256), 0.2);

    pad.fixture.setParameter (PadParameter::isMute, 0, 1.0f);
    // Muting silences the hit already sounding, within the same render.
    EXPECT_EQ (peak (pad.render (512, {})), 0.0f);

    // Unmuted again, the silenced hit stays silent but keeps its voice until it ends.
    pad.fixture.setParameter (PadParameter::isMute, 0, 0.0f);
    EXPECT_EQ (peak (pad.render (512, {})), 0.0f);
    EXPECT_EQ (pad.fixture.numActiveVoices (0), 1);

    const auto next = pad.render (1024, { { 0, padHit (0) } });
    // The new hit is heard: muting and unmuting did not leave the pad silent.
    EXPECT_GT (rms (next, 0, 512, 512), 0.2);
}

TEST (DrumSynth, OutChannelRoutesAPadAndAChangeMovesItsSoundingNote)
{
    RenderFixture fixture (rate);
    const auto sample = sineBuffer (2, 44100, 1000.0, rate);
    ASSERT_TRUE (fixture.loadSample (0, sample, rate));
    ASSERT_TRUE (fixture.loadSample (1, sample, rate));
    fixture.setParameter (PadParameter::outChannel, 0, 2.0f);
    fixture.setParameter (PadParameter::outChannel, 1, 2.0f);

    // Two pads on "Output 3" add up on bus 2.
    fixture.render (1024, { { 0, padHit (0) }, { 0, padHit (1) } });
    // Taken on the second render, after the first has settled the smoothers.
    const auto shared = fixture.render (1024, { { 0, padHit (0) }, { 0, padHit (1) } });

    RenderFixture alone (rate);
    ASSERT_TRUE (alone.loadSample (0, sample, rate));
    alone.setParameter (PadParameter::outChannel, 0, 2.0f);
    alone.render (1024, { { 0, padHit (0) } });
    const auto single = alone.render (1024, { { 0, padHit (0) } });

    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR (shared.getSample (4, i), 2.0f * single.getSample (4, i), 1e-6) << i;
    for (int bus = 0; bus < 16; ++bus)
        EXPECT_EQ (busLevel (shared, bus) > 0.0, bus == 2) << bus;

    // Moving pad 0 to "Output 4" while it sounds: the note carries on there from the
    // next block on, exactly as it would have on the old bus.
    RenderFixture twin (rate);
    ASSERT_TRUE (twin.loadSample (0, sample, rate));
    twin.setParameter (PadParameter::outChannel, 0, 2.0f);
    twin.render (1024, { { 0, padHit (0) } });
    twin.render (1024, { { 0, padHit (0) } });

    // The note left on bus 2, for reference.
    const auto stayed = twin.render (2048);
    // The callback runs at each block start; at 1024 it moves pad 0 to bus 3 mid-note.
    const auto moved = alone.render (2048, {}, [&] (int blockStart)
    {
        if (blockStart == 1024)
            alone.setParameter (PadParameter::outChannel, 0, 3.0f);
    });

    EXPECT_EQ (busLevel (moved, 3, 0, 1024), 0.0);
    EXPECT_EQ (busLevel (moved, 2, 1024, 1024), 0.0);
    EXPECT_GT (busLevel (moved, 3, 1024, 1024), 0.2);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR (moved.getSample (4 + ch, i) + moved.getSample (6 + ch, i), stayed.getSample (4 + ch, i), 1e-6) << i;
}

TEST (DrumSynth, APadOnADeactivatedBusWritesNowhereAndKeepsTime)
{
    RenderFixture fixture (rate);
    auto layout = fixture.processor.getBusesLayout();
    // Leaves only the main bus enabled; the layout is applied and the processor prepared again
    // before rendering.
    for (int b = 1; b < 16; ++b)
        layout.outputBuses.getReference (b) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (fixture.processor.setBusesLayout (layout));
    fixture.processor.prepareToPlay (rate, fixture.blockSize);

    ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 4410, 1000.0, rate), rate));
    // Routed to bus 5, which is disabled.
    fixture.setParameter (PadParameter::outChannel, 0, 5.0f);

    const auto hidden = fixture.render (2048, { { 0, padHit (0) } });
    ASSERT_EQ (hidden.getNumChannels(), 2);
    EXPECT_EQ (peak (hidden), 0.0f);
    // Silent but still active: the hidden voice kept advancing through the sample.
    EXPECT_EQ (fixture.numActiveVoices (0), 1);

    // Back on the main bus the note goes on from where it got to, and ends on time.
    fixture.setParameter (PadParameter::outChannel, 0, 0.0f);
    const auto shown = fixture.render (4096);
    EXPECT_GT (rms (shown, 0, 0, 1024), 0.2);
    // The sample is 4410 frames and 2048 of them played while hidden, so the sound ends near 4410
    // − 4 − 2048 = 2358 in this render.
    EXPECT_NEAR (lastNonZeroSample (shown), 4410 - 4 - 2048, 2);
}
