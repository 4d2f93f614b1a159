// The demo lines played by our own voice and read back by the analyzer: one
// pass of each pattern rendered by the sequencer with a plain sound, cut into
// the pattern's steps and transcribed. Pitches, gates and accents (as the
// sequencer plays them) must come back; the slide readings are printed for
// the record, since the analyzer infers them from sustain, which the sound
// shapes as much as the pattern does.
#include "engine/Synth303.h"
#include "tests/engine/AnalyzerMaterial.h"
#include "files/PatternFile.h"
#include "processor/ParameterTable.h"
#include "sequencer/PatternAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kov3 {
namespace {

std::string demoPattern(int line)
{
    const std::string here = __FILE__;
    char name[32];
    std::snprintf(name, sizeof name, "acid-%02d.pat", line);
    return here.substr(0, here.rfind("/tests/engine/")) + "/data/patterns/" + name;
}

struct Sound
{
    const char* name;
    float cutoff, resonance, envMod, decay, accent, waveform;
    float sharpSemitones;  // tuning knob offset from centre
};

// Plain sounds: moderate cutoff and resonance, in tune, saw or square.
constexpr Sound plainSaw { "plain saw", 0.5f, 0.2f, 0.25f, 0.5f, 0.5f, 0.0f, 0.0f };
constexpr Sound plainSquare { "plain square", 0.5f, 0.2f, 0.25f, 0.5f, 0.5f, 1.0f, 0.0f };

// One pass of `pattern` from its first step, as the sequencer plays it in a
// loop. The second pass is read, as a bar cut from a playing loop would be:
// its first note follows the line's last, not a voice at rest.
std::vector<float> renderPass(const Ver303Pattern& pattern, double bpm, double rate, const Sound& sound)
{
    kov3test::Sound played;
    played.tuning = parameterTable[kTuning].defaultValue + sound.sharpSemitones / 24.0f;  // the knob spans two octaves
    played.cutoff = sound.cutoff;
    played.resonance = sound.resonance;
    played.envMod = sound.envMod;
    played.decay = sound.decay;
    played.accent = sound.accent;
    played.waveform = sound.waveform;
    const int steps = pattern.playLength();
    const auto twoPasses = kov3test::renderOurs(pattern, played, bpm, rate, 2 * steps);
    const auto pass = static_cast<long>(std::lround(steps * kov3test::stepSamples(pattern, bpm, rate)));
    return std::vector<float>(twoPasses.begin() + pass, twoPasses.end());
}

struct Score
{
    int pitchAndGate = 0, accent = 0, slide = 0;
    std::string steps;  // one row per step: expected against detected
};

std::string describe(std::uint16_t w)
{
    if (!(w & StepBits::gate))
        return "rest      ";
    char text[32];
    std::snprintf(text, sizeof text, "%3d %c%c    ", Ver303Pattern::midiNote(w), (w & StepBits::accent) ? 'A' : '-',
                  (w & StepBits::slide) ? 'S' : '-');
    return text;
}

Score compare(const Ver303Pattern& stored, const Ver303Pattern& got)
{
    // The accents as played: an accented slide carries its accent through
    // the notes it glides into.
    Ver303Pattern want = stored;
    for (int s = 0; s < want.playLength(); ++s)
        if (stored.has(s, StepBits::slide) && stored.has(s, StepBits::accent))
            for (int j = s + 1; j < want.playLength() && want.has(j, StepBits::gate); ++j)
            {
                want.setFlag(j, StepBits::accent, true);
                if (!want.has(j, StepBits::slide))
                    break;
            }
    Score score;
    for (int i = 0; i < want.playLength(); ++i)
    {
        const std::uint16_t w = want.steps[i], g = got.steps[i];
        const bool wantGate = (w & StepBits::gate) != 0, gotGate = (g & StepBits::gate) != 0;
        const bool pitchOk = wantGate == gotGate && (!wantGate || Ver303Pattern::midiNote(w) == Ver303Pattern::midiNote(g));
        const auto bit = [](std::uint16_t x, std::uint16_t b) { return (x & StepBits::gate) && (x & b); };
        score.pitchAndGate += pitchOk;
        score.accent += bit(w, StepBits::accent) == bit(g, StepBits::accent);
        score.slide += bit(w, StepBits::slide) == bit(g, StepBits::slide);
        score.steps += "  step " + std::to_string(i + 1) + (i < 9 ? " " : "") + "  " + describe(w) + describe(g)
                       + (pitchOk ? "" : " <- pitch/gate") + "\n";
    }
    return score;
}

struct Reading
{
    int line;
    double bpm;
    Score score;
    bool gatesRight;
};

std::vector<Reading> readDemoLines(const Sound& sound)
{
    const double rate = 44100.0;
    std::vector<Reading> readings;
    std::printf("sound \"%s\", the default engine, %.0f Hz: steps right of 16\n", sound.name, rate);
    std::printf("  line         bpm  pitch+gate  accent  slide\n");
    for (int line = 1; line <= 5; ++line)
    {
        const std::string path = demoPattern(line);
        Ver303Pattern want;
        Ver303PatternMetaData meta;
        EXPECT_TRUE(loadPatternFile(want, path.c_str(), meta)) << path;
        EXPECT_EQ(want.playLength(), 16) << path;
        for (double bpm : { 120.0, 130.0 })
        {
            const std::vector<float> bar = renderPass(want, bpm, rate, sound);
            Ver303Pattern got;
            got.setLength(16);
            detectPattern(bar.data(), static_cast<int>(bar.size()), rate, got);
            Reading r { line, bpm, compare(want, got), true };
            for (int i = 0; i < 16; ++i)
                r.gatesRight = r.gatesRight && want.has(i, StepBits::gate) == got.has(i, StepBits::gate);
            std::printf("  acid-%02d.pat  %3.0f  %10d  %6d  %5d\n", line, bpm, r.score.pitchAndGate, r.score.accent,
                        r.score.slide);
            ::testing::Test::RecordProperty(std::string(sound.name) + " acid-0" + std::to_string(line) + " "
                               + std::to_string(static_cast<int>(bpm)),
                           std::to_string(r.score.pitchAndGate) + " " + std::to_string(r.score.accent) + " "
                               + std::to_string(r.score.slide));
            readings.push_back(r);
        }
    }
    return readings;
}

const char* const stepLegend = "; step  want (note A S)  got\n";

TEST(AnalyzerRoundTrip, EveryGateOfTheDemoLinesComesBackWhateverTheSound)
{
    for (const Sound* sound : { &plainSaw, &plainSquare })
        for (const Reading& r : readDemoLines(*sound))
            EXPECT_TRUE(r.gatesRight) << sound->name << ": acid-0" << r.line << " at " << r.bpm << " bpm" << stepLegend
                                      << r.score.steps;
}

// acid-05 is the one shuffled line: its delayed low E at step 12 sounds for
// about one cycle before its gate closes, and two glides (steps 5 and 16)
// are still moving when the delayed step ends, so those steps have no pitch
// a listener could name either.
int pitchFloor(int line) { return line == 5 ? 12 : 15; }

// The plain square's accents on its lowest notes (the Cs of acid-01, the
// low E of acid-05) lift its level by less than 4 dB, no more than some
// plain notes differ by, and one of them is missed.
int accentFloor(const Sound& sound, int line) { return &sound == &plainSquare && (line == 1 || line == 5) ? 14 : 15; }

TEST(AnalyzerRoundTrip, DemoLinesWithOrdinarySoundsComeBackOnNearlyEveryStep)
{
    for (const Sound* sound : { &plainSaw, &plainSquare })
        for (const Reading& r : readDemoLines(*sound))
        {
            EXPECT_GE(r.score.pitchAndGate, pitchFloor(r.line)) << sound->name << ": acid-0" << r.line << " at " << r.bpm
                                                                << " bpm" << stepLegend << r.score.steps;
            EXPECT_GE(r.score.accent, accentFloor(*sound, r.line)) << sound->name << ": acid-0" << r.line << " at " << r.bpm << " bpm"
                                          << stepLegend << r.score.steps;
        }
}

// A line played by a voice of another make: a naive saw through a plain
// four-pole low-pass with its own envelope, accent and glide laws, none of
// them ours. The analyzer must not depend on our voice's details.
std::vector<float> renderOtherVoice(const Ver303Pattern& p, double bpm, double rate)
{
    const double step = rate / (bpm / 60.0 * 4.0);
    const int n = p.playLength();
    std::vector<float> out(static_cast<std::size_t>(std::ceil(n * step)), 0.0f);
    double phase = 0.0, freq = 0.0, env = 0.0, amp = 0.0, y[4] = { 0, 0, 0, 0 };
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        const int i = std::min(n - 1, static_cast<int>(k / step));
        const double into = k - i * step;
        const std::uint16_t w = p.steps[i];
        const bool gated = (w & StepBits::gate) != 0;
        const bool slidInto = i > 0 && p.has(i - 1, StepBits::gate) && p.has(i - 1, StepBits::slide);
        const bool held = gated && (into < step * 0.5 || (w & StepBits::slide));
        const double target = 440.0 * std::pow(2.0, (Ver303Pattern::midiNote(w) - 69) / 12.0);
        if (gated && into < 1.0 && !slidInto)
        {
            freq = target;
            env = 1.0;
        }
        if (gated)
            freq += (target - freq) * (slidInto ? 0.0012 : 1.0);
        const double accent = (w & StepBits::accent) ? 1.8 : 1.0;
        amp += ((held ? accent : 0.0) - amp) * 0.004;
        env *= 0.99985;
        phase += freq / rate;
        phase -= std::floor(phase);
        const double cutoff = std::min(0.45, (300.0 + 2500.0 * env * accent) / rate * 6.28);
        double v = 2.0 * phase - 1.0 - 0.6 * y[3];
        for (double& stage : y)
            v = stage += (v - stage) * cutoff;
        out[k] = static_cast<float>(y[3] * amp * 0.3);
    }
    return out;
}

TEST(AnalyzerRoundTrip, ALineFromAnotherVoiceComesBack)
{
    for (int line = 1; line <= 4; ++line)
    {
        Ver303Pattern want;
        Ver303PatternMetaData meta;
        ASSERT_TRUE(loadPatternFile(want, demoPattern(line).c_str(), meta));
        for (double bpm : { 120.0, 130.0 })
        {
            const std::vector<float> bar = renderOtherVoice(want, bpm, 48000.0);
            Ver303Pattern got;
            got.setLength(16);
            detectPattern(bar.data(), static_cast<int>(bar.size()), 48000.0, got);
            const Score score = compare(want, got);
            EXPECT_GE(score.pitchAndGate, 15) << "acid-0" << line << " at " << bpm << stepLegend << score.steps;
            EXPECT_GE(score.accent, 15) << "acid-0" << line << " at " << bpm << stepLegend << score.steps;
        }
    }
}
}
}
