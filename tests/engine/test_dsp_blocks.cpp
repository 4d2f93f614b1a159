#include "engine/DspBlocks.h"
#include "engine/VoiceControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace kov3 {
namespace {

// Full 31-tap kernel at the double rate, index 0..30.
std::vector<double> halfBandKernel()
{
    std::vector<double> h(HalfBandDecimator::numTaps, 0.0);
    h[15] = HalfBandDecimator::centreTap;
    for (int j = 0; j < 8; ++j)
    {
        h[15 - (2 * j + 1)] = HalfBandDecimator::oddTaps[j];
        h[15 + (2 * j + 1)] = HalfBandDecimator::oddTaps[j];
    }
    return h;
}

// Steady-state output amplitude for a double-rate sine of `cyclesPerInput`
// cycles per double-rate sample, by correlating the decimated output with
// the tone it aliases to (peak picking would under-read sparse sampling).
double decimatedAmplitude(double cyclesPerInput)
{
    HalfBandDecimator dec;
    const double w = 2.0 * M_PI * cyclesPerInput;
    const double wOut = 2.0 * w; // one output sample per two inputs
    double re = 0.0, im = 0.0;
    int count = 0;
    for (int n = 0; n < 4100; ++n)
    {
        const double y = dec.process(std::sin(w * (2 * n + 1)), std::sin(w * (2 * n)));
        if (n >= 100)
        {
            re += y * std::cos(wOut * n);
            im += y * std::sin(wOut * n);
            ++count;
        }
    }
    return 2.0 * std::sqrt(re * re + im * im) / count;
}

// The classical four-slope form of one step of dy/dt = k (x - y), x held.
double fourSlopeStep(double y, double x, double k)
{
    const double a1 = (x - y) * k;
    const double a2 = (x - (y + a1 * 0.5)) * k;
    const double a3 = (x - (y + a2 * 0.5)) * k;
    const double a4 = (x - (y + a3)) * k;
    return y + (a1 + 2.0 * a2 + 2.0 * a3 + a4) * 0.16666666666666666;
}

TEST(Rk4Stage, AgreesWithTheFourSlopeFormToRounding)
{
    // Coefficients from a closed filter to the limit of the ladder, states
    // from near silence to well past the saturators.
    const double ks[] = { 1e-9, 2.7e-4, 0.01, 0.3, 0.999, 1.4, 1.96 };
    const double values[] = { -3.0, -0.7, -1e-5, 0.0, 2e-7, 0.25, 1.5, 40.0 };
    for (double k : ks)
        for (double y0 : values)
            for (double x : values)
            {
                const double expected = fourSlopeStep(y0, x, k);
                const double scale = std::max({ std::fabs(x), std::fabs(y0), 1e-300 });
                EXPECT_NEAR(rk4Stage(y0, x, k), expected, 8e-16 * scale) << "y0=" << y0 << " x=" << x << " k=" << k;
            }
    EXPECT_EQ(rk4Stage(0.25, 10.0, 0.0), 0.25); // k = 0 holds the state exactly
    EXPECT_EQ(rk4Stage(-0.5, -0.5, 0.7), -0.5); // at its input the state stays put
}

TEST(OnePole, Rk4TowardsIsTheStageUpdateWithAScaledInput)
{
    const double cases[][5] = { // y, fixed, u, scale, k
        { 0.0, 0.0, 1.0, 1.0, 0.5 }, { 0.3, 0.2, -0.8, 0.6, 0.05 }, { -1.2, 0.7, 0.9, -3.5, 1.9 }, { 2.0, 0.0, 0.0, 4.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        OnePole a, b;
        a.y = b.y = c[0];
        a.rk4Towards(c[1], c[2], c[3], rk4Gain(c[4]));
        b.rk4(c[1] + c[2] * c[3], c[4]);
        const double scale = std::max({ std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2] * c[3]), 1.0 });
        EXPECT_NEAR(a.y, b.y, 4e-16 * scale) << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4];
        EXPECT_EQ(a.offset, b.offset); // both used and flipped the offset once
    }
}

TEST(OnePole, MoveAddsTheOffsetAndFlipsItsSign)
{
    OnePole p;
    p.y = 1.0;
    p.move(0.0, 0.5);
    EXPECT_DOUBLE_EQ(p.y, 1.0 + (0.0 + 1e-5 - 1.0) * 0.5);
    EXPECT_EQ(p.offset, -1e-5);
    p.move(0.0, 0.5);
    EXPECT_EQ(p.offset, 1e-5);

    OnePole q;
    q.offset = 0.25; // exaggerated so the effect on the stage input is visible
    q.rk4(1.0, 0.5);
    EXPECT_EQ(q.y, rk4Stage(0.0, 1.25, 0.5));
    EXPECT_EQ(q.offset, -0.25);
}

TEST(OnePole, OffsetKeepsStatesOutOfSubnormalRangeInLongSilence)
{
    // Without the offset these would decay geometrically into subnormals
    // within a few thousand samples.
    const double ks[] = { 0.5, 1e-2, 1e-3 };
    for (double k : ks)
    {
        OnePole mover, stage;
        mover.y = stage.y = 1.0;
        OnePole bare = mover;
        bare.offset = 0.0;
        for (int n = 0; n < 1000000; ++n)
        {
            mover.move(0.0, k);
            stage.rk4(0.0, k);
            bare.move(0.0, k);
        }
        EXPECT_TRUE(std::isnormal(mover.y)) << "k=" << k << " y=" << mover.y;
        EXPECT_TRUE(std::isnormal(stage.y)) << "k=" << k << " y=" << stage.y;
        EXPECT_LT(std::fabs(mover.y), 1e-5);
        EXPECT_FALSE(std::isnormal(bare.y)) << "fixture should decay to subnormal or zero without an offset";
    }
}

// A smoother found at rest may skip its moves: each parity's value and the
// state after any count of samples are those the moves give, for targets
// and coefficients of the output stage's knobs.
TEST(OnePole, RestingSmootherSkipsItsMovesExactly)
{
    for (double target : { 0.75, 0.5, 0.0, 1.0, 0.123456789 })
        for (double k : { 0.1, 0.002 })
        {
            OnePole settled;
            double next = 0.0;
            int moves = 0;
            while (!settled.resting(target, k, next))
            {
                settled.move(target, k);
                ASSERT_LT(++moves, 100000) << target << " " << k;
            }
            for (int count : { 0, 1, 2, 3, 64, 511 })
            {
                OnePole moving = settled, skipping = settled;
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE(sameBits(moving.move(target, k), (i & 1) == 0 ? next : settled.y)) << i;
                skipping.skipRestingMoves(next, count);
                EXPECT_TRUE(sameBits(skipping.y, moving.y)) << target << " " << k << " " << count;
                EXPECT_TRUE(sameBits(skipping.offset, moving.offset)) << target << " " << k << " " << count;
            }
        }
    // Still moving: not at rest.
    OnePole far;
    double next = 0.0;
    EXPECT_FALSE(far.resting(0.75, 0.1, next));
}

TEST(Saturate, KnownValuesAndClipping)
{
    const float cases[][2] = {
        { 0.0f, 0.0f },   { 1.0f, 28.0f / 36.0f }, { -1.0f, -28.0f / 36.0f }, { 2.0f, 62.0f / 63.0f },
        { 3.0f, 1.0f },   { -3.0f, -1.0f },        { 3.5f, 1.0f },            { -100.0f, -1.0f },
        { 0.5f, 0.5f * 27.25f / 29.25f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(saturate(c[0]), c[1]) << "v=" << c[0];
}

TEST(Saturate, ContinuousMonotoneAndOdd)
{
    float prev = saturate(-4.0f);
    for (float v = -4.0f; v <= 4.0f; v += 1.0f / 1024.0f)
    {
        const float s = saturate(v);
        // The float numerator may round one ulp the wrong way where the
        // curve flattens towards +-1.
        EXPECT_GE(s, prev - 2e-7f) << "v=" << v;
        EXPECT_LT(s - prev, 2.0f / 1024.0f) << "jump at v=" << v;
        EXPECT_EQ(saturate(-v), -s);
        EXPECT_LE(std::fabs(s), 1.0f);
        prev = s;
    }
    // Both sides of the joins meet at +-1.
    EXPECT_NEAR(saturate(std::nextafter(3.0f, 0.0f)), 1.0f, 1e-6f);
    EXPECT_NEAR(saturate(std::nextafter(-3.0f, 0.0f)), -1.0f, 1e-6f);
}

TEST(HalfBandDecimator, KernelHasUnityDcGain)
{
    double sum = 0.0;
    for (double t : halfBandKernel())
        sum += t;
    EXPECT_NEAR(sum, 1.0, 1e-12);

    HalfBandDecimator dec;
    double y = 0.0;
    for (int n = 0; n < 40; ++n)
        y = dec.process(1.0, 1.0);
    EXPECT_NEAR(y, 1.0, 1e-12);
}

TEST(HalfBandDecimator, ImpulseResponseIsTheKernelWithOneSampleLatency)
{
    // An impulse in either value of a pair (slot 0: first call, slot 1:
    // second call): the output at sample n collects the kernel tap that value
    // has reached, starting one sample later.
    const std::vector<double> h = halfBandKernel();
    for (int slot = 0; slot < 2; ++slot)
    {
        HalfBandDecimator dec;
        std::vector<double> out;
        for (int n = 0; n < 20; ++n)
        {
            const double v = n == 0 ? 1.0 : 0.0;
            out.push_back(slot == 0 ? dec.process(0.0, v) : dec.process(v, 0.0));
        }
        EXPECT_EQ(out[0], 0.0) << "the current pair must not reach the output";
        for (int n = 1; n < 20; ++n)
        {
            // The second value of a pair is the newer: it sits at history
            // index 2(n-1) at sample n, the first one just behind it.
            const int idx = 2 * (n - 1) + (slot == 0 ? 1 : 0);
            const double expected = idx < 31 ? h[30 - idx] : 0.0;
            EXPECT_EQ(out[n], expected) << "slot " << slot << " sample " << n;
        }
    }
}

TEST(HalfBandDecimator, HistoryIsNewestFirstWithTheSecondValueNewest)
{
    HalfBandDecimator dec;
    for (int n = 0; n < 300; ++n) // several trips round the ring
        dec.process(2.0 * n + 1.0, 2.0 * n); // (second, first)
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(dec.history(i), 599.0 - i);
}

TEST(HalfBandDecimator, PassesLowTonesAndRejectsTonesNearTheDoubleRateNyquist)
{
    // Frequencies in cycles per double-rate sample; 0.25 is the output
    // Nyquist. The kernel's passband ripple is about 0.3 % up to 0.2 and its
    // stopband is below -54 dB from 0.35 on.
    for (double f : { 0.02, 0.1, 0.2 })
        EXPECT_NEAR(decimatedAmplitude(f), 1.0, 0.005) << f;
    for (double f : { 0.35, 0.4, 0.45, 0.49 }) // would alias into the passband
        EXPECT_LT(decimatedAmplitude(f), 2e-3) << f;
}

TEST(HalfBandDecimator, ResetClearsTheHistory)
{
    HalfBandDecimator dec;
    for (int n = 0; n < 50; ++n)
        dec.process(1.0, -3.0);
    dec.reset();
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(dec.process(0.0, 0.0), 0.0);
}

// The power cache returns pow's own bits for the last two pairs, and any
// other pair evaluates pow again (a third base evicts the oldest entry).
TEST(PowerCache, HitsGivePowsOwnBitsForTheLastTwoPairs)
{
    PowerCache cache;
    const double bases[] = { 0.99971, 0.99973, 0.99971, 0.99973, 0.5, 0.99971, -0.0, 0.0 };
    for (double exponent : { 0.91875, 0.459375 })
        for (double b : bases)
            ASSERT_TRUE(sameBits(cache.pow(b, exponent), std::pow(b, exponent))) << b << " " << exponent;
    cache.forget();
    EXPECT_TRUE(sameBits(cache.pow(0.25, 0.5), 0.5));
}

// The path powers return pow's own bits whether a path repeats, departs from
// the kept one part way, runs past the kept length or asks with the other
// exponent; -0 and +0 are different arguments (pow(-0, -1) is -inf).
TEST(PathPowers, GivePowsOwnBitsOnRepeatedAndChangedPaths)
{
    auto pows = std::make_unique<PathPowers>();
    PathPowers::Entries entries = PathPowers::makeEntries();
    pows->swapEntries(entries);
    ASSERT_TRUE(pows->hasEntries());
    ASSERT_EQ(entries, nullptr);
    // A decaying value with an alternating offset, as decayBend moves.
    auto decaying = [](int path, double k, int count) {
        std::vector<double> bases;
        OnePole v;
        v.y = 1.0;
        if (path != 0)
            v.offset = -v.offset;
        for (int n = 0; n < count; ++n)
            bases.push_back(1.0 - 2e-5 * v.move(0.0, k));
        return bases;
    };
    struct Run
    {
        int path;
        double k, exponent;
        int count;
    };
    const Run runs[] = {
        { 0, 2.3e-5, 0.91875, 3000 },  { 1, 2.3e-5, 0.91875, 3000 }, { 0, 2.3e-5, 0.91875, 5000 },
        { 0, 2.3e-5, 0.459375, 3000 }, { 0, 2.4e-5, 0.459375, 3000 },
        { 1, 2.3e-5, 0.91875, PathPowers::kLength + 50 }, { 1, 2.3e-5, 0.91875, PathPowers::kLength + 50 },
    };
    for (const Run& r : runs)
    {
        const std::vector<double> bases = decaying(r.path, r.k, r.count);
        pows->restart(r.path);
        for (int n = 0; n < r.count; ++n)
        {
            ASSERT_TRUE(sameBits(pows->pow(bases[n], r.exponent), std::pow(bases[n], r.exponent)))
                << "path " << r.path << " k " << r.k << " exponent " << r.exponent << " sample " << n;
            pows->advance();
        }
    }
    // Never-used entries and signed zeros.
    auto fresh = std::make_unique<PathPowers>();
    PathPowers::Entries freshEntries = PathPowers::makeEntries();
    fresh->swapEntries(freshEntries);
    fresh->restart(0);
    EXPECT_TRUE(sameBits(fresh->pow(0.0, 0.0), 1.0));
    fresh->restart(0);
    EXPECT_TRUE(sameBits(fresh->pow(0.0, -1.0), HUGE_VAL));
    fresh->restart(0);
    EXPECT_TRUE(sameBits(fresh->pow(-0.0, -1.0), -HUGE_VAL));
}

// Without entries (a model that does not keep them) every call is pow's.
TEST(PathPowers, WithoutEntriesGivePowsBits)
{
    PathPowers pows;
    EXPECT_FALSE(pows.hasEntries());
    OnePole v;
    v.y = 1.0;
    pows.restart(0);
    for (int n = 0; n < 2000; ++n)
    {
        const double base = 1.0 - 2e-5 * v.move(0.0, 2.3e-5);
        ASSERT_TRUE(sameBits(pows.pow(base, 0.91875), std::pow(base, 0.91875))) << n;
        pows.advance();
    }
}

// Smoothers found at rest may skip their moves: the values of each parity
// and the state after any count of samples are those the moves give.
TEST(KnobSmoothers, RestingKnobsSkipTheirMovesExactly)
{
    const float targets[KnobSmoothers::kNumKnobs] = { 0.5f, 0.3f, 0.8f, 0.4f, 0.6f, 1.0f, 0.0f, 0.75f };
    KnobSmoothers moving;
    double next[KnobSmoothers::kNumKnobs];
    int moves = 0;
    while (!moving.resting<KnobSmoothers::kAll>(targets, 0.002f, next))
    {
        moving.follow<KnobSmoothers::kAll>(targets, 0.002f);
        ASSERT_LT(++moves, 100000) << "the smoothers never came to rest";
    }
    EXPECT_GT(moves, 1000); // from the defaults, resting takes a while
    for (int count : { 1, 2, 7, 64 })
    {
        KnobSmoothers skipping = moving, stepped = moving;
        skipping.skipResting<KnobSmoothers::kAll>(next, count);
        for (int n = 0; n < count; ++n)
        {
            for (int i = 0; i < KnobSmoothers::kNumKnobs; ++i)
                ASSERT_TRUE(sameBits(stepped[i].y, n % 2 == 0 ? moving[i].y : next[i])) << count << " " << n;
            stepped.follow<KnobSmoothers::kAll>(targets, 0.002f);
        }
        for (int i = 0; i < KnobSmoothers::kNumKnobs; ++i)
        {
            EXPECT_TRUE(sameBits(skipping[i].y, stepped[i].y)) << count << " knob " << i;
            EXPECT_TRUE(sameBits(skipping[i].offset, stepped[i].offset)) << count << " knob " << i;
        }
    }
    // A moved target ends the rest.
    float moved[KnobSmoothers::kNumKnobs];
    std::copy(std::begin(targets), std::end(targets), moved);
    moved[3] = 0.41f;
    EXPECT_FALSE(moving.resting<KnobSmoothers::kAll>(moved, 0.002f, next));
}

} // namespace
} // namespace kov3

#include "engine/CRandom.h"
#include <cstdlib>

// The private generator repeats the C library's sequence, so renders seeded
// with --seed keep their exact output.
TEST(CRandom, RepeatsTheCLibrarySequence)
{
    for (unsigned int seed : { 0u, 1u, 5u, 12141221u, 0x7fffffffu, 0xffffffffu })
    {
        std::srand(seed);
        kov3::CRandom r;
        r.seed(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(r.next(), std::rand()) << "seed " << seed << " draw " << i;
    }
}
