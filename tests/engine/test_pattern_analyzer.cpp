#include "sequencer/PatternAnalyzer.h"
#include "sequencer/WavePlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace kov3 {
namespace {

// One step of a synthesized line: a sine at `note` (a rest when negative)
// sounding for `soundTo` of the step; 1 or more holds it into the next step,
// which then glides to its own note over the first `glide` of it.
struct Tone
{
    int note;
    float amp;
    double soundTo;
    double glide = 0.25;
};

constexpr float quiet = 0.4f, loud = 1.0f;
constexpr double gated = 0.5, held = 1.0;

// One bar at 120 bpm: each of the steps lasts rate / 8 samples. Notes sit
// 0.3 semitone sharp, well inside the semitone they should read as, and stop
// at a rising zero crossing, as a gate at the next cycle would.
std::vector<float> bar(const std::vector<Tone>& steps, double rate)
{
    const double pi2 = 6.283185307179586;
    const double stepSamples = rate / 8.0;
    const int n = static_cast<int>(steps.size());
    std::vector<float> x(static_cast<std::size_t>(stepSamples * n));
    double phase = 0.0, semis = 0.0;
    float amp = 0.0f;
    bool sounding = false;
    for (std::size_t k = 0; k < x.size(); ++k)
    {
        const int i = std::min(static_cast<int>(k / stepSamples), n - 1);
        const double u = static_cast<double>(k) - i * stepSamples;
        const Tone& tone = steps[static_cast<std::size_t>(i)];
        const bool want = tone.note >= 0 && u < tone.soundTo * stepSamples;
        if (want)
        {
            semis = tone.note;
            const Tone* prev = i > 0 ? &steps[static_cast<std::size_t>(i - 1)] : nullptr;
            const double glide = stepSamples * tone.glide;
            if (prev != nullptr && prev->note >= 0 && prev->soundTo >= 1.0 && u < glide)
                semis = prev->note + (tone.note - prev->note) * u / glide;
            amp = tone.amp;
            sounding = true;
        }
        if (!sounding)
            continue;
        const double next = phase + pi2 * 8.1758 * std::pow(2.0, (semis + 0.3) / 12.0) / rate;
        if (!want && next >= pi2)
        {
            sounding = false;
            phase = 0.0;
            continue;
        }
        phase = std::fmod(next, pi2);
        x[k] = amp * static_cast<float>(std::sin(phase));
    }
    return x;
}

std::uint16_t word(int pitchByte, std::uint16_t flags) { return static_cast<std::uint16_t>(pitchByte | flags); }

constexpr std::uint16_t G = StepBits::gate, U = StepBits::up, D = StepBits::down, S = StepBits::slide, A = StepBits::accent;
const std::uint16_t restWord = word(1, D);

Ver303Pattern patternOfLength(int n)
{
    Ver303Pattern p;
    p.setLength(n);
    for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        p.steps[i] = 0x5555;  // recognisable, so untouched steps and kept bits show
    return p;
}

void expectSteps(const Ver303Pattern& p, const std::vector<std::uint16_t>& expected, const char* what)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // tie (0x2000) and the reserved bits (0x4000) of 0x5555 survive
        const std::uint16_t kept = 0x5555 & (StepBits::tie | StepBits::reserved);
        EXPECT_EQ(p.steps[i], expected[i] | kept) << what << ", step " << i;
    }
    for (int i = static_cast<int>(expected.size()); i < Ver303Pattern::maxSteps; ++i)
        ASSERT_EQ(p.steps[i], 0x5555) << what << ": step " << i << " lies beyond the length";
}

TEST(PatternAnalyzer, PitchesAndOctaveFlagsAtTheFilesOwnRate)
{
    const std::vector<Tone> line = {
        { 36, quiet, gated }, { 48, quiet, gated }, { 60, quiet, gated }, { 47, quiet, gated },
        { 35, quiet, gated }, { 43, loud, gated },  { 55, quiet, gated }, { 67, quiet, gated },
        { 59, quiet, gated }, { 40, quiet, gated }, { 30, quiet, gated }, { 52, quiet, gated },
        { 64, quiet, gated }, { 38, quiet, gated }, { 45, loud, gated },  { 57, quiet, gated },
    };
    const std::vector<std::uint16_t> expected = {
        word(0, G),      word(0, G | U),  word(12, G | U), word(11, G),
        word(11, G | D), word(7, G | A),  word(7, G | U),  word(19, G | U),
        word(11, G | U), word(4, G),      word(6, G | D),  word(4, G | U),
        word(16, G | U), word(2, G),      word(9, G | A),  word(9, G | U),
    };
    // A 96 kHz file read as 44.1 kHz would come out more than an octave low.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const std::vector<float> x = bar(line, rate);
        Ver303Pattern p = patternOfLength(16);
        detectPattern(x.data(), static_cast<int>(x.size()), rate, p);
        expectSteps(p, expected, rate == 44100.0 ? "44.1 kHz" : (rate == 48000.0 ? "48 kHz" : "96 kHz"));
    }
}

TEST(PatternAnalyzer, InTuneNotesReadAsThemselvesEvenWhenTheyMeasureSlightlyFlat)
{
    // 65.41 Hz is MIDI 36 within 0.01 semitone; a truncating reading gave 35
    // whenever the measured period came out a hair long. Slightly flat and
    // slightly sharp Cs must read as C too.
    const double rate = 44100.0;
    for (double cents : { -30.0, -3.0, 0.0, 3.0, 30.0 })
    {
        const double f = 65.406 * std::pow(2.0, cents / 1200.0);
        std::vector<float> x(88200, 0.0f);
        for (int step = 0; step < 16; ++step)
            for (int k = 0; k < 2756; ++k)
                x[static_cast<std::size_t>(step * 5513 + k)] = static_cast<float>(std::sin(6.283185307179586 * f * k / rate));
        Ver303Pattern p = patternOfLength(16);
        detectPattern(x.data(), 88200, rate, p);
        for (int i = 0; i < 16; ++i)
        {
            const std::uint16_t w = p.steps[i] & ~(StepBits::tie | StepBits::reserved | StepBits::accent);
            EXPECT_EQ(w, word(0, G)) << cents << " cents, step " << i << ": " << std::hex << w;
        }
    }
}

TEST(PatternAnalyzer, HeldNotesSlideAndTheNextStepTakesWhereTheGlideArrives)
{
    const std::vector<Tone> line = {
        { 36, quiet, held },  { 43, quiet, gated },  // glide up: the shortest period
        { 43, quiet, held },  { 36, quiet, gated },  // glide down: the longest period
        { 40, quiet, held },  { 40, quiet, held },   // slide on a repeated note
        { 40, quiet, gated }, { -1, quiet, gated },
        // An accented slide carries its accent through the steps it glides
        // into. These glides are slow enough for the periods to pass the
        // averaging's 10-sample test, which would read them a semitone low.
        { 48, loud, held },   { 50, quiet, held, 0.6 },
        { 52, quiet, held, 0.6 },  { 53, quiet, gated },
        { 36, quiet, gated }, { 38, loud, 0.84 },    // sound into the last quarter, then a rest: no slide
        { -1, quiet, gated }, { 36, quiet, gated },
    };
    const std::vector<std::uint16_t> expected = {
        word(0, G | S),          word(7, G),      word(7, G | S),          word(0, G),
        word(4, G | S),          word(4, G | S),  word(4, G),              restWord,
        word(0, G | U | A | S),  word(2, G | U | A | S), word(4, G | U | A | S), word(5, G | U | A),
        word(0, G),              word(2, G | A),        restWord,                word(0, G),
    };
    const std::vector<float> x = bar(line, 44100.0);
    Ver303Pattern p = patternOfLength(16);
    detectPattern(x.data(), static_cast<int>(x.size()), 44100.0, p);
    expectSteps(p, expected, "slides");
}

TEST(PatternAnalyzer, SegmentsWithoutUsableStepsBecomeRests)
{
    struct Case { const char* what; int samples; bool tone; };
    const Case cases[] = {
        { "silence", 88200, false },
        { "nothing between the markers", 0, true },
        { "fewer samples than steps", 10, true },
        { "1000 samples a step", 16000, true },  // the body window is empty
    };
    for (const Case& c : cases)
    {
        std::vector<float> x(static_cast<std::size_t>(c.samples) + 1, 0.0f);
        if (c.tone)
            for (std::size_t k = 0; k < x.size(); ++k)
                x[k] = static_cast<float>(std::sin(0.01 * static_cast<double>(k)));
        Ver303Pattern p = patternOfLength(16);
        detectPattern(x.data(), c.samples, 44100.0, p);
        expectSteps(p, std::vector<std::uint16_t>(16, restWord), c.what);
        EXPECT_EQ(p.length(), 16);
    }
}

TEST(PatternAnalyzer, MarkersCutTheSegmentOutOfChannelZero)
{
    const double rate = 44100.0;
    const std::vector<Tone> line = {
        { 36, loud, gated },  { 43, quiet, gated }, { 48, quiet, held },  { 41, quiet, gated },
        { -1, quiet, gated }, { 39, quiet, gated }, { 51, quiet, gated }, { 36, quiet, gated },
    };
    const std::vector<float> segment = bar(line, rate);
    Ver303Pattern direct = patternOfLength(8);
    detectPattern(segment.data(), static_cast<int>(segment.size()), rate, direct);

    // The bar between other material, in channel 0 of a stereo file whose
    // channel 1 holds something else entirely.
    const int pre = 22050, post = 22050, frames = pre + static_cast<int>(segment.size()) + post;
    WavePlayer player;
    WaveBuffer& w = player.prepareLoad(2, frames, rate);
    for (int k = 0; k < frames; ++k)
    {
        w.channel(0)[k] = static_cast<float>(0.9 * std::sin(0.05 * k));
        w.channel(1)[k] = static_cast<float>(std::sin(0.2 * k));
    }
    std::memcpy(w.channel(0) + pre, segment.data(), segment.size() * sizeof(float));
    player.handOver();

    const float left = static_cast<float>(pre) / frames, right = static_cast<float>(pre + segment.size()) / frames;
    for (bool swapped : { false, true })
    {
        Ver303Pattern p = patternOfLength(8);
        detectPattern(player.wave(), swapped ? right : left, swapped ? left : right, p);
        for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
            EXPECT_EQ(p.steps[i], direct.steps[i]) << (swapped ? "swapped, " : "") << "step " << i;
    }
    EXPECT_EQ(direct.steps[0] & 0xFF, 0);
    EXPECT_TRUE(direct.has(2, StepBits::slide));
    EXPECT_FALSE(direct.has(4, StepBits::gate));

    // Markers beyond the file are held to it; an empty wave gives rests.
    Ver303Pattern wide = patternOfLength(8), whole = patternOfLength(8);
    detectPattern(player.wave(), -0.5f, 3.0f, wide);
    detectPattern(player.wave(), 0.0f, 1.0f, whole);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(wide.steps[i], whole.steps[i]) << "step " << i;
    EXPECT_NE(std::memcmp(&whole, &direct, sizeof whole), 0) << "the whole file is another bar";
    player.clear();
    Ver303Pattern empty = patternOfLength(8);
    detectPattern(player.wave(), 0.0f, 1.0f, empty);
    expectSteps(empty, std::vector<std::uint16_t>(8, restWord), "empty wave");
}

}
}
