/*
 * Tests for Ver303Pattern::AdvancedRandom, which fills a pattern's steps from AdvancedRandom_s
 * settings using draws from a RandomGenerator. settings() supplies a baseline that each test
 * alters. generate() seeds a fresh generator from s.seed and randomizes a copy of a start pattern.
 * The tests cover the generator's step, same-seed determinism, how densities turn into exact step
 * counts, the fixed-scale walk, octave ranges, the apply switch and clamping of out-of-range
 * lengths and densities.
 */
#include "sequencer/Pattern.h"
#include "sequencer/Randomizer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kov3 {
namespace {

// Baseline is 16 steps with no octave ranges, full note and gate density, no slides or accents,
// degrees 0, 3 and 7 enabled, root 2 and seed 4711.
AdvancedRandom_s settings()
{
    AdvancedRandom_s s;
    s.apply = 1;
    s.patLength = 16;
    s.upperRange = s.lowerRange = s.upperRange2 = s.lowerRange2 = 0;
    s.noteDensity = 100;
    s.gateDensity = 100;
    s.slideDensity = 0;
    s.accentDensity = 0;
    for (auto& v : s.scale)
        v = 0;
    s.scale[0] = s.scale[3] = s.scale[7] = 1;
    s.fixedScale = 0;
    s.root = 2;
    s.seed = 4711;
    return s;
}

// The pattern is taken by value, so the caller's start pattern stays intact. A fresh generator per
// call means equal settings always give equal draws.
Ver303Pattern generate(const AdvancedRandom_s& s, Ver303Pattern p = Ver303Pattern())
{
    RandomGenerator g;
    g.setSeed(static_cast<std::uint32_t>(s.seed));
    p.AdvancedRandom(s, g);
    return p;
}

// Counts only the first length() steps, so steps past the pattern length never add to the count.
int countFlag(const Ver303Pattern& p, std::uint16_t bit)
{
    int n = 0;
    for (int i = 0; i < p.length(); ++i)
        n += p.has(i, bit) ? 1 : 0;
    return n;
}

TEST(RandomGenerator, AdvancesByTheLinearCongruentialStep)
{
    RandomGenerator g;
    g.setSeed(1);
    // The step is state * 196314165 + 907633515 modulo 2^32. For seed 1 that gives 1103947680.
    EXPECT_EQ(g.next(), 1u * 196314165u + 907633515u);
    g.setSeed(0xFFFFFFFFu);
    // The product is taken in 64 bits and cut to 32, checking that the multiply wraps instead of
    // saturating.
    EXPECT_EQ(g.next(), static_cast<std::uint32_t>(0xFFFFFFFFull * 196314165ull + 907633515ull));
    g.setSeed(7);
    const std::uint32_t expected = (7u * 196314165u + 907633515u) % 12u;
    // draw(n) is expected to be the next state modulo n.
    EXPECT_EQ(g.draw(12), expected);
}

TEST(AdvancedRandom, SameSeedSamePattern)
{
    AdvancedRandom_s s = settings();
    s.upperRange = s.lowerRange = 1;
    s.noteDensity = 60;
    s.gateDensity = 70;
    s.slideDensity = 30;
    s.accentDensity = 40;
    const Ver303Pattern a = generate(s);
    const Ver303Pattern b = generate(s);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    s.seed += 1;
    const Ver303Pattern c = generate(s);
    // Changing only the seed must change at least one byte.
    EXPECT_NE(std::memcmp(&a, &c, sizeof(a)), 0);
}

TEST(AdvancedRandom, DensityBelowOneStepGivesNoScaleNotes)
{
    AdvancedRandom_s s = settings();
    s.noteDensity = 6;  // 16 x 6 = 96 < 100
    const Ver303Pattern p = generate(s);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.pitch(i), 2) << i;

    s.noteDensity = 7;  // 112: exactly one step moves off the root
    const Ver303Pattern q = generate(s);
    int offRoot = 0;
    for (int i = 0; i < 16; ++i)
        offRoot += q.pitch(i) != 2 ? 1 : 0;
    // The test allows zero because the one chosen step may draw degree 0, which is enabled and
    // leaves the pitch on the root.
    EXPECT_LE(offRoot, 1);
}

TEST(AdvancedRandom, DensitiesSetExactCounts)
{
    struct Case { int gate, slide, accent; };
    const Case cases[] = { { 50, 25, 0 }, { 100, 6, 13 }, { 0, 100, 50 } };
    for (const Case& c : cases)
    {
        AdvancedRandom_s s = settings();
        s.gateDensity = c.gate;
        s.slideDensity = c.slide;
        s.accentDensity = c.accent;
        Ver303Pattern start;
        // Every flag is set on all 64 steps, so the counts show the randomizer clearing flags it
        // did not pick. Ties and step 16, past the length, must survive.
        for (int i = 0; i < 64; ++i)
            start.steps[i] = StepBits::gate | StepBits::slide | StepBits::accent | StepBits::tie;
        const Ver303Pattern p = generate(s, start);
        EXPECT_EQ(countFlag(p, StepBits::gate), 16 * c.gate / 100) << c.gate;
        // Worked case: slide 6 gives 96, so 0 slides; accent 13 gives 208 / 100, so 2 accents.
        EXPECT_EQ(countFlag(p, StepBits::slide), 16 * c.slide >= 100 ? 16 * c.slide / 100 : 0);
        EXPECT_EQ(countFlag(p, StepBits::accent), 16 * c.accent >= 100 ? 16 * c.accent / 100 : 0);
        EXPECT_EQ(countFlag(p, StepBits::tie), 16) << "ties are not the randomizer's";
        EXPECT_EQ(p.steps[16], start.steps[16]);
    }
}

TEST(AdvancedRandom, FixedScaleClimbsThroughTheEnabledNotes)
{
    AdvancedRandom_s s = settings();
    s.fixedScale = 1;
    s.root = 0;
    s.patLength = 8;
    for (auto& v : s.scale)
        v = 0;
    s.scale[0] = s.scale[4] = s.scale[7] = 1;
    const Ver303Pattern p = generate(s);
    // With fixedScale, steps walk the enabled degrees in order and wrap around: 0, 4, 7, 0, 4, 7
    // and so on.
    const int want[8] = { 0, 4, 7, 0, 4, 7, 0, 4 };
    EXPECT_EQ(p.length(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.pitch(i), want[i]) << i;

    for (auto& v : s.scale)
        v = 0;
    const Ver303Pattern q = generate(s);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q.pitch(i), 0) << "no enabled note, no offset";
}

TEST(AdvancedRandom, OctavesOnlyWhereTheRangesAllow)
{
    AdvancedRandom_s s = settings();
    s.noteDensity = 0;
    s.root = 5;
    s.patLength = 64;
    Ver303Pattern start;
    for (int i = 0; i < 64; ++i)
        start.steps[i] = StepBits::up | StepBits::down | StepBits::gate;
    const Ver303Pattern none = generate(s, start);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(none.pitch(i), 5);
        EXPECT_EQ(none.steps[i] & (StepBits::up | StepBits::down), 0);
    }

    // With every range at 1, the 64 steps must land on octaves −2 to +2 around root 5, and each of
    // the five must occur.
    s.upperRange = s.upperRange2 = s.lowerRange = s.lowerRange2 = 1;
    const Ver303Pattern all = generate(s, start);
    bool seen[5] = {};
    for (int i = 0; i < 64; ++i)
    {
        // ASSERT rather than EXPECT, so a non-octave offset stops the test before seen[] is
        // indexed with a bad octave.
        ASSERT_EQ((all.pitch(i) - 5) % 12, 0) << i;
        const int octave = (all.pitch(i) - 5) / 12;
        ASSERT_GE(octave, -2);
        ASSERT_LE(octave, 2);
        seen[octave + 2] = true;
    }
    for (bool b : seen)
        EXPECT_TRUE(b);
}

TEST(AdvancedRandom, ApplyOffLeavesThePatternAlone)
{
    AdvancedRandom_s s = settings();
    s.apply = 0;
    Ver303Pattern start;
    start.steps[3] = 0x1234;
    RandomGenerator g;
    g.setSeed(99);
    Ver303Pattern p = start;
    p.AdvancedRandom(s, g);
    EXPECT_EQ(std::memcmp(&p, &start, sizeof(p)), 0);
    // The untouched state proves no draw was taken when apply is 0.
    EXPECT_EQ(g.state, 99u);
}

TEST(AdvancedRandom, OutOfRangeSettingsStayInsideThePattern)
{
    struct Case { int length; int density; int expectLength; };
    // Lengths are expected to clamp to 1..64 (0 and −5 become 1, 200 becomes 64). Densities of
    // −300 or 1000 must still stay inside that length.
    const Case cases[] = { { 0, 100, 1 }, { -5, -300, 1 }, { 200, 100, 64 }, { 16, 1000, 16 }, { 64, 100, 64 } };
    for (const Case& c : cases)
    {
        AdvancedRandom_s s = settings();
        s.patLength = c.length;
        s.noteDensity = s.gateDensity = s.slideDensity = s.accentDensity = c.density;
        Ver303Pattern start;
        for (int i = 0; i < 64; ++i)
            start.steps[i] = 0x2000;
        const Ver303Pattern p = generate(s, start);
        EXPECT_EQ(p.length(), c.expectLength) << c.length;
        for (int i = c.expectLength; i < 64; ++i)
            EXPECT_EQ(p.steps[i], 0x2000) << "length " << c.length << " step " << i;
    }
}

}
}
