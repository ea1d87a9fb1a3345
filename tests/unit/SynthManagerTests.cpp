/*
 * Checks how the synth manager loads samples onto drum pads and how each pad's synth lists and
 * steps through the folder of its sample. Every test works through a RenderFixture, which owns a
 * processor and a temporary folder and can load, trigger and render pads. Most tests load audio
 * onto a pad, look the sound up by its pad name with findSound, then render pad hits and measure
 * the peak or RMS of the output. The solo and mute tests set pad parameters, then read each
 * synth's silenced state and the settings' padsChanged flag, which they reset by hand before each
 * change.
 */
#include <gtest/gtest.h>

#include "support/RenderFixture.h"

#include <cmath>
#include <limits>

using namespace testing_support;

namespace
{
    // Rate used both for the fixture's playback and for every generated file, so in these tests
    // the source rate matches the playback rate.
    constexpr double rate = 44100.0;

    // Stereo 1 kHz sine of 4000 frames; the findSound test relies on that length.
    juce::AudioBuffer<float> shortSine() { return sineBuffer (2, 4000, 1000.0, rate); }

    // Writes a mono 16-bit AIFF of 1000 sine frames. The folder tests use it as a file that loads
    // but that the folder scan never lists.
    void writeAiff (const juce::File& file)
    {
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto audio = sineBuffer (1, 1000, 1000.0, rate);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // File names only, so a folder listing can be compared as strings without the folder path.
    juce::StringArray names (const juce::Array<juce::File>& files)
    {
        juce::StringArray result;
        for (const auto& f : files)
            result.add (f.getFileName());
        return result;
    }
}

TEST (SynthManager, FindSoundMatchesTheExactNameOfALoadedPad)
{
    RenderFixture fixture (rate);
    auto& manager = fixture.processor.synthManager;
    // Before any load, no sound carries the pad's name.
    EXPECT_EQ (manager.findSound ("pad3"), nullptr);

    ASSERT_TRUE (fixture.loadSample (3, shortSine(), rate));
    auto* sound = manager.findSound ("pad3");
    ASSERT_NE (sound, nullptr);
    // Pad 3 plays on MIDI note 39, and appliesToNote accepts only that note, with out-of-range
    // numbers included in the rejected ones.
    EXPECT_EQ (sound->padIndex, 3);
    EXPECT_EQ (sound->midiNote, 39);
    EXPECT_TRUE (sound->appliesToNote (39));
    EXPECT_FALSE (sound->appliesToNote (38));
    EXPECT_FALSE (sound->appliesToNote (-1));
    EXPECT_FALSE (sound->appliesToNote (1000));
    EXPECT_EQ (sound->length, 4000);
    EXPECT_EQ (sound->sourceSampleRate, rate);
    ASSERT_NE (sound->data, nullptr);
    // The stored data holds 4 frames more than the 4000 of the sample, and those trailing frames
    // are silent, while length still reports 4000.
    EXPECT_EQ (sound->data->getNumSamples(), 4004);
    EXPECT_EQ (sound->data->getMagnitude (4000, 4), 0.0f);

    // A different case, a zero-padded number, a prefix, a trailing space and another pad's name
    // all miss, so the lookup must match the name exactly.
    for (const auto* other : { "Pad3", "pad03", "pad", "pad3 ", "pad13" })
        EXPECT_EQ (manager.findSound (other), nullptr) << other;

    // After removeSound on pad 3's synth, findSound no longer finds the pad's sound.
    fixture.synth (3).removeSound (3);
    EXPECT_EQ (manager.findSound ("pad3"), nullptr);
}

TEST (SynthManager, ASampleWithMoreThanTwoChannelsKeepsTheFirstTwo)
{
    RenderFixture fixture (rate);
    // Four channels holding the constants 0.1, 0.2, 0.3 and 0.4; only the first two must survive,
    // with their values unchanged.
    ASSERT_TRUE (fixture.loadSample (0, makeBuffer (4, 100, [] (int ch, int) { return 0.1f * (float) (ch + 1); }), rate));
    auto* sound = fixture.processor.synthManager.findSound ("pad0");
    ASSERT_NE (sound, nullptr);
    ASSERT_EQ (sound->data->getNumChannels(), 2);
    EXPECT_FLOAT_EQ (sound->data->getSample (0, 50), 0.1f);
    EXPECT_FLOAT_EQ (sound->data->getSample (1, 50), 0.2f);
}

TEST (SynthManager, NonFiniteValuesInAFloatFilePlayAsSilence)
{
    RenderFixture fixture (rate);
    auto audio = sineBuffer (2, 4000, 1000.0, rate);
    audio.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (1, 200, std::numeric_limits<float>::infinity());
    audio.setSample (0, 300, -std::numeric_limits<float>::infinity());
    ASSERT_TRUE (fixture.loadSample (0, audio, rate, "broken.wav")); // 32-bit float

    auto* sound = fixture.processor.synthManager.findSound ("pad0");
    ASSERT_NE (sound, nullptr);
    // NaN and both infinities become zero in the stored data, while a neighbouring sample keeps
    // its loaded value.
    EXPECT_EQ (sound->data->getSample (0, 100), 0.0f);
    EXPECT_EQ (sound->data->getSample (1, 200), 0.0f);
    EXPECT_EQ (sound->data->getSample (0, 300), 0.0f);
    EXPECT_FLOAT_EQ (sound->data->getSample (0, 101), audio.getSample (0, 101));

    // The render must stay finite in every frame, yet still carry the sine in the window from
    // frame 1000, which lies well past the replaced samples at 100, 200 and 300.
    const auto out = fixture.render (4096, { { 0, padHit (0) } });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << i;
    EXPECT_GT (rms (out, 0, 1000, 2000), 0.2);
}

TEST (SynthManager, AFailedLoadLeavesTheOldSoundPlayable)
{
    RenderFixture fixture (rate);
    ASSERT_TRUE (fixture.loadSample (0, shortSine(), rate, "good.wav"));
    auto* before = fixture.processor.synthManager.findSound ("pad0");
    // Copy of the folder list, compared again after the failed loads.
    const auto folderFiles = fixture.synth (0).folderFiles;

    // A text file with an audio extension and a path that does not exist must both make loadSample
    // return false.
    const auto text = fixture.folder / "not audio.wav";
    ASSERT_TRUE (text.replaceWithText ("this is not a sound"));
    EXPECT_FALSE (fixture.processor.synthManager.loadSample (text, 0));
    EXPECT_FALSE (fixture.processor.synthManager.loadSample (fixture.folder / "missing.wav", 0));

    // The pad keeps the very same sound object and folder list, and a hit still plays it.
    EXPECT_EQ (fixture.processor.synthManager.findSound ("pad0"), before);
    EXPECT_EQ (fixture.synth (0).folderFiles, folderFiles);
    EXPECT_GT (peak (fixture.render (2048, { { 0, padHit (0) } })), 0.2f);
}

TEST (SynthManager, ASoundWithoutFramesPlaysSilenceAndFreesItsVoiceAtOnce)
{
    RenderFixture fixture (rate);
    // A zero-frame buffer still loads and gives a sound, but that sound reports no data and a
    // length of zero in frames and in seconds.
    ASSERT_TRUE (fixture.loadSample (0, juce::AudioBuffer<float> (2, 0), rate, "empty.wav"));
    auto* sound = fixture.processor.synthManager.findSound ("pad0");
    ASSERT_NE (sound, nullptr);
    EXPECT_FALSE (sound->hasData());
    EXPECT_EQ (sound->length, 0);
    EXPECT_EQ (sound->lengthSeconds, 0.0);

    // Two hits, at frames 0 and 100, render nothing and leave no voice active by the end of the
    // block.
    EXPECT_EQ (peak (fixture.render (1024, { { 0, padHit (0) }, { 100, padHit (0) } })), 0.0f);
    EXPECT_EQ (fixture.numActiveVoices (0), 0);
}

TEST (SynthManager, LoadingOntoASoundingPadFadesTheOldSoundOutAndFreesItLater)
{
    RenderFixture fixture (rate);
    // One second of sine, so the voice is still playing when the next load arrives.
    ASSERT_TRUE (fixture.loadSample (0, sineBuffer (2, 44100, 1000.0, rate), rate));
    fixture.render (1024, { { 0, padHit (0) } });
    // Taken after the hit, so it names the sound the voice is playing.
    auto* oldSound = fixture.processor.synthManager.findSound ("pad0");

    // The replacement is silent, so anything heard in the next block is the old sound fading out.
    ASSERT_TRUE (fixture.loadSample (0, makeBuffer (2, 44100, [] (int, int) { return 0.0f; }), rate));
    const auto out = fixture.render (1024);
    // The fade is audible in the first 40 frames, silent from frame 89 on, and the voice is free
    // by the end of the block.
    EXPECT_GT (rms (out, 0, 0, 40), 0.1);
    EXPECT_EQ (out.getMagnitude (0, 89, 1024 - 89), 0.0f);
    EXPECT_EQ (fixture.numActiveVoices (0), 0);

    // The voice let go of the old sound on the audio thread, but was not its last
    // holder: it is freed later, on the message thread.
    EXPECT_EQ (oldSound->getReferenceCount(), 1);
    // The pad now holds the new sound, while the old object is still alive.
    EXPECT_NE (fixture.processor.synthManager.findSound ("pad0"), oldSound);
}

TEST (SynthManager, SoloAndMuteOfALoadedPadActAtOnceAndFlagTheEditor)
{
    RenderFixture fixture (rate);
    auto& settings = fixture.processor.settings;
    ASSERT_TRUE (fixture.loadSample (0, shortSine(), rate));
    ASSERT_TRUE (fixture.loadSample (1, shortSine(), rate));

    // Reset by hand before each change, so each check sees only the change just made.
    settings.padsChanged = false;
    // A volume change does not set the flag; solo and mute do.
    fixture.setParameter (PadParameter::volume, 0, 0.5f);
    EXPECT_FALSE (settings.padsChanged);

    // Soloing pad 1 silences pad 0 at once, and every synth, pad 7 included, sees that a solo is
    // active.
    fixture.setParameter (PadParameter::isSolo, 1, 1.0f);
    EXPECT_TRUE (settings.padsChanged);
    EXPECT_TRUE (fixture.synth (0).isSilenced());
    EXPECT_FALSE (fixture.synth (1).isSilenced());
    EXPECT_TRUE (fixture.synth (7).anySoloActive);

    settings.padsChanged = false;
    // Clearing the only solo unsilences the other pads.
    fixture.setParameter (PadParameter::isSolo, 1, 0.0f);
    EXPECT_TRUE (settings.padsChanged);
    EXPECT_FALSE (fixture.synth (0).isSilenced());

    settings.padsChanged = false;
    // Mute silences its own pad.
    fixture.setParameter (PadParameter::isMute, 0, 1.0f);
    EXPECT_TRUE (settings.padsChanged);
    EXPECT_TRUE (fixture.synth (0).isSilenced());
}

TEST (SynthManager, PadsThatNeverHeldASampleAreNotListenedTo)
{
    RenderFixture fixture (rate);
    ASSERT_TRUE (fixture.loadSample (0, shortSine(), rate));

    // A solo on an empty pad takes effect on the others only at the next load.
    fixture.processor.settings.padsChanged = false;
    // Pad 5 has never held a sample, so its solo neither flags the editor nor silences pad 0,
    // which still plays.
    fixture.setParameter (PadParameter::isSolo, 5, 1.0f);
    EXPECT_FALSE (fixture.processor.settings.padsChanged);
    EXPECT_FALSE (fixture.synth (0).isSilenced());
    EXPECT_GT (peak (fixture.render (1024, { { 0, padHit (0) } })), 0.2f);

    // Loading onto pad 1 applies the pending solo on pad 5: both loaded pads fall silent, pad 1 as
    // well, because it is not soloed.
    ASSERT_TRUE (fixture.loadSample (1, shortSine(), rate));
    EXPECT_TRUE (fixture.synth (0).isSilenced());
    EXPECT_TRUE (fixture.synth (1).isSilenced());
    EXPECT_EQ (peak (fixture.render (1024, { { 0, padHit (0) } })), 0.0f);

    // updateSoloState (as the pad clear and the state restore call it) also catches up.
    fixture.setParameter (PadParameter::isSolo, 5, 0.0f);
    // Releasing the empty pad's solo is not applied either: pad 0 stays silenced until
    // updateSoloState runs.
    EXPECT_TRUE (fixture.synth (0).isSilenced());
    fixture.processor.synthManager.updateSoloState();
    EXPECT_FALSE (fixture.synth (0).isSilenced());
}

TEST (DrumSynthFolder, ScanListsTheWildcardFilesAndSteppingWrapsBothWays)
{
    RenderFixture fixture (rate);
    testing_support::TempFolder samples;
    // c.flac.txt holds WAV data under a .txt name; together with notes.txt and d.aif it shows
    // which names the scan leaves out.
    for (const auto* name : { "a.wav", "b.wav", "c.flac.txt" })
        writeWav (samples / name, shortSine(), rate);
    ASSERT_TRUE ((samples / "notes.txt").replaceWithText ("not a sample"));
    writeAiff (samples / "d.aif");

    auto& synth = fixture.synth (2);
    // Loading a.wav scans its folder. Only a.wav and b.wav are listed, the index points at a.wav
    // and currentFolder becomes the folder.
    ASSERT_TRUE (fixture.processor.synthManager.loadSample (samples / "a.wav", 2));

    auto listed = names (synth.folderFiles);
    // Sorted first, so the check does not depend on the order in which the scan lists files.
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "a.wav", "b.wav" }));
    EXPECT_EQ (synth.folderFiles[synth.folderIndex], samples / "a.wav");
    EXPECT_EQ (synth.currentFolder, samples.folder);

    // Forward past the last file gives the first, backward from the first the last.
    const auto first = synth.folderFiles[0], last = synth.folderFiles[1];
    // With two files, stepping forward from index 1 wraps to entry 0, then stepping backward wraps
    // to entry 1 and then returns to entry 0. Each step therefore also moves folderIndex.
    synth.folderIndex = 1;
    EXPECT_EQ (synth.stepFolderFile (true), first);
    EXPECT_EQ (synth.stepFolderFile (false), last);
    EXPECT_EQ (synth.stepFolderFile (false), first);

    // A file the wildcard leaves out loads, but leaves the list and the index alone.
    synth.folderIndex = 1;
    // d.aif sits in the same folder but is not listed, so folderIndex stays at 1 and the list
    // keeps its two files.
    ASSERT_TRUE (fixture.processor.synthManager.loadSample (samples / "d.aif", 2));
    EXPECT_EQ (synth.folderIndex, 1);
    EXPECT_EQ (synth.folderFiles.size(), 2);

    // Loading the other listed file of the same folder points the index at it.
    ASSERT_TRUE (fixture.processor.synthManager.loadSample (first, 2));
    // first is entry 0 of the list, so the index becomes 0.
    EXPECT_EQ (synth.folderIndex, 0);
}

TEST (DrumSynthFolder, SteppingAnEmptyOrStaleListNeverLeavesIt)
{
    RenderFixture fixture (rate);
    auto& synth = fixture.synth (0);

    // With nothing loaded the list is empty, and both directions return a default File.
    EXPECT_EQ (synth.stepFolderFile (true), juce::File());
    EXPECT_EQ (synth.stepFolderFile (false), juce::File());

    // A folder without listed files: still nothing to step to.
    testing_support::TempFolder onlyAiff;
    writeAiff (onlyAiff / "x.aif");
    // A folder holding only an .aif file loads it but lists nothing.
    ASSERT_TRUE (fixture.processor.synthManager.loadSample (onlyAiff / "x.aif", 0));
    EXPECT_TRUE (synth.folderFiles.isEmpty());
    EXPECT_EQ (synth.stepFolderFile (true), juce::File());

    // Three files, the last loaded; then a folder whose only listed file is not the loaded
    // one: the index (2) points past the new list of one.
    testing_support::TempFolder three, mixed;
    for (const auto* name : { "1.wav", "2.wav", "3.wav" })
        writeWav (three / name, shortSine(), rate);
    ASSERT_TRUE (fixture.processor.synthManager.loadSample (three / "3.wav", 0));
    // Set by hand to the last of the three entries.
    synth.folderIndex = 2;

    writeWav (mixed / "y.wav", shortSine(), rate);
    writeAiff (mixed / "z.aif");
    // z.aif loads and the scan of the new folder lists only y.wav. Because z.aif is not listed,
    // the index stays at 2, past the end of a one-entry list.
    ASSERT_TRUE (fixture.processor.synthManager.loadSample (mixed / "z.aif", 0));
    ASSERT_EQ (synth.folderFiles.size(), 1);
    ASSERT_EQ (synth.folderIndex, 2);

    // Stepping either way from the stale index lands on the only listed file instead of running
    // past the list.
    EXPECT_EQ (synth.stepFolderFile (true), mixed / "y.wav");
    synth.folderIndex = 2;
    EXPECT_EQ (synth.stepFolderFile (false), mixed / "y.wav");
}
