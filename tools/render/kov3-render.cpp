// Offline renderer: drives the real plug-in processor without an audio
// device and streams what it plays to a WAV file.
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/SimulatedTransport.h"
#include "tools/render/WavStreamWriter.h"
#include "files/PatternFile.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "kov3-render: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'kov3-render --help'.\n");
    return 2;
}

// Bad files and failed writes: one line, no usage hint.
int failOnce(const std::string& message)
{
    std::fprintf(stderr, "kov3-render: %s\n", message.c_str());
    return 2;
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    kov3::RenderOptions opt;
    std::string error;
    if (!kov3::parseRenderOptions(args, opt, error))
        return fail(error);
    if (opt.help)
    {
        std::fputs(kov3::renderUsage(), stdout);
        return 0;
    }

    juce::File patternFile;
    if (!opt.patternFile.empty())
    {
        // The plug-in loads whatever a file holds; here a file that is not a
        // pattern (or a pipe, a device, a folder) is refused before it is read.
        std::string why;
        if (!kov3::checkPatternFile(opt.patternFile.c_str(), why))
            return failOnce("pattern file \"" + opt.patternFile + "\": " + why);
        patternFile = juce::File::getCurrentWorkingDirectory().getChildFile(opt.patternFile);
    }

    // The output is opened, beside its final name, before anything renders:
    // a folder that cannot be written to fails at once.
    kov3::WavStreamWriter writer;
    const auto format = opt.format == kov3::SampleFormat::float32 ? kov3::WavStreamWriter::Sample::float32
                                                                  : kov3::WavStreamWriter::Sample::int24;
    if (!writer.open(opt.output, opt.sampleRate, 2, format, error))
        return failOnce(error);

    juce::ScopedJuceInitialiser_GUI juceInit;
    auto processor = std::make_unique<PluginProcessor>();

    // What the command line names wins: the settings go first (so
    // PatternLock=1 keeps the file's sound out, as in the plug-in), then the
    // pattern file with its knob tags and companion, then every --param over
    // what the file set.
    for (const auto& [key, value] : opt.settings)
        if (!kov3::setSettingByKey(*processor, key.c_str(), value))
            return fail("unknown setting \"" + key + "\"");
    if (opt.engine >= 0)
        processor->EmulationEngine = opt.engine;
    if (opt.notesGiven)
        processor->MidiMode = 1;
    if (patternFile != juce::File())
        processor->loadPatch(0, patternFile);
    for (const auto& [id, value] : opt.params)
    {
        auto* p = processor->parameters.getParameter(id);
        if (p == nullptr)
            return fail("unknown parameter \"" + id + "\"");
        p->setValueNotifyingHost(value);
    }
    // After construction, which seeds from the clock.
    if (opt.seedGiven)
        processor->synth->random.seed(opt.seed);

    const int block = opt.blockSize;
    // Both factors are bounded by the options (at most 3600 s at 384 kHz).
    const auto totalFrames = std::max<juce::int64>(1, static_cast<juce::int64>(std::llround(opt.seconds * opt.sampleRate)));
    processor->setRateAndBufferSizeDetails(opt.sampleRate, block);
    processor->prepareToPlay(opt.sampleRate, block);

    kov3::SimulatedTransport transport(opt.tempo, opt.sampleRate);
    if (!opt.notesGiven)
        processor->setPlayHead(&transport);

    // Every note as a pair of timed events, sorted by sample position.
    struct TimedEvent { juce::int64 when; juce::MidiMessage message; };
    std::vector<TimedEvent> events;
    for (const auto& n : opt.notes)
    {
        const auto on = static_cast<juce::int64>(std::llround(n.start * opt.sampleRate));
        const auto off = static_cast<juce::int64>(std::llround((n.start + n.length) * opt.sampleRate));
        events.push_back({ on, juce::MidiMessage::noteOn(1, n.note, static_cast<juce::uint8>(n.velocity)) });
        events.push_back({ off, juce::MidiMessage::noteOff(1, n.note) });
    }
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
        // At equal times the note-off goes first so a new note retriggers.
        if (a.when != b.when)
            return a.when < b.when;
        return a.message.isNoteOff() && !b.message.isNoteOff();
    });

    // Each block goes to the file as soon as it is rendered: memory stays
    // at one block whatever the length.
    juce::AudioBuffer<float> work(2, block);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;
    double peak = 0.0, sumSquares = 0.0;

    const auto t0 = std::chrono::steady_clock::now();
    for (juce::int64 pos = 0; pos < totalFrames; pos += block)
    {
        const int n = static_cast<int>(std::min<juce::int64>(block, totalFrames - pos));
        work.setSize(2, n, false, false, true);
        work.clear();
        midi.clear();
        while (nextEvent < events.size() && events[nextEvent].when < pos + n)
        {
            midi.addEvent(events[nextEvent].message, static_cast<int>(events[nextEvent].when - pos));
            ++nextEvent;
        }
        transport.samplePosition = pos;
        processor->processBlock(work, midi);
        const float* left = work.getReadPointer(0);
        for (int i = 0; i < n; ++i)
        {
            const double v = left[i];
            peak = std::max(peak, std::abs(v));
            sumSquares += v * v;
        }
        if (!writer.write(work.getArrayOfReadPointers(), n, error))
            return failOnce(error);
    }
    const double cpuSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rms = std::sqrt(sumSquares / static_cast<double>(totalFrames));

    if (!writer.commit(error))
        return failOnce(error);

    const double audioSeconds = static_cast<double>(totalFrames) / opt.sampleRate;
    std::fprintf(stderr, "frames=%lld peak=%.6f rms=%.6f realtime=%.1fx\n",
                 static_cast<long long>(totalFrames), peak, rms,
                 cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0);
    processor->setPlayHead(nullptr);
    processor.reset();
    return 0;
}
