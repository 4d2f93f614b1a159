/*
 * Checks the shipped wavetable sets and the rules for reading a wavetable set. A parameterised
 * suite creates each named set in SetUp and releases it in TearDown. It then compares cycle
 * counts, lengths laid end to end in data, the period-to-cycle map and the sample values against
 * fixed figures. A hand-built two-cycle set exercises read and cycleFor on interpolation, wrapping
 * and stray periods and phases. The last tests tie a 441 Hz pitch to measured cycles and check
 * reference counting.
 */
#include "engine/Oscillator.h"
#include "engine/Wavetable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace kov3;

namespace {

// Expected figures for one named set; cycleZeroFrom is the first map entry that selects cycle 0,
// and the fields marked -1 are skipped.
struct SetForm
{
    const char* name;
    int cycles;
    int referenced;   // -1: not fixed
    int firstLength;
    int lastLength;
    int totalSamples;
    int cycleZeroFrom;
    int cycleAt100;   // -1: not fixed
};

const SetForm kForms[] = {
    { "wtsaw", 181, 102, 2432, 48, 33640, 2220, 40 },
    { "wtsquare", 164, -1, 1320, 173, 42817, 1209, -1 },
    { "wtxsaw", 194, 120, 2522, 53, 50739, 2312, -1 },
    { "wtxsqu", 193, 118, 2519, 52, 48456, 2310, 53 },
};

class WavetableForm : public ::testing::TestWithParam<SetForm>
{
protected:
    void SetUp() override
    {
        set = createWavetableSet(GetParam().name);
        // A fatal failure here skips the test body, and TearDown then releases a null set, which
        // ReferenceCounting shows is accepted.
        ASSERT_NE(set, nullptr) << GetParam().name;
    }
    void TearDown() override { releaseWavetableSet(set); }
    WavetableSet* set = nullptr;
};

TEST_P(WavetableForm, CyclesLengthsAndOffsets)
{
    const SetForm& f = GetParam();
    EXPECT_EQ(set->mapSize, 22050);
    EXPECT_EQ(set->refCount, 1);
    ASSERT_EQ(set->numCycles, f.cycles);
    EXPECT_EQ(set->lengths[0], f.firstLength);
    EXPECT_EQ(set->lengths[f.cycles - 1], f.lastLength);
    EXPECT_EQ(set->offsets[0], 0);
    long total = 0;
    for (int t = 0; t < f.cycles; ++t)
    {
        if (t > 0)
        {
            // Each cycle starts where the previous one ends (wtsaw's cycle 1 starts at 2432), and
            // lengths never grow with the index.
            EXPECT_EQ(set->offsets[t], set->offsets[t - 1] + set->lengths[t - 1]) << "cycle " << t;
            EXPECT_LE(set->lengths[t], set->lengths[t - 1]) << "cycle " << t;
        }
        total += set->lengths[t];
    }
    EXPECT_EQ(total, f.totalSamples);
    // Unused tail of the data stays zero.
    for (int i = f.totalSamples; i < WavetableSet::kDataSize; ++i)
        ASSERT_EQ(set->data[i], 0.0f) << "index " << i;
}

TEST_P(WavetableForm, MapShape)
{
    const SetForm& f = GetParam();
    // Entry 0, the shortest period, plays the last and shortest cycle, and entries never rise, so
    // cycle 0 holds from cycleZeroFrom to the end; for wtsaw that is from period 2220.
    EXPECT_EQ(set->map[0], f.cycles - 1);
    for (int p = 1; p < set->mapSize; ++p)
        ASSERT_LE(set->map[p], set->map[p - 1]) << "period " << p;
    EXPECT_EQ(set->map[f.cycleZeroFrom], 0);
    EXPECT_NE(set->map[f.cycleZeroFrom - 1], 0);
    EXPECT_EQ(set->map[set->mapSize - 1], 0);
    if (f.cycleAt100 >= 0)
    {
        EXPECT_EQ(set->map[100], f.cycleAt100);
    }
    if (f.referenced >= 0)
    {
        // Collecting every entry counts the distinct cycles the map ever selects: wtsaw's map uses
        // 102 of its 181 cycles.
        std::set<int> used(set->map, set->map + set->mapSize);
        EXPECT_EQ(static_cast<int>(used.size()), f.referenced);
    }
}

// The cycles are measured periods: between the shortest cycle and the
// threshold of cycle 0 the map plays a cycle whose length is near the period.
TEST_P(WavetableForm, MapPicksCycleNearThePeriod)
{
    const SetForm& f = GetParam();
    // From the shortest cycle's length up to cycleZeroFrom, the played length must be within 15%
    // of the period; for example, period 100 must play a length strictly between 85 and 115.
    for (int p = f.lastLength; p < f.cycleZeroFrom; ++p)
    {
        const double length = set->lengths[set->map[p]];
        ASSERT_LT(std::fabs(length - p) / p, 0.15) << "period " << p << " plays length " << length;
    }
}

TEST_P(WavetableForm, ValuesAreBoundedWithZeroMean)
{
    const SetForm& f = GetParam();
    for (int t = 0; t < f.cycles; ++t)
    {
        const float* c = set->data + set->offsets[t];
        double sum = 0.0, sumSq = 0.0;
        for (int i = 0; i < set->lengths[t]; ++i)
        {
            ASSERT_TRUE(std::isfinite(c[i]));
            // Every sample stays within ±0.85, each cycle's mean is below 1e-4, and its RMS is
            // above 0.05.
            ASSERT_LE(std::fabs(c[i]), 0.85f) << "cycle " << t << " sample " << i;
            sum += c[i];
            sumSq += static_cast<double>(c[i]) * c[i];
        }
        EXPECT_LT(std::fabs(sum / set->lengths[t]), 1e-4) << "cycle " << t;
        EXPECT_GT(std::sqrt(sumSq / set->lengths[t]), 0.05) << "cycle " << t << " is silent";
    }
}

// The name generator labels each instance with its set's name.
INSTANTIATE_TEST_SUITE_P(AllSets, WavetableForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<SetForm>& i) { return std::string(i.param.name); });

// A hand-made set that makes the reading rule visible: cycle 0 = {0, 1, 2, 3}
// for periods from 50 up, cycle 1 = {10, 20} below 50.
struct TinySet
{
    // Entries default to cycle 0, and the constructor turns periods 0 to 49 into cycle 1; set
    // points into this object's own arrays, so a copy would still read the original's storage.
    std::vector<uint8_t> map = std::vector<uint8_t>(22050, 0);
    int32_t lengths[2] = { 4, 2 };
    int32_t offsets[2] = { 0, 4 };
    float data[6] = { 0.0f, 1.0f, 2.0f, 3.0f, 10.0f, 20.0f };
    WavetableSet set;

    TinySet()
    {
        for (int p = 0; p < 50; ++p)
            map[p] = 1;
        set.map = map.data();
        set.lengths = lengths;
        set.offsets = offsets;
        set.data = data;
        set.numCycles = 2;
    }
};

TEST(WavetableRead, InterpolatesAndWrapsInsideTheCycle)
{
    TinySet tiny;
    // Phase scales to a sample index: 0.625 × 4 = 2.5 lies halfway between 2 and 3, and 0.875
    // gives 3.5, which lies between 3 and the wrapped first sample 0.
    const struct { float phase; float expected; } cases[] = {
        { 0.0f, 0.0f },
        { 0.5f, 2.0f },
        { 0.625f, 2.5f },
        { 0.875f, 1.5f }, // between the last sample and the first
        { 1.0f, 0.0f },   // right before a wrap: same as phase 0
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(tiny.set.read(100.0, c.phase), c.expected) << "phase " << c.phase;
    // Period 10 selects cycle 1, {10, 20}: 0.75 × 2 = 1.5 lies between 20 and the wrapped 10,
    // giving 15.
    EXPECT_FLOAT_EQ(tiny.set.read(10.0, 0.75f), 15.0f); // short cycle wraps (1 + 1) mod 2
}

TEST(WavetableRead, AnyPeriodSelectsAValidEntry)
{
    TinySet tiny;
    const double inf = std::numeric_limits<double>::infinity();
    // Periods truncate to an entry, finite negatives use entry 0 and values past the end use the
    // last entry; infinities and NaN are expected to give cycle 0.
    const struct { double period; int cycle; } cases[] = {
        { 49.99, 1 },   // truncated to 49
        { 50.0, 0 },
        { -0.5, 1 },    // entry 0
        { -1e9, 1 },
        { 22049.9, 0 }, // last entry
        { 1e12, 0 },
        { inf, 0 },
        { -inf, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(tiny.set.cycleFor(c.period), c.cycle) << "period " << c.period;
        // Phase 0.5 lands exactly on sample 2 of cycle 0 or sample 1 of cycle 1, so the value read
        // also shows which cycle was used.
        EXPECT_FLOAT_EQ(tiny.set.read(c.period, 0.5f), c.cycle == 0 ? 2.0f : 20.0f) << "period " << c.period;
    }
}

TEST(WavetableRead, PhaseOutsideTheCycleStaysInside)
{
    TinySet tiny;
    EXPECT_FLOAT_EQ(tiny.set.read(100.0, 1.5f), 2.0f);  // runs past 1 above the sample rate
    EXPECT_FLOAT_EQ(tiny.set.read(100.0, -0.25f), 0.0f);
    EXPECT_TRUE(std::isfinite(tiny.set.read(100.0, std::numeric_limits<float>::quiet_NaN())));
}

TEST(WavetableData, Period100At441HzPicksTheMeasuredCycle)
{
    Wavetables t = createWavetables();
    ASSERT_TRUE(t.complete());
    OscillatorState s;
    OscInput in;
    in.frequencyHz = 441.0;
    in.tuning = 0.5f;
    // A period of 100 is 44100 divided by 441.
    const OscPitch pitch = oscPitch(s, in);
    EXPECT_NEAR(pitch.p, 100.0, 1e-9);
    EXPECT_EQ(t.saw->cycleFor(pitch.p), 40);
    EXPECT_EQ(t.xsqu->cycleFor(pitch.p), 53);
    releaseWavetables(t);
    EXPECT_EQ(t.saw, nullptr);
}

TEST(WavetableData, ReferenceCounting)
{
    WavetableSet* set = createWavetableSet("wtsaw");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->refCount, 1);
    retainWavetableSet(set);
    EXPECT_EQ(set->refCount, 2);
    releaseWavetableSet(set);
    EXPECT_EQ(set->refCount, 1);
    // A release at count 1 deletes the set.
    releaseWavetableSet(set); // deletes
    releaseWavetableSet(nullptr);
}

TEST(WavetableData, UnknownSetIsNotCreated)
{
    EXPECT_EQ(createWavetableSet("wtnothing"), nullptr);
}

} // namespace
