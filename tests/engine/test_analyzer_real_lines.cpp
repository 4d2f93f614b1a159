// The analyzer on the recordings users bring: the factory lines with their
// own (resonant, bright) sounds, the same recordings driven, clipped, in a
// room, with hiss and at any level, and lines played by a voice of another
// make. Each table is printed, so a failure shows every step.
#include "sequencer/LoopFinder.h"
#include "tests/engine/AnalyzerMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kov3test {
namespace {

const char* const legend = "; step  played (note A S)  read\n";

void print(const char* what, const Score& s)
{
    std::printf("%-34s pitch+gate %4d/%-4d (%5.1f %%)  accents %3d/%-3d false %2d  slides %3d/%-3d false %2d\n", what,
                s.pitchAndGate, s.steps, 100.0 * s.pitchAndGate / std::max(1, s.steps), s.accentsFound, s.accents,
                s.falseAccents, s.slidesFound, s.slides, s.falseSlides);
}

TEST(AnalyzerRealLines, FactoryLinesWithTheirOwnSounds)
{
    const double rate = 44100.0;
    Score all;
    const std::vector<Line> lines = factoryLines();
    ASSERT_EQ(lines.size(), 19u);
    for (const Line& line : lines)
        for (double bpm : { 120.0, 130.0 })
        {
            const int n = line.pattern.playLength();
            const std::vector<float> both = renderOurs(line.pattern, soundOf(line.meta), bpm, rate, 2 * n);
            const std::size_t half = static_cast<std::size_t>(std::lround(n * stepSamples(line.pattern, bpm, rate)));
            const std::vector<float> x(both.begin() + static_cast<long>(half), both.end());
            const Score s = transcribe(x, rate, line.pattern);
            all = all + s;
            char what[80];
            std::snprintf(what, sizeof what, "%s %.0f", line.name.c_str(), bpm);
            print(what, s);
            if (s.pitchAndGate < s.steps - 1 || s.accentsFound < s.accents || s.falseAccents > 0 || std::getenv("KOV3_ANALYZER_TRACE"))
                std::printf("%s%s", legend, s.table.c_str());
        }
    print("all factory renders", all);
    EXPECT_GE(all.pitchAndGate, 0.95 * all.steps);
    // Accents on notes slid into, and those a slide carries on, change this
    // voice's level little or not at all; some stay unheard (89 % found).
    EXPECT_GE(all.accentsFound, 0.89 * all.accents);
    EXPECT_LE(all.falseAccents * 16, all.steps);
}

// Lines written for this test: slides up and down, ties (a slide onto the
// same note), accents alone and in slide chains, octave jumps, rests, low E
// pedals and high answers.
const char* const otherLines[] = {
    "C2A C2 C3S D#2 . G2A F2S D#2 C2 C3 A#1S C2 . G2AS F2A C3",
    "E1A E1 E2 E1 . E1A G1S A1 E1 E1 D2A E1 . B1S C2 E1",
    "A1 A2AS G2 . A1 C2S D2S E2A . A1 A1 G2 A1A . C2S C2",
    "F1AS F1S F1 G#1 . F1A C2 D#2S F2 . F1 F1A G#1 . C2S A#1",
    "D2A . D3 D2 C2S D2 . F2A D2 . D3AS C3S A#2 G2 . D2",
    "G1 G1S G1S G1 . G2A G1 F2 G1 . G1A D2S F2 G1 A#1 G1",
    "C2 D#2 G2 C3A . C2 D#2S F2 G2 . A#2A G2 D#2S C2 . C2A C2",
    "B1A . B1 D2S F#2 . B1 B1A A2 . B1S C#2 D2A . B1 F#1",
    "E2AS D2S C2S B1 . E1A E1 E2 . E1 G1AS A1 . E1 E2A E1",
    "A#1 A#1A . A#2 A#1 G#1S A#1 . C2A . A#1 F2S D#2 C#2 A#1A .",
};

struct Voicing
{
    const char* name;
    OtherVoice voice;
};
const Voicing voicings[] = {
    { "saw, 4 poles", { 0.0f, 4 } },
    { "square, 3 poles", { 1.0f, 3 } },
    { "blend, 4 poles", { 0.5f, 4 } },
};

TEST(AnalyzerRealLines, LinesOfAnotherVoice)
{
    const double rate = 48000.0;
    Score all;
    for (const Voicing& v : voicings)
    {
        Score voice;
        int weakLines = 0;
        for (const char* text : otherLines)
            for (double bpm : { 118.0, 136.0 })
            {
                const Ver303Pattern line = lineOf(text);
                const int n = line.playLength();
                // The second pass, so the first step follows the line's last.
                const std::vector<float> both = renderOther(line, v.voice, bpm, rate, 2 * n);
                const std::size_t half = static_cast<std::size_t>(std::lround(n * stepSamples(line, bpm, rate)));
                const std::vector<float> x(both.begin() + static_cast<long>(half), both.end());
                const Score s = transcribe(x, rate, line);
                voice = voice + s;
                if (s.pitchAndGate < 15)
                {
                    ++weakLines;
                    std::printf("%s, %.0f bpm: \"%s\"\n%s%s", v.name, bpm, text, legend, s.table.c_str());
                }
                EXPECT_GE(s.pitchAndGate, 14) << v.name << " at " << bpm << " bpm: " << text;
                EXPECT_LE(s.falseAccents, 1) << v.name << " at " << bpm << " bpm: " << text << legend << s.table;
            }
        print(v.name, voice);
        all = all + voice;
    }
    print("all lines of the other voice", all);
    EXPECT_GE(all.pitchAndGate * 16, all.steps * 15);
    EXPECT_GE(all.accentsFound, 0.9 * all.accents);
    EXPECT_LE(all.falseSlides * 16, all.steps);
}

// The factory renders as they leave a studio. A treatment may cost a line
// a step of pitch and gate against its clean reading (two at most on any
// one line); accents must survive whatever keeps the notes' levels apart.
// Drive and clipping squash those levels, and what they leave of the
// accents is printed for the record.
TEST(AnalyzerRealLines, FactoryLinesDrivenClippedInARoomWithHissAtAnyLevel)
{
    const double rate = 44100.0;
    const Treatment treatments[] = { Treatment::drive, Treatment::clipped, Treatment::room, Treatment::hiss,
                                     Treatment::quiet, Treatment::loud };
    Score byTreatment[7];
    int lines = 0;
    for (const Line& line : factoryLines())
    {
        ++lines;
        const int n = line.pattern.playLength();
        const std::vector<float> both = renderOurs(line.pattern, soundOf(line.meta), 120.0, rate, 2 * n);
        const std::size_t half = static_cast<std::size_t>(std::lround(n * stepSamples(line.pattern, 120.0, rate)));
        const std::vector<float> bar(both.begin() + static_cast<long>(half), both.end());
        const Score clean = transcribe(treated(bar, Treatment::clean, rate), rate, line.pattern);
        byTreatment[0] = byTreatment[0] + clean;
        for (Treatment t : treatments)
        {
            const Score s = transcribe(treated(bar, t, rate), rate, line.pattern);
            byTreatment[static_cast<int>(t)] = byTreatment[static_cast<int>(t)] + s;
            EXPECT_GE(s.pitchAndGate, clean.pitchAndGate - 2) << line.name << ", " << nameOf(t) << legend << s.table;
        }
    }
    const Score& clean = byTreatment[0];
    for (int t = 0; t < 7; ++t)
    {
        const Treatment treatment = static_cast<Treatment>(t);
        const Score& s = byTreatment[t];
        print((std::string("factory at 120 bpm, ") + nameOf(treatment)).c_str(), s);
        EXPECT_GE(s.pitchAndGate, clean.pitchAndGate - lines) << nameOf(treatment);
        if (treatment != Treatment::drive && treatment != Treatment::clipped)
        {
            EXPECT_GE(s.accentsFound, clean.accentsFound - lines / 2) << nameOf(treatment);
            EXPECT_LE(s.falseAccents * 16, s.steps) << nameOf(treatment);
        }
    }
}

// A recording at any common rate reads as one at 44.1 kHz does, give or
// take a step of a line (every other factory line, to keep the run short).
TEST(AnalyzerRealLines, FactoryLinesAtTheRatesRecordingsCome)
{
    const std::vector<Line> lines = factoryLines();
    Score byRate[3];
    const double rates[3] = { 44100.0, 22050.0, 96000.0 };
    for (std::size_t l = 0; l < lines.size(); l += 2)
    {
        const Line& line = lines[l];
        const int n = line.pattern.playLength();
        int clean = 0;
        for (int r = 0; r < 3; ++r)
        {
            const std::vector<float> both = renderOurs(line.pattern, soundOf(line.meta), 126.0, rates[r], 2 * n);
            const std::size_t half = static_cast<std::size_t>(std::lround(n * stepSamples(line.pattern, 126.0, rates[r])));
            const Score s = transcribe(std::vector<float>(both.begin() + static_cast<long>(half), both.end()), rates[r], line.pattern);
            byRate[r] = byRate[r] + s;
            if (r == 0)
                clean = s.pitchAndGate;
            else
                EXPECT_GE(s.pitchAndGate, clean - 1) << line.name << " at " << rates[r] << " Hz" << legend << s.table;
        }
    }
    for (int r = 0; r < 3; ++r)
        print((std::string("every other factory line, ") + std::to_string(static_cast<int>(rates[r])) + " Hz").c_str(), byRate[r]);
}

// A damaged recording: samples that are no number, infinite ones and a
// wild spike. The analyzer and the loop finder read the rest of it.
TEST(AnalyzerRealLines, DamagedSamplesAreSilenceNotNoise)
{
    const double rate = 44100.0;
    const Line line = factoryLines().front();
    const int n = line.pattern.playLength();
    const std::vector<float> both = renderOurs(line.pattern, soundOf(line.meta), 128.0, rate, 4 * n);
    const std::size_t pass = static_cast<std::size_t>(std::lround(n * stepSamples(line.pattern, 128.0, rate)));
    const std::vector<float> clean(both.begin() + static_cast<long>(pass), both.begin() + static_cast<long>(2 * pass));
    std::vector<float> damaged = clean;
    for (std::size_t k = 100; k < damaged.size(); k += 9973)
        damaged[k] = std::nanf("");
    damaged[5000] = std::numeric_limits<float>::infinity();
    damaged[7000] = -std::numeric_limits<float>::infinity();
    damaged[9000] = 3.0e38f;
    const Score before = transcribe(clean, rate, line.pattern), after = transcribe(damaged, rate, line.pattern);
    EXPECT_GE(after.pitchAndGate, before.pitchAndGate - 1) << legend << after.table;

    std::vector<float> loop(both.begin() + static_cast<long>(pass / 3), both.end());
    for (std::size_t k = 50; k < loop.size(); k += 7919)
        loop[k] = std::nanf("");
    const kov3::LoopReading found = kov3::findLoop(loop.data(), static_cast<int>(loop.size()), rate, n);
    ASSERT_TRUE(found.found);
    EXPECT_NEAR(found.bpm, 128.0, 0.5);
    std::vector<float> noNumbers(loop.size(), std::nanf(""));
    EXPECT_FALSE(kov3::findLoop(noNumbers.data(), static_cast<int>(noNumbers.size()), rate, n).found);
    Ver303Pattern p;
    p.setLength(16);
    kov3::detectPattern(noNumbers.data(), static_cast<int>(noNumbers.size()), rate, p);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(p.has(i, StepBits::gate)) << "step " << i + 1;
}

}
}
