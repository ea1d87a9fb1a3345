/*
 * Tests the demo material. DemoDrumSounds::synthesise makes one mono sound per pad, and
 * DemoKit::write writes those sounds to audio files along with a kit file and a MIDI groove. The
 * first test measures each sound with spectralCentroid and decaySeconds and checks how the values
 * are ordered across the drums. The second parses the written kit, reads the groove through
 * MidiFileTimeline, then renders both with RenderCommand::run. Both helpers read channel 0 only
 * and take DemoDrumSounds::sampleRate as the sound's rate.
 */
#include <gtest/gtest.h>

#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"
#include "tools/render/lib/DemoDrumSounds.h"
#include "tools/render/lib/DemoKit.h"
#include "tools/render/lib/MidiFileTimeline.h"
#include "tools/render/lib/RenderCommand.h"

#include <juce_dsp/juce_dsp.h>

#include <set>
#include <sstream>

using namespace testing_support;

namespace
{
    // Energy-weighted mean frequency of the first quarter second, in Hz.
    double spectralCentroid (const juce::AudioBuffer<float>& sound)
    {
        // An order-13 FFT works on 8192 points. data is twice that long because the frequency-only
        // transform needs 2 × size floats of working space.
        constexpr int order = 13;
        constexpr int size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * size, 0.0f);

        // At most a quarter second is analysed, never more than 8192 samples or the sound's own
        // length; the rest of data stays zero.
        const auto n = juce::jmin (size, sound.getNumSamples(), (int) (0.25 * DemoDrumSounds::sampleRate));
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = sound.getSample (0, i);
        // After the transform, the first half of data holds the magnitude of each bin.
        fft.performFrequencyOnlyForwardTransform (data.data());

        double weighted = 0.0, total = 0.0;
        // Bin 0, the DC term, is skipped. Each bin counts at bin × sampleRate / size, weighted by
        // its squared magnitude; at a 48000 Hz rate, bin 10 would be 10 × 48000 / 8192 ≈ 58.6 Hz.
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const auto energy = (double) data[(size_t) bin] * data[(size_t) bin];
            weighted += energy * bin * DemoDrumSounds::sampleRate / size;
            total += energy;
        }
        return weighted / total;
    }

    // Seconds until the level (10 ms windows) stays 40 dB below the loudest window.
    double decaySeconds (const juce::AudioBuffer<float>& sound)
    {
        // The window is 10 ms long; a trailing part shorter than one window is not measured.
        const auto window = (int) (0.01 * DemoDrumSounds::sampleRate);
        std::vector<float> levels;
        for (int start = 0; start + window <= sound.getNumSamples(); start += window)
            levels.push_back (sound.getRMSLevel (0, start, window));

        const auto loudest = *std::max_element (levels.begin(), levels.end());
        size_t last = 0;
        // 0.01 in amplitude is 40 dB down. last ends as the index of the final window above that
        // level, even if quieter windows come before it.
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i] > loudest * 0.01f)
                last = i;
        // Counts the windows up to and including last, in seconds: if last is 14, the result is 15
        // × 0.01 = 0.15 s.
        return (double) (last + 1) * 0.01;
    }

    // Pad indices in order, kick as 0 through ride as 15, used to index the per-pad arrays below.
    enum Pad { kick, sideStick, snare, clap, electricSnare, floorTomLow, closedHat, floorTomHigh, pedalHat,
               lowTom, openHat, lowMidTom, highMidTom, crash, highTom, ride };
}

TEST (DemoDrumSounds, SoundLikeTheDrumsTheyAreNamedAfter)
{
    std::array<juce::AudioBuffer<float>, numPads> sounds;
    std::array<double, numPads> centroid {}, decay {};

    for (int pad = 0; pad < numPads; ++pad)
    {
        // The sounds are kept so the determinism check at the end can compare a second snare with
        // the first.
        sounds[(size_t) pad] = DemoDrumSounds::synthesise (pad);
        const auto& s = sounds[(size_t) pad];
        const auto name = DemoDrumSounds::sound (pad).name;

        ASSERT_EQ (s.getNumChannels(), 1) << name;
        EXPECT_GT (peak (s), 0.2f) << name;
        EXPECT_LE (peak (s), 0.5f) << name << ": headroom for the mix";
        EXPECT_LT (s.getNumSamples(), (int) (8.0 * DemoDrumSounds::sampleRate)) << name;

        // A drum hits at once (a clap's hands within a few tens of milliseconds)
        // and dies away to nothing.
        EXPECT_GT (s.getMagnitude (0, 0, (int) (0.035 * DemoDrumSounds::sampleRate)), 0.9f * peak (s)) << name;
        // The last 10 ms must fall below 1% of the peak, so every sound ends near silence rather
        // than being cut off.
        const auto tail = (int) (0.01 * DemoDrumSounds::sampleRate);
        EXPECT_LT (s.getMagnitude (0, s.getNumSamples() - tail, tail), 0.01f * peak (s)) << name;

        centroid[(size_t) pad] = spectralCentroid (s);
        decay[(size_t) pad] = decaySeconds (s);
    }

    // The kick's energy sits lowest of all.
    EXPECT_LT (centroid[kick], 150.0);

    // Toms: low to high as their notes go up, all well below the snares.
    const int toms[] { floorTomLow, floorTomHigh, lowTom, lowMidTom, highMidTom, highTom };
    // Each tom's centroid must be above the previous tom's in this list, so the six rise strictly.
    for (size_t i = 1; i < std::size (toms); ++i)
        EXPECT_GT (centroid[(size_t) toms[i]], centroid[(size_t) toms[i - 1]]) << DemoDrumSounds::sound (toms[i]).name;
    EXPECT_LT (centroid[highTom], 400.0);

    for (const int pad : { snare, electricSnare, clap, sideStick })
    {
        EXPECT_GT (centroid[(size_t) pad], 800.0) << DemoDrumSounds::sound (pad).name;
        EXPECT_LT (centroid[(size_t) pad], 8000.0) << DemoDrumSounds::sound (pad).name;
    }

    for (const int pad : { closedHat, pedalHat, openHat, crash, ride })
        EXPECT_GT (centroid[(size_t) pad], 5000.0) << DemoDrumSounds::sound (pad).name;

    // Ring times: a closed hat is a tick, an open one rings, cymbals ring longest.
    EXPECT_LT (decay[closedHat], 0.15);
    // Decay times must rise from the closed hat to the pedal hat, the open hat and the crash.
    EXPECT_LT (decay[closedHat], decay[pedalHat]);
    EXPECT_LT (decay[pedalHat], decay[openHat]);
    EXPECT_LT (decay[openHat], decay[crash]);
    EXPECT_GT (decay[ride], 1.5);
    EXPECT_LT (decay[sideStick], 0.15);
    EXPECT_LT (decay[kick], decay[floorTomLow]);
    EXPECT_GT (decay[kick], 0.2);

    // Deterministic: the same sound every time.
    const auto again = DemoDrumSounds::synthesise (snare);
    // A second synthesis of the snare must match the first sample for sample.
    ASSERT_EQ (again.getNumSamples(), sounds[snare].getNumSamples());
    for (int i = 0; i < again.getNumSamples(); ++i)
        ASSERT_EQ (again.getSample (0, i), sounds[snare].getSample (0, i));
}

TEST (DemoKit, WritesAKitOfSixteenSamplesByFullPathAndAGrooveThatPlaysThem)
{
    TempFolder temp;
    const auto folder = temp / "demo";

    DemoKit::Files files;
    juce::String error;
    // write fills files with the sample, kit and groove paths; on failure, error holds the reason,
    // which the assertion prints.
    ASSERT_TRUE (DemoKit::write (folder, files, error)) << error;

    ASSERT_EQ (files.samples.size(), numPads);
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto wav = readAudioFile (files.samples[pad]);
        EXPECT_EQ (wav.sampleRate, DemoDrumSounds::sampleRate);
        EXPECT_EQ (wav.bitsPerSample, DemoKit::bitsPerSample);
        EXPECT_GT (peak (wav.audio), 0.2f);
    }

    const auto kit = juce::XmlDocument::parse (files.kit);
    ASSERT_NE (kit, nullptr);
    EXPECT_TRUE (kit->hasTagName ("Batterix"));
    EXPECT_EQ (kit->getStringAttribute ("FileType"), "DrumKit");
    ASSERT_NE (kit->getChildByName ("PARAMETERS"), nullptr);
    // One PARAMETERS child for each pad and parameter kind.
    EXPECT_EQ (kit->getChildByName ("PARAMETERS")->getNumChildElements(), numPads * numPadParameterKinds);

    const auto* pads = kit->getChildByName ("padsData");
    ASSERT_NE (pads, nullptr);
    ASSERT_EQ (pads->getNumChildElements(), numPads);
    for (int pad = 0; pad < numPads; ++pad)
    {
        const auto* child = pads->getChildElement (pad);
        EXPECT_EQ (child->getStringAttribute ("padText"), DemoDrumSounds::sound (pad).name);
        // Each pad must store both its absolute path and a path relative to the kit's folder,
        // under samples/.
        EXPECT_EQ (child->getStringAttribute ("padFile"), files.samples[pad].getFullPathName()) << "a full path";
        EXPECT_EQ (child->getStringAttribute ("padFileRel"), "samples/" + files.samples[pad].getFileName())
            << "and the path from the kit's folder, so the demo kit travels like a saved one";
    }

    // The groove: all sixteen pads on the drum channel, slowing down at the end.
    juce::String midiError;
    // The groove is read at 48000 Hz, so samplePosition counts samples at that rate.
    const auto groove = MidiFileTimeline::read (files.groove, 48000.0, midiError);
    ASSERT_TRUE (groove.has_value()) << midiError;
    EXPECT_EQ (groove->fileType, 1);

    std::set<int> notes;
    int lastNoteOn = 0;
    // Every event must be on the drum channel. Note-ons collect the distinct notes and the
    // position of the last one.
    for (const auto& event : groove->events)
    {
        EXPECT_EQ (event.message.getChannel(), DemoKit::drumChannel);
        if (event.message.isNoteOn())
        {
            notes.insert (event.message.getNoteNumber());
            lastNoteOn = event.samplePosition;
        }
    }
    EXPECT_EQ (notes.size(), (size_t) numPads);
    // Sixteen distinct notes from 36 to 51 give one note per pad, with no gaps.
    EXPECT_EQ (*notes.begin(), 36);
    EXPECT_EQ (*notes.rbegin(), 51);
    // 2.4 s is four beats at 100 BPM, so eight such bars take 8 × 2.4 × 48000 = 921600 samples;
    // the last note-on must fall after that.
    EXPECT_GT (lastNoteOn, 8 * 2.4 * 48000.0) << "eight bars at 100 BPM, and the last one slower";

    // And the renderer plays the kit with every pad loaded.
    std::ostringstream out, err;
    // The kit path, groove path, -o with the output file, and -q are passed as arguments; out and
    // err capture the command's text.
    const auto status = RenderCommand::run ({ files.kit.getFullPathName(), files.groove.getFullPathName(), "-o",
                                              (temp / "demo.wav").getFullPathName(), "-q" },
                                            out, err, false);
    EXPECT_EQ (status, 0) << err.str();
    // Any text on err fails the test, so a missing sample or clipping reported there would show
    // up.
    EXPECT_EQ (err.str(), "") << "no sample missing, no clipping";
    // The rendered file must peak above 0.3.
    EXPECT_GT (peak (readAudioFile (temp / "demo.wav").audio), 0.3f);
}
