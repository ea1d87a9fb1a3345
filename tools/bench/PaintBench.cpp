// Prints what the editor costs to paint, frame by frame, as a host's window paints it:
// the whole editor in a window on the X display, changed the way a musician changes it,
// each change followed by the window's own repaint. Per size (60, 100 and 200 %):
//
//   marker drag     the sample start marker moved by a drag, one step per frame
//   envelope value  the attack value changed as by typing, one value per frame
//   pad hit         a host note lighting a pad, then its release (each one frame)
//   whole editor    everything repainted (opening, resizing), for comparison
//
// The panel shows a 10-second stereo sample with the envelope on. A frame's cost is the
// message thread's CPU time spent painting from the value change until the next one
// (wall-clock time beside it), with the heap allocations made while painting. Needs an
// X display (run it under xvfb-run on a server). The last three lines are the medians
// per size.
//
//     paint-bench [--frames N] [--png FOLDER]
//
// --png FOLDER writes the editor as painted at each size, before and after a drag of
// the start marker (editor-60.png, editor-60-dragged.png, ...).

#include "editor/BatterixAudioProcessorEditor.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/Settings.h"
#include "tools/host/PluginHost.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define PAINT_BENCH_UNDER_SANITIZER 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define PAINT_BENCH_UNDER_SANITIZER 1
#endif
#ifndef PAINT_BENCH_UNDER_SANITIZER
 #define PAINT_BENCH_UNDER_SANITIZER 0
#endif

// Heap allocations made by the painting thread while painting. A sanitizer owns
// malloc: there they are not counted.
namespace
{
    thread_local bool countAllocations = false;
    thread_local long numAllocations = 0;
    thread_local long bytesAllocated = 0;

    inline void noteAllocation (size_t size) noexcept
    {
        if (countAllocations)
        {
            ++numAllocations;
            bytesAllocated += (long) size;
        }
    }

   #if PAINT_BENCH_UNDER_SANITIZER
    constexpr bool allocationsCounted = false;
   #else
    constexpr bool allocationsCounted = true;
   #endif
}

#if ! PAINT_BENCH_UNDER_SANITIZER
// glibc lets a program supply its own malloc family; these only count and pass on to glibc's.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) noexcept { noteAllocation (size); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) noexcept { noteAllocation (count * size); return __libc_calloc (count, size); }
    void* realloc (void* pointer, size_t size) noexcept { noteAllocation (size); return __libc_realloc (pointer, size); }
    void* memalign (size_t alignment, size_t size) noexcept { noteAllocation (size); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept { noteAllocation (size); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteAllocation (size);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif

namespace
{
    constexpr int sizes[] = { 60, 100, 200 };
    constexpr double sampleRate = 44100.0;
    constexpr int sampleSeconds = 10;
    constexpr int hostBlock = 256;
    constexpr int hostNoteChannel = 10;
    constexpr int firstPadNote = 36;
    constexpr int defaultFrames = 150;
    // A change whose repaint has not come by then counts as a frame that painted nothing.
    constexpr double frameTimeoutMs = 300.0;
    // After the first paint of a frame, further paints within this time belong to it.
    constexpr double frameTailMs = 20.0;

    double threadCpuMs()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e3 + (double) now.tv_nsec * 1.0e-6;
    }

    double wallMs() { return juce::Time::getMillisecondCounterHiRes(); }

    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    double percentile90 (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[(values.size() * 9) / 10];
    }

    juce::String loadAverage()
    {
        return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false)
               + " " + juce::File ("/proc/loadavg").loadFileAsString().fromFirstOccurrenceOf (" ", false, false)
                           .upToFirstOccurrenceOf (" ", false, false);
    }

    // A stereo drum loop, as long as the edit panel's own paint-time test uses.
    void writeStereoSample (const juce::File& file, int seconds)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));
        const auto total = (int) sampleRate * seconds;
        juce::AudioBuffer<float> audio (2, total);
        juce::Random random (11);

        for (int i = 0; i < total; ++i)
        {
            const auto t = (float) (i % 22050) / (float) sampleRate;
            const auto kick = std::sin (juce::MathConstants<float>::twoPi * 55.0f * t) * std::exp (-t * 9.0f);
            const auto noise = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) (i % 11025) / (float) sampleRate * 30.0f);
            audio.setSample (0, i, 0.8f * kick + 0.2f * noise);
            audio.setSample (1, i, 0.5f * kick + 0.45f * noise);
        }

        writer->writeFromAudioSampleBuffer (audio, 0, total);
    }

    void writeShortSample (const juce::File& file, float pitch)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
        juce::AudioBuffer<float> audio (1, 11025);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.7f * std::sin ((float) i * pitch) * std::exp (-(float) i / 2000.0f));

        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The window's content: the editor, with the cost of every paint of the window noted.
    // Nothing in the editor is opaque, so this component's paint comes first in every
    // repaint and its paintOverChildren last.
    class TimedWindowContent final : public juce::Component
    {
    public:
        explicit TimedWindowContent (juce::Component& editorToShow) : editor (editorToShow)
        {
            addAndMakeVisible (editor);
            setSize (editor.getWidth(), editor.getHeight());
        }

        void paint (juce::Graphics& g) override
        {
            lastClip = g.getClipBounds();
            startAllocations = numAllocations;
            startBytes = bytesAllocated;
            startCpu = threadCpuMs();
            startWall = wallMs();
            countAllocations = true;
        }

        void paintOverChildren (juce::Graphics&) override
        {
            countAllocations = false;
            cpu += threadCpuMs() - startCpu;
            wall += wallMs() - startWall;
            allocations += numAllocations - startAllocations;
            bytes += bytesAllocated - startBytes;
            ++paints;
            area = area.getUnion (lastClip);
        }

        void resized() override { editor.setBounds (getLocalBounds()); }

        void reset()
        {
            cpu = wall = 0.0;
            allocations = bytes = 0;
            paints = 0;
            area = {};
        }

        juce::Component& editor;
        double startCpu = 0.0, startWall = 0.0, cpu = 0.0, wall = 0.0;
        long startAllocations = 0, startBytes = 0, allocations = 0, bytes = 0;
        int paints = 0;
        juce::Rectangle<int> lastClip, area;
    };

    struct Figures
    {
        std::vector<double> cpu, wall, allocations, kilobytes;
        int missed = 0;
        juce::Rectangle<int> typicalArea;
    };

    // Makes a change, lets the window repaint and notes what the repaint cost.
    Figures measure (TimedWindowContent& content, int frames, const std::function<void (int)>& change)
    {
        Figures figures;
        std::vector<juce::Rectangle<int>> areas;

        for (int frame = 0; frame < frames; ++frame)
        {
            content.reset();
            change (frame);

            const auto start = wallMs();
            double firstPaint = 0.0;

            while (wallMs() - start < frameTimeoutMs)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

                if (content.paints > 0 && firstPaint == 0.0)
                    firstPaint = wallMs();

                if (firstPaint > 0.0 && wallMs() - firstPaint > frameTailMs)
                    break;
            }

            if (content.paints == 0)
            {
                ++figures.missed;
                continue;
            }

            figures.cpu.push_back (content.cpu);
            figures.wall.push_back (content.wall);
            figures.allocations.push_back ((double) content.allocations);
            figures.kilobytes.push_back ((double) content.bytes / 1024.0);
            areas.push_back (content.area);
        }

        if (! areas.empty())
        {
            std::sort (areas.begin(), areas.end(), [] (auto a, auto b) { return a.getWidth() * a.getHeight() < b.getWidth() * b.getHeight(); });
            figures.typicalArea = areas[areas.size() / 2];
        }

        return figures;
    }

    void print (const char* what, int percent, const Figures& f)
    {
        std::printf ("%-15s %3d %%: median %.3f ms CPU (90th percentile %.3f), %.3f ms wall; %d frames, %d without a repaint; repainted %dx%d",
                     what, percent, median (f.cpu), percentile90 (f.cpu), median (f.wall), (int) f.cpu.size(), f.missed,
                     f.typicalArea.getWidth(), f.typicalArea.getHeight());

        if (allocationsCounted)
            std::printf ("; painting allocated %.0f times, %.1f KB\n", median (f.allocations), median (f.kilobytes));
        else
            std::printf ("\n");

        std::fflush (stdout);
    }

    void writePng (juce::Component& component, const juce::File& file)
    {
        const auto image = component.createComponentSnapshot (component.getLocalBounds());
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        std::printf ("wrote %s\n", file.getFullPathName().toRawUTF8());
    }

    void setParameter (BatterixAudioProcessor& processor, PadParameter kind, int pad, float value)
    {
        auto* parameter = processor.parameters.getParameter (padParameterId (kind, pad));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto framesIndex = args.indexOf ("--frames");
    const auto frames = framesIndex >= 0 ? std::max (10, args[framesIndex + 1].getIntValue()) : defaultFrames;
    const auto pngIndex = args.indexOf ("--png");
    const auto pngFolder = pngIndex >= 0 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[pngIndex + 1]) : juce::File();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "paint-bench: needs an X display (run it under xvfb-run)\n");
        return 1;
    }

    // As a host does: a bare X server's first harmless error would end the process.
    PluginHost::ignoreXErrors();

    if (pngFolder != juce::File())
        pngFolder.createDirectory();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("paint-bench", {});
    folder.createDirectory();
    const juce::ScopeGuard removeFolder { [folder] { folder.deleteRecursively(); } };

    BatterixAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, hostBlock);
    processor.prepareToPlay (48000.0, hostBlock);

    const auto loop = folder.getChildFile ("loop.wav");
    writeStereoSample (loop, sampleSeconds);

    if (! processor.loadPadSample (0, loop.getFullPathName(), "loop"))
    {
        std::fprintf (stderr, "paint-bench: cannot load %s\n", loop.getFullPathName().toRawUTF8());
        return 1;
    }

    for (int pad = 1; pad < 12; ++pad)
    {
        const auto file = folder.getChildFile ("hit" + juce::String (pad) + ".wav");
        writeShortSample (file, 0.01f + 0.004f * (float) pad);
        processor.loadPadSample (pad, file.getFullPathName(), "hit " + juce::String (pad));
    }

    setParameter (processor, PadParameter::isEnvAHD, 0, 1.0f);
    setParameter (processor, PadParameter::attack, 0, 0.05f);
    setParameter (processor, PadParameter::hold, 0, 0.3f);
    setParameter (processor, PadParameter::decay, 0, 0.4f);
    setParameter (processor, PadParameter::sampleEnd, 0, 0.9f);
    processor.settings.activePadIndex = 0;

    std::printf ("paint-bench: %d frames per figure, a %d s stereo sample on pad 1, envelope on; load average %s at the start\n",
                 frames, sampleSeconds, loadAverage().toRawUTF8());
    std::fflush (stdout);

    struct SizeFigures { int percent; double drag, envelope, hit, whole; };
    std::vector<SizeFigures> results;

    for (const auto percent : sizes)
    {
        processor.settings.editorSizePercent = percent;
        std::unique_ptr<BatterixAudioProcessorEditor> editor (dynamic_cast<BatterixAudioProcessorEditor*> (processor.createEditor()));

        if (editor == nullptr)
        {
            std::fprintf (stderr, "paint-bench: the processor made no editor\n");
            return 1;
        }

        editor->setSizePercent (percent);
        TimedWindowContent content (*editor);
        content.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        content.setTopLeftPosition (0, 0);
        content.setVisible (true);

        auto& panel = editor->getEditorPage().getEditPanel();
        auto* sound = processor.synthManager.findSound (ASamplerSound::nameForPad (0));

        // The summary read and the first paints done before anything is timed.
        const auto ready = wallMs();
        while ((sound == nullptr || ! sound->waveform.isFullyLoaded()) && wallMs() - ready < 10000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        if (pngFolder != juce::File())
            writePng (*editor, pngFolder.getChildFile ("editor-" + juce::String (percent) + ".png"));

        // A drag: the marker walks right and back through the first half of the sample.
        panel.sliderDragStarted (&panel.sampleStartSlider);
        const auto drag = measure (content, frames, [&] (int frame) {
            const auto step = frame % 40;
            const auto position = (step < 20 ? step : 40 - step) / 40.0;
            panel.sampleStartSlider.setValue (0.02 + position, juce::sendNotificationSync);
        });
        panel.sliderDragEnded (&panel.sampleStartSlider);
        print ("marker drag", percent, drag);

        if (pngFolder != juce::File())
            writePng (*editor, pngFolder.getChildFile ("editor-" + juce::String (percent) + "-dragged.png"));

        const auto envelope = measure (content, frames, [&] (int frame) {
            panel.attackValue.setValue (frame % 2 == 0 ? 0.08 : 0.05, juce::sendNotificationSync);
        });
        print ("envelope value", percent, envelope);

        // The host's notes come through the audio callback on a thread of their own.
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), hostBlock);
        const auto hit = measure (content, frames, [&] (int frame) {
            juce::MidiBuffer midi;
            const auto note = firstPadNote + 5;
            midi.addEvent (frame % 2 == 0 ? juce::MidiMessage::noteOn (hostNoteChannel, note, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (hostNoteChannel, note), 0);
            std::thread audio ([&] { processor.processBlock (buffer, midi); });
            audio.join();
        });
        print ("pad hit", percent, hit);

        const auto whole = measure (content, std::max (10, frames / 5), [&] (int) { content.repaint(); });
        print ("whole editor", percent, whole);

        results.push_back ({ percent, median (drag.cpu), median (envelope.cpu), median (hit.cpu), median (whole.cpu) });

        content.removeFromDesktop();
        content.removeChildComponent (editor.get());
        editor.reset();
    }

    std::printf ("load average %s at the end\n", loadAverage().toRawUTF8());

    for (const auto& r : results)
        std::printf ("median paint per frame at %d %%: marker drag %.3f ms, envelope value %.3f ms, pad hit %.3f ms, whole editor %.3f ms\n",
                     r.percent, r.drag, r.envelope, r.hit, r.whole);

    return 0;
}
