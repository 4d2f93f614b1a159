// A loop of unknown tempo dropped without markers: the tempo, the first
// downbeat and a whole pass of the line come from the recording alone.
#include "sequencer/LoopFinder.h"
#include "tests/engine/AnalyzerMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kov3test {
namespace {

const Line& factoryLine(const char* name)
{
    static const std::vector<Line> lines = factoryLines();
    for (const Line& l : lines)
        if (l.name.compare(0, std::string(name).size(), name) == 0)
            return l;
    ADD_FAILURE() << "no factory line " << name;
    return lines.front();
}

struct LoopCase
{
    const char* line;
    int bars;
    double bpm;
    double startStep;  // where in the line the recording starts
};

TEST(LoopFinder, TempoBarAndLineOfLoopsStartedMidBar)
{
    const double rate = 44100.0;
    const LoopCase cases[] = {
        { "acid-01", 2, 97.0, 5.5 },  { "acid-11", 2, 128.0, 9.25 }, { "acid-18", 2, 174.0, 3.0 },
        { "acid-06", 4, 97.0, 12.5 }, { "acid-02", 4, 128.0, 7.0 },  { "acid-17", 4, 174.0, 14.75 },
        { "acid-07", 8, 97.0, 2.25 }, { "acid-01", 8, 128.0, 10.5 }, { "acid-11", 8, 174.0, 6.0 },
    };
    int found = 0;
    for (const LoopCase& c : cases)
    {
        const Line& line = factoryLine(c.line);
        const int n = line.pattern.playLength();
        const double step = stepSamples(line.pattern, c.bpm, rate);
        // A bar played before the recording starts, so the loop's first
        // notes follow its last.
        const std::vector<float> played = renderOurs(line.pattern, soundOf(line.meta), c.bpm, rate, (c.bars + 2) * n);
        const std::size_t from = static_cast<std::size_t>(std::lround((n + c.startStep) * step));
        const std::size_t to = from + static_cast<std::size_t>(std::lround(c.bars * n * step));
        const std::vector<float> x(played.begin() + static_cast<long>(from), played.begin() + static_cast<long>(to));

        const kov3::LoopReading loop = kov3::findLoop(x.data(), static_cast<int>(x.size()), rate, n);
        char what[96];
        std::snprintf(what, sizeof what, "%s, %d bars at %.0f bpm from step %.2f", c.line, c.bars, c.bpm, c.startStep + 1);
        ASSERT_TRUE(loop.found) << what;
        EXPECT_NEAR(loop.bpm, c.bpm, 0.5) << what;
        EXPECT_EQ(loop.bars, c.bars - 1) << what << ": whole passes";
        EXPECT_GE(loop.bar, 1);
        EXPECT_LE(loop.bar, loop.bars);
        char said[64];
        std::snprintf(said, sizeof said, "%.1f bpm, bar %d of %d", loop.bpm, loop.bar, loop.bars);
        EXPECT_EQ(loop.describe(), said);

        // The downbeats of the recording lie where the line's step 1 plays.
        const double firstDownbeat = (n - c.startStep) * step;
        const double offBar = std::remainder(loop.lineStart - firstDownbeat, n * step);
        // Whatever step it took for the one, the pass starts on a step.
        EXPECT_LT(std::fabs(std::remainder(offBar, step)), 0.1 * step) << what;
        const bool onTheOne = std::fabs(offBar) < 0.25 * step;
        found += onTheOne;
        const int a = static_cast<int>(std::lround(loop.lineStart));
        const int b = std::min(static_cast<int>(x.size()), static_cast<int>(std::lround(loop.lineStart + loop.lineSamples)));
        const Score s = transcribe(std::vector<float>(x.begin() + a, x.begin() + b), rate, line.pattern);
        std::printf("%-44s %6.2f bpm  %-22s %s  pitch+gate %2d/%d  accents %d/%d false %d\n", what, loop.bpm,
                    loop.describe().c_str(), onTheOne ? "on the one      " : "a rotated line  ", s.pitchAndGate, s.steps,
                    s.accentsFound, s.accents, s.falseAccents);
        if (onTheOne)
            EXPECT_GE(s.pitchAndGate, 15) << what << "; step  played (note A S)  read\n" << s.table;
    }
    // A bar of bass alone does not always say where its one is: acid-01's
    // halves open alike, acid-11 puts its accents off the beat and acid-18
    // strikes its key note everywhere. A wrong one reads the line rotated.
    EXPECT_GE(found, 5) << "passes started on the one";
}

TEST(LoopFinder, TripletAndLongLinesCountTheirOwnSteps)
{
    const double rate = 48000.0;
    // Twelve triplet steps to the bar (the first twelve of a triplet line),
    // and a line of 32 steps spanning two bars.
    Line triplet = factoryLine("acid-04");
    triplet.pattern.setLength(12);
    ASSERT_TRUE(triplet.pattern.triplet());
    struct Case { const Line* line; double bpm; int passes; };
    for (const Case& c : { Case { &triplet, 110.0, 4 }, Case { &factoryLine("acid-14"), 126.0, 3 } })
    {
        const int n = c.line->pattern.playLength();
        const double step = stepSamples(c.line->pattern, c.bpm, rate);
        const std::vector<float> played = renderOurs(c.line->pattern, soundOf(c.line->meta), c.bpm, rate, (c.passes + 1) * n);
        const std::size_t from = static_cast<std::size_t>(std::lround((n + 2) * step));
        const std::vector<float> x(played.begin() + static_cast<long>(from), played.end());
        const kov3::LoopReading loop = kov3::findLoop(x.data(), static_cast<int>(x.size()), rate, n);
        ASSERT_TRUE(loop.found) << c.line->name;
        EXPECT_NEAR(loop.bpm, c.bpm, 0.5) << c.line->name;
        EXPECT_NEAR(loop.lineSamples, n * step, step * 0.05) << c.line->name;
        EXPECT_EQ(loop.bars, c.passes - 1) << c.line->name;
    }
}

TEST(LoopFinder, NoGridNoLoop)
{
    const double rate = 44100.0;
    std::vector<float> silence(static_cast<std::size_t>(rate * 4), 0.0f);
    EXPECT_FALSE(kov3::findLoop(silence.data(), static_cast<int>(silence.size()), rate, 16).found);
    EXPECT_FALSE(kov3::findLoop(nullptr, 0, rate, 16).found);
    // One steady drone: no attacks to count.
    std::vector<float> drone(silence.size());
    for (std::size_t k = 0; k < drone.size(); ++k)
        drone[k] = static_cast<float>(std::sin(0.01 * static_cast<double>(k)));
    EXPECT_FALSE(kov3::findLoop(drone.data(), static_cast<int>(drone.size()), rate, 16).found);
    // Shorter than a pass of the line at any tempo it could have.
    const Line& line = factoryLine("acid-01");
    const std::vector<float> played = renderOurs(line.pattern, soundOf(line.meta), 128.0, rate, 10);
    EXPECT_FALSE(kov3::findLoop(played.data(), static_cast<int>(played.size()), rate, 16).found);
}

}
}
