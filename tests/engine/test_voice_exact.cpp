// The render loops of engine modes 2, 4 and 5 compared bit for bit with a
// recording of their output. Work on their speed must leave every output
// sample and every probe value exactly as it was; the tolerance of the
// reference-recording test would let a changed rounding slip through.
//
// tests/fixtures/voice/exact-digests.txt holds, for each scene, mode and
// rate below, a 64-bit FNV-1a digest of every 4096 output samples and one of
// the probe recorder after the scene. The digests hold for the toolchain and
// C library the project builds with (x86-64, no FMA contraction): a new
// compiler or libm may round exp and pow differently, and then the file is
// recorded again with KOV3X_RECORD_VOICE_DIGESTS set to a directory, from a
// build whose voice is known good (the reference-recording test passes).
#include "engine/Synth303.h"
#include "tests/engine/VoicePassage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kov3 {
namespace {

using kov3test::Event;

constexpr double kSceneMs = 1000.0;
constexpr size_t kWindow = 4096;
// Segment lengths the scenes cycle through, so segments start anywhere
// inside the loops' chunks.
constexpr int kSegments[] = { 1, 63, 64, 65, 200, 997, 31, 128 };

struct Scene
{
    const char* name;
    void (*setUp)(Synth303&);
    std::vector<Event> (*events)();
};

void knobs(Synth303& s, float cutoff, float resonance, float envMod, float decay, float accent)
{
    s.cutoff = cutoff;
    s.resonance = resonance;
    s.envMod = envMod;
    s.decay = decay;
    s.accentLevel = accent;
}

void writeLine(Synth303& s, const std::uint16_t (&steps)[16])
{
    Ver303Pattern& p = s.current();
    p.setLength(16);
    for (int i = 0; i < 16; ++i)
        p.steps[i] = steps[i];
    s.tempo = 138.0;
    s.startSequencer();
}

constexpr std::uint16_t G = StepBits::gate, A = StepBits::accent, S = StepBits::slide, U = StepBits::up,
                        D = StepBits::down, T = StepBits::tie;

// Played notes: plain, accented, slid and bent, knob moves, VCA noise.
const Scene kNotes = {
    "notes",
    [](Synth303& s) { s.vcoMode = 1; },
    [] {
        return std::vector<Event> {
            { 0.0, [](Synth303& s) { knobs(s, 0.3f, 0.8f, 0.6f, 0.4f, 0.7f); s.NoteOn(36, 90); } },
            { 110.0, [](Synth303& s) { s.NoteOff(); } },
            { 140.0, [](Synth303& s) { s.NoteOn(40, 127); } },
            { 210.0, [](Synth303& s) { s.NoteOn(52, 100); } },
            { 290.0, [](Synth303& s) { knobs(s, 0.9f, 0.2f, 1.0f, 0.4f, 0.7f); s.trebleBoost = 0.8f; } },
            { 370.0, [](Synth303& s) { s.NoteOff(); } },
            { 400.0, [](Synth303& s) { s.NoteOn(45, 110); s.decay = 1.0f; s.accentLevel = 1.0f; s.vcaNoise = 1; } },
            { 480.0, [](Synth303& s) { s.pitchBendIndex = 10000; s.resonance = 1.0f; s.bassBoost = 0.9f; } },
            { 560.0, [](Synth303& s) { s.NoteOff(); } },
            { 590.0, [](Synth303& s) { knobs(s, 0.55f, 1.0f, 0.8f, 0.2f, 1.0f); s.NoteOn(31, 127); } },
            { 700.0, [](Synth303& s) { s.NoteOn(43, 127); } },
            { 760.0, [](Synth303& s) { s.NoteOff(); } },
            { 800.0, [](Synth303& s) { s.pitchBendIndex = 8192; s.NoteOn(24, 60); } },
        };
    },
};

// The sequencer (and so the probe recorder) running a line of accents,
// slides, ties and octaves: square wave, detuned, clicks and the defective
// accent capacitor, the resonance at its top.
const Scene kSequence = {
    "sequence",
    [](Synth303& s) {
        s.vcoMode = 2;
        s.waveform = 1.0f;
        s.tuning = 0.62f;
        s.vcaClicks = 1;
        s.defectAccent = 1;
        knobs(s, 0.15f, 1.0f, 0.9f, 0.7f, 1.0f);
        const std::uint16_t line[16] = { G | 0,     G | A | 3, G | S | 7, G | U | 0, G | A | S | 5, G | T | 5,
                                         0,         G | D | 10, G | A | 0, G | 12,   G | S | A | 3, G | 8,
                                         G | U | 1, G | A | 0, T | G | 0,  G | S | 2 };
        writeLine(s, line);
    },
    [] {
        return std::vector<Event> {
            { 300.0, [](Synth303& s) { s.decay = 0.1f; s.envMod = 0.3f; } },
            { 620.0, [](Synth303& s) { s.waveform = 0.0f; s.cutoff = 0.7f; s.resonance = 0.5f; } },
        };
    },
};

// The other oscillator rows and options: flutter, vibrato steps, phase
// reset, noise, reduced accent, defective slide, trims and pregain, with
// the knobs moving every 50 ms so every smoother and cached power moves.
const Scene kOptions = {
    "options",
    [](Synth303& s) {
        s.vcoMode = 0;
        s.vcoFlutter = 0.8f;
        s.vcoOffset = 0.45f;
        s.useVibrato = 1;
        s.vcoPhaseReset = 1;
        s.vcaNoise = 1;
        s.reducedAccent = 1;
        s.defectSlide = 1;
        s.gateTrim = 0.05;
        s.resoTrim = 0.9;
        s.vcfTrim = 0.3;
        s.pregain = 0.6f;
        s.highpass = 0.4f;
        s.bassBoost = 0.2f;
        s.trebleBoost = 0.3f;
        knobs(s, 0.5f, 0.6f, 0.0f, 0.5f, 0.5f);
        const std::uint16_t line[16] = { G | A | 0, G | S | 12, G | 0, G | A | S | 7, G | 3, 0, G | A | 5, G | 5,
                                         G | S | 0, G | A | 10, G | 2, G | T | 2,     G | 7, G | A | 0, 0, G | 1 };
        writeLine(s, line);
    },
    [] {
        std::vector<Event> ev;
        for (int k = 1; k < 20; ++k)
            ev.push_back({ 50.0 * k, [](Synth303& s) {
                              const float c = s.cutoff + 0.37f, r = s.resonance + 0.23f;
                              knobs(s, c - static_cast<int>(c), r - static_cast<int>(r), s.envMod + 0.05f,
                                    1.0f - s.decay, s.accentLevel > 0.5f ? 0.3f : 0.9f);
                              s.tuning = s.tuning > 0.5f ? 0.45f : 0.55f;
                          } });
        ev.push_back({ 500.0, [](Synth303& s) { s.vcoMode = 1; s.gateTrim = 0.7; s.vcaNoise = 0; } });
        return ev;
    },
};

// The 2013 model's analog-style oscillator (silent in engine mode 2), then
// a long release into silence and one late note.
const Scene kSilence = {
    "silence",
    [](Synth303& s) {
        s.vcoMode = 2000;
        s.waveform = 1.0f;
        knobs(s, 0.8f, 0.3f, 0.5f, 0.3f, 0.8f);
    },
    [] {
        return std::vector<Event> {
            { 0.0, [](Synth303& s) { s.NoteOn(38, 127); } },
            { 90.0, [](Synth303& s) { s.NoteOff(); } },
            { 200.0, [](Synth303& s) { s.waveform = 0.0f; s.NoteOn(50, 64); } },
            { 260.0, [](Synth303& s) { s.NoteOff(); s.vcoMode = 1; } },
            { 930.0, [](Synth303& s) { s.NoteOn(29, 127); } },
        };
    },
};

const Scene* const kScenes[] = { &kNotes, &kSequence, &kOptions, &kSilence };
const int kModes[] = { 2, 4, 5 };
const double kRates[] = { 44100.0, 48000.0, 96000.0 };

std::uint64_t fnv1a(std::uint64_t h, const void* data, size_t bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
    {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;

struct Digests
{
    std::vector<std::uint64_t> windows; // output, per kWindow samples
    std::uint64_t probe = 0;
};

// Renders the scene into `out` as the processor drives the engine: segments
// cut at the events, engine mode 5 at twice the host rate for the segment.
// The reference is the arithmetic that was recorded: engine mode 2's ladders
// in double precision, the 2013 filter's square roots from pow.
std::unique_ptr<Synth303> renderScene(const Scene& scene, int mode, double rate, bool reference,
                                      std::vector<float>& out, bool probeRecording = true)
{
    auto s = std::make_unique<Synth303>();
    s->initialize();
    s->probe.recording = probeRecording;
    // Engine modes 4 and 5 with the path powers the processor gives them.
    if (Synth303::usesPathPowers(mode))
    {
        PathPowers::Entries sustain = PathPowers::makeEntries(), shape = PathPowers::makeEntries();
        s->swapPathPowers(sustain, shape);
    }
    s->setSampleRate(rate);
    scene.setUp(*s);
    // What runs by default is held to its tolerance of the reference below.
    s->mode2.doubleLadder = reference;
    s->model2013.rootByPow = reference;
    const std::vector<Event> events = scene.events();
    auto position = [rate](double ms) { return static_cast<long>(ms * rate / 1000.0 + 0.5); };
    const long total = position(kSceneMs);
    const int factor = mode == 5 ? 2 : 1;

    out.clear();
    size_t next = 0, segment = 0;
    long now = 0;
    while (now < total)
    {
        while (next < events.size() && position(events[next].ms) <= now)
            events[next++].apply(*s);
        long until = total;
        if (next < events.size())
            until = std::min(until, position(events[next].ms));
        const int n = static_cast<int>(std::min<long>(until - now, kSegments[segment++ % std::size(kSegments)]));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n * factor), 0.0f);
        if (factor == 2)
            s->setSampleRate(2.0 * rate);
        s->renderSegment(mode, out.data() + at, n * factor);
        if (factor == 2)
            s->setSampleRate(rate);
        now += n;
    }
    return s;
}

Digests digestsOf(const Synth303& synth, const std::vector<float>& out)
{
    const Synth303* s = &synth;
    Digests d;
    for (size_t i = 0; i < out.size(); i += kWindow)
        d.windows.push_back(fnv1a(kFnvBasis, out.data() + i, sizeof(float) * std::min(kWindow, out.size() - i)));
    std::uint64_t h = fnv1a(kFnvBasis, s->probe.samples,
                            sizeof(float) * ProbeRecorder::numChannels * ProbeRecorder::channelLength);
    h = fnv1a(h, &s->probe.writeCounter, sizeof s->probe.writeCounter);
    for (const char* name : s->probe.names)
        h = name != nullptr ? fnv1a(h, name, std::strlen(name) + 1) : fnv1a(h, "-", 1);
    d.probe = h;
    return d;
}

std::string key(const Scene& scene, int mode, double rate)
{
    return std::string(scene.name) + " " + std::to_string(mode) + " " + std::to_string(static_cast<int>(rate));
}

std::string format(const Digests& d)
{
    std::ostringstream line;
    line << std::hex << d.probe;
    for (std::uint64_t w : d.windows)
        line << ' ' << w;
    return line.str();
}

std::string fixturePath()
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/engine/")) + "/fixtures/voice/exact-digests.txt";
}

TEST(VoiceExact, ModesTwoFourFiveMatchTheirRecordedBits)
{
    if (const char* recordTo = std::getenv("KOV3X_RECORD_VOICE_DIGESTS"))
    {
        const std::string path = std::string(recordTo) + "/exact-digests.txt";
        std::ofstream f(path);
        ASSERT_TRUE(f) << path;
        for (const Scene* scene : kScenes)
            for (int mode : kModes)
                for (double rate : kRates)
                {
                    std::vector<float> out;
                    const auto synth = renderScene(*scene, mode, rate, true, out);
                    f << key(*scene, mode, rate) << ": " << format(digestsOf(*synth, out)) << '\n';
                }
        ASSERT_TRUE(f.flush()) << path;
        GTEST_SKIP() << "recorded " << path;
    }

    std::ifstream f(fixturePath());
    ASSERT_TRUE(f) << "missing " << fixturePath();
    std::vector<std::pair<std::string, std::string>> recorded;
    for (std::string line; std::getline(f, line);)
    {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
            recorded.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }

    size_t compared = 0;
    for (const Scene* scene : kScenes)
        for (int mode : kModes)
            for (double rate : kRates)
            {
                const std::string k = key(*scene, mode, rate);
                const auto it = std::find_if(recorded.begin(), recorded.end(), [&](const auto& r) { return r.first == k; });
                ASSERT_NE(it, recorded.end()) << k << ": not in the recording";
                ++compared;
                std::vector<float> out;
                const auto synth = renderScene(*scene, mode, rate, true, out);
                const Digests d = digestsOf(*synth, out);
                std::istringstream want(it->second);
                std::uint64_t probe = 0;
                want >> std::hex >> probe;
                std::vector<std::uint64_t> windows;
                for (std::uint64_t w; want >> w;)
                    windows.push_back(w);
                ASSERT_EQ(windows.size(), d.windows.size()) << k << ": output length";
                for (size_t i = 0; i < windows.size(); ++i)
                    if (windows[i] != d.windows[i])
                    {
                        ADD_FAILURE() << k << ": output differs in samples " << i * kWindow << " to "
                                      << (i + 1) * kWindow - 1;
                        break;
                    }
                EXPECT_EQ(probe, d.probe) << k << ": probe recorder differs";
            }
    EXPECT_EQ(compared, recorded.size()) << "the recording has cases this test does not render";
}

// What engine modes 2, 4 and 5 run by default (mode 2's ladders in single
// precision, the 2013 filter's square root at 88.2 kHz) against the
// reference, over every scene and rate (88.2 kHz: engine mode 4 there, mode 5
// at 44.1 kHz): the RMS of the difference in the worst 10 ms window stays
// below -120 dB of the reference's peak, the level the reference-recording
// test holds every sample to.
TEST(VoiceExact, DefaultArithmeticStaysWithinItsToleranceOfTheReference)
{
    for (int mode : kModes)
        for (const Scene* scene : kScenes)
            for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
            {
                std::vector<float> fast, reference;
                renderScene(*scene, mode, rate, false, fast);
                renderScene(*scene, mode, rate, true, reference);
                ASSERT_EQ(fast.size(), reference.size());
                const double peak = kov3test::peakOf(reference);
                ASSERT_GT(peak, 0.05) << key(*scene, mode, rate);
                const size_t window = static_cast<size_t>((mode == 5 ? 2.0 : 1.0) * rate / 100.0);
                double worst = 0.0;
                for (size_t from = 0; from < reference.size(); from += window)
                {
                    const size_t to = std::min(reference.size(), from + window);
                    double sum = 0.0;
                    for (size_t i = from; i < to; ++i)
                    {
                        const double e = static_cast<double>(fast[i]) - reference[i];
                        sum += e * e;
                    }
                    const double rms = std::sqrt(sum / static_cast<double>(to - from));
                    if (!(rms <= worst)) // NaN counts as worst
                        worst = rms;
                }
                EXPECT_LE(20.0 * std::log10(worst / peak + 1e-30), -120.0) << key(*scene, mode, rate);
            }
}

// With the probe recorder off the loops leave every output bit as it was,
// store nothing in the probe and still move its write counter.
TEST(VoiceExact, ProbeRecorderOffChangesNoOutputAndRecordsNothing)
{
    for (int mode : { 2, 4, 5, 7 })
    {
        std::vector<float> on, off;
        const auto recorded = renderScene(kSequence, mode, 48000.0, false, on, true);
        const auto silent = renderScene(kSequence, mode, 48000.0, false, off, false);
        const std::string what = "mode " + std::to_string(mode);
        EXPECT_EQ(kov3test::firstDifference(on, off), -1) << what;
        EXPECT_EQ(silent->probe.writeCounter, recorded->probe.writeCounter) << what;
        EXPECT_GT(recorded->probe.writeCounter, 0) << what;
        size_t written = 0;
        for (int i = 0; i < ProbeRecorder::numChannels * ProbeRecorder::channelLength; ++i)
            written += silent->probe.samples[i] != 0.0f ? 1 : 0;
        EXPECT_EQ(written, 0u) << what;
        EXPECT_EQ(silent->probe.names[0], nullptr) << what;
        EXPECT_NE(recorded->probe.names[0], nullptr) << what;
    }
}

} // namespace
} // namespace kov3
