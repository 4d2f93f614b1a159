/*
 * Checks the 303-style ladder filter and its helpers with no audio host. The embedded lookup
 * tables are compared bit for bit with measured rows and checked for smooth interpolation.
 * FilterRateCoeffs prepares the rate-dependent factors once, and it is proved bit-identical to
 * per-call evaluation and to referenceLadder, an inline transcription of the ladder. vcf303Twice
 * is matched against two vcf303 calls feeding a HalfBandDecimator. The other tests drive fresh
 * FilterState objects with a saw, sine or impulse and check held stages at closed cutoff, settled
 * gain, low-pass action, ringing, bounds, absence of subnormals, resets, and the cutoff mapping
 * and smoother.
 */
#include "engine/Filter303.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace kov3 {
namespace {

constexpr float ts96k = 0.459375f; // 44100 / 96000

// One measured point of both tables: its index and the septab and amptab values there; rows are 16
// entries apart.
struct Row
{
    int index;
    float septab;
    float amptab;
};

// Measured rows; entries 416..511 all equal the last row.
const Row measuredRows[] = {
    { 0, 0.518644f, 0.10859f },   { 16, 0.737712f, 0.651683f }, { 32, 0.979195f, 0.988516f },
    { 48, 1.10423f, 1.18357f },   { 64, 1.21254f, 1.24311f },   { 80, 1.31843f, 1.35656f },
    { 96, 1.43764f, 1.35656f },   { 112, 1.55291f, 1.55105f },  { 128, 1.68831f, 1.55105f },
    { 144, 1.82664f, 1.79417f },  { 160, 1.98567f, 1.79417f },  { 176, 2.15768f, 1.95624f },
    { 192, 2.34031f, 2.24797f },  { 208, 2.53917f, 2.31538f },  { 224, 2.7633f, 2.60267f },
    { 240, 3.00684f, 2.95653f },  { 256, 3.25875f, 3.29747f },  { 272, 3.52443f, 3.42815f },
    { 288, 3.65545f, 3.51216f },  { 304, 3.40865f, 3.32734f },  { 320, 3.14524f, 2.83076f },
    { 336, 2.84281f, 3.21154f },  { 352, 2.62274f, 2.81795f },  { 368, 2.46702f, 2.69129f },
    { 384, 2.3804f, 2.75691f },   { 400, 2.29378f, 2.82252f },  { 416, 2.28295f, 2.83073f },
};

// Compares bit patterns instead of values, so 0.0f and -0.0f differ and identical NaNs match; it
// is used wherever results must be exactly the same.
bool bitEqual(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Straight transcription of the ladder's step list with every rate-dependent
// factor computed inline, to prove FilterRateCoeffs changes nothing.
float referenceLadder(FilterState& s, const FilterTables& tab, float x, float c, float r, float ts,
                      double resoTrim, bool model2013)
{
    // q scales the table position; when ts is below 0.62 (rates above about 71.1 kHz) it becomes
    // 0.6, and for vcf303 only the resonance is also reduced by 1.05 - 0.15c.
    float q = 0.64f;
    if (ts < 0.62f)
    {
        if (!model2013)
            r = r * (1.05f - 0.15f * c);
        q = 0.6f;
    }
    // m blends q towards 1 with the rate: ts = 1 gives m = 1 and t = 256c, ts96k gives m = 0 and t
    // = 256·q·c, and ts above 1 is capped at m = 1, so lower rates keep the 44.1 kHz position.
    const float m = std::min((ts - 0.459375f) / 0.540625f, 1.0f);
    const float t = ((1.0f - m) * q + m) * c * 256.0f;
    // The last factor runs from 1.05 at c = 0 through 1 at c = 0.5 to 0.95 at c = 1.
    const float g = FilterTables::lookup(tab.septab, t) * s.resonanceScale * (2.0f * c + (1.0f - 2.0f * c) * 1.05f);
    // The cutoff term adds 0.3 at c = 0 and nothing at c = 1, so r = 0 with c = 1 gives h = 0 and
    // no feedback.
    const float h = 0.3f * std::pow(1.0f - c, 16.0f) + r;
    // The 2013 drive is 2.3c + 0.01 clamped to 0.6..1.2, so c = 0.3 gives 0.7; vcf303 keeps 0.6.
    const float d = model2013 ? std::min(std::max(2.3f * c + 0.01f, 0.6f), 1.2f) : 0.6f;
    const float mp = 23.599592208862305f * c * c * c - 8.332023620605469f * c * c * c * c
                     - 20.239755630493164f * c * c + 8.029783248901367f * c + 0.19710253179073334f;
    // The per-stage coefficient is formed in double: c = 0 gives k = 0, so every stage holds its
    // value, and c = 1 gives k = 1.
    const double k = 1.0 - std::pow(1.0 - double(c), double(ts));
    OnePole* st = s.stage;
    // Stages 1 to 4 form the saturating ladder, fed back through feedbackSat from the previous
    // sample; saturate(d·y)/d leaves small signals near unity gain, and in vcf303 the fourth stage
    // is not saturated.
    st[0].rk4(x - (1.0 + 0.05 * resoTrim) * (s.feedbackSat * h * g), k);
    st[1].rk4(saturate(d * float(st[0].y)) / d, k);
    st[2].rk4(saturate(d * float(st[1].y)) / d, k);
    st[3].rk4(model2013 ? saturate(d * float(st[2].y)) / d : float(st[2].y), k);
    s.feedbackSat = float(st[3].y);
    // Stages 5 to 8 form a linear ladder with its own feedback, feedbackLin, sharing g and h.
    st[4].rk4(x - g * (s.feedbackLin * h), k);
    for (int i = 5; i < 8; ++i)
        st[i].rk4(float(st[i - 1].y), k);
    s.feedbackLin = float(st[7].y);
    // With h = 0 and c = 1 the target is 2·0.8 = 1.6 for the 2013 model and 2·0.45 = 0.9 for
    // vcf303, the values the open-filter test expects.
    float gt;
    if (model2013)
        gt = 2.0f * (0.8f * FilterTables::lookup(tab.amptab, 256.0f * c) * h + (1.0f - h) * (0.75f * c + 0.25f) * 0.8f);
    else
        gt = 2.0f * ((0.55f * mp * (1.0f - c) + c) * h + (0.45f * mp * (1.0f - c) + 0.45f * c) * (1.0f - h))
             * (((1.0f - c) * 1.5f + c) * h + (1.0f - h));
    // The smoothing coefficient is raised to ts, so the gain glides over the same time at any
    // rate.
    s.outputGain.move(gt, 1.0 - std::pow(0.8999999985098839, double(ts)));
    const double h2 = h * h;
    // Saturating-ladder taps take weight h² and linear-ladder taps weight 1 - h²; the sum is
    // scaled by the smoothed gain and by 1 + 0.5c⁵h.
    const double b = model2013 ? h2 * (c * (0.2 * st[3].y + 0.8 * st[2].y) + (1.0 - c) * st[3].y)
                                     + (1.0 - h2) * (0.3 * st[7].y + 0.7 * st[6].y)
                               : h2 * (c * (0.75 * st[3].y + 0.25 * st[2].y) + (1.0 - c) * st[3].y)
                                     + (1.0 - h2) * (0.25 * st[5].y + 0.75 * st[6].y);
    return float((1.0f + 0.5f * std::pow(c, 5.0f) * h) * b * s.outputGain.y);
}

using FilterFn = float (*)(FilterState&, const FilterTables&, float, float, float, const FilterRateCoeffs&, double);

// An entry point under test, with a name for failure messages; is2013 picks the matching per-call
// overload and reference branch.
struct Model
{
    const char* name;
    FilterFn fn;
    bool is2013;
};
const Model models[] = { { "vcf303", &vcf303, false }, { "vcf303_2013", &vcf303_2013, true } };

// Band-limited-enough test input: a 110 Hz-ish naive saw at the call rate.
float saw(int n) { return 2.0f * float((n * 5) % 800) / 800.0f - 1.0f; }

// Loading must reproduce each measured row bit for bit and keep entries from 416 onward flat at
// the last row; the shared embeddedFilterTables() instance carries the same data.
TEST(FilterTables, EmbeddedTablesLoadWithEveryMeasuredRowExact)
{
    FilterTables t;
    ASSERT_TRUE(t.loadEmbedded());
    for (const Row& row : measuredRows)
    {
        EXPECT_TRUE(bitEqual(t.septab[row.index], row.septab)) << "septab[" << row.index << "] = " << t.septab[row.index];
        EXPECT_TRUE(bitEqual(t.amptab[row.index], row.amptab)) << "amptab[" << row.index << "] = " << t.amptab[row.index];
    }
    for (int i = 416; i < FilterTables::size; ++i)
    {
        EXPECT_TRUE(bitEqual(t.septab[i], 2.28295f)) << i;
        EXPECT_TRUE(bitEqual(t.amptab[i], 2.83073f)) << i;
    }
    EXPECT_TRUE(bitEqual(embeddedFilterTables().septab[256], 3.25875f));
}

TEST(FilterTables, InterpolationBetweenRowsIsMonotoneWithoutOvershoot)
{
    FilterTables t;
    ASSERT_TRUE(t.loadEmbedded());
    const float* tables[] = { t.septab, t.amptab };
    for (int which = 0; which < 2; ++which)
    {
        const float* tab = tables[which];
        for (int k = 0; k + 1 < int(std::size(measuredRows)); ++k)
        {
            const int a = measuredRows[k].index, b = measuredRows[k + 1].index;
            // The direction of travel between two rows; a flat pair gives +1, and the first check
            // then forbids any drop.
            const float dir = tab[b] >= tab[a] ? 1.0f : -1.0f;
            for (int i = a; i < b; ++i)
            {
                // Each entry lies between the neighbouring rows and moves in
                // the same direction as the rows (flat rows stay flat).
                EXPECT_GE(dir * (tab[i + 1] - tab[i]), 0.0f) << "table " << which << " at " << i;
                // No step may exceed twice the average step: from index 0 to 16 septab rises by
                // 0.219068, about 0.0137 per entry, so no entry may move by more than about
                // 0.0274.
                EXPECT_LE(std::fabs(tab[i + 1] - tab[i]), 2.0f * std::fabs(tab[b] - tab[a]) / 16.0f + 1e-6f)
                    << "table " << which << " step too large at " << i;
            }
        }
    }
}

TEST(FilterTables, LookupInterpolatesAndClampsTheIndex)
{
    FilterTables t;
    // Filling septab with i² makes results easy to state: position 3.25 gives 9·0.75 + 16·0.25 =
    // 10.75.
    for (int i = 0; i < FilterTables::size; ++i)
        t.septab[i] = float(i * i);
    // Negative positions and NaN clamp to entry 0; positions at or past 511 give the last entry,
    // 511² = 261121.
    const float cases[][2] = {
        { 0.0f, 0.0f },       { 3.0f, 9.0f },       { 3.25f, 9.0f * 0.75f + 16.0f * 0.25f },
        { -1.0f, 0.0f },      { -7.5f, 0.0f },      { 510.5f, (510.0f * 510.0f + 511.0f * 511.0f) * 0.5f },
        { 511.0f, 261121.0f }, { 511.75f, 261121.0f }, { 1e9f, 261121.0f }, { NAN, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FilterTables::lookup(t.septab, c[0]), c[1]) << "position " << c[0];
}

TEST(FilterRate, TablePositionAndResonanceReductionFollowTheRate)
{
    const FilterRateCoeffs at44 = FilterRateCoeffs::make(1.0f);
    const FilterRateCoeffs at48 = FilterRateCoeffs::make(44100.0f / 48000.0f);
    const FilterRateCoeffs at96 = FilterRateCoeffs::make(ts96k);
    const FilterRateCoeffs at192 = FilterRateCoeffs::make(44100.0f / 192000.0f);
    for (float c : { 0.0f, 0.1f, 0.37f, 0.9113f, 1.44f })
    {
        // At 44.1 kHz the position is exactly 256c and at 96 kHz it is 256·0.6·c; the resonance
        // reduction shows only at 96 and 192 kHz.
        EXPECT_EQ(septabPosition(at44, c), 256.0f * c) << c;
        EXPECT_FLOAT_EQ(septabPosition(at96, c), 256.0f * c * 0.6f) << c;
        EXPECT_EQ(vcf303Resonance(at44, 0.8f, c), 0.8f);
        EXPECT_EQ(vcf303Resonance(at48, 0.8f, c), 0.8f);
        EXPECT_FLOAT_EQ(vcf303Resonance(at96, 0.8f, c), 0.8f * (1.05f - 0.15f * c));
        EXPECT_FLOAT_EQ(vcf303Resonance(at192, 0.8f, c), 0.8f * (1.05f - 0.15f * c));
    }
    // 48 kHz sits between: q = 0.64 blended towards 1.
    EXPECT_GT(septabPosition(at48, 0.5f), 128.0f * 0.64f);
    EXPECT_LT(septabPosition(at48, 0.5f), 128.0f);
    // The reduction switches on between 71000 Hz (ts ≈ 0.6211, above 0.62) and 71200 Hz (ts ≈
    // 0.6194, below).
    EXPECT_FALSE(FilterRateCoeffs::make(44100.0f / 71000.0f).reduceResonance);
    EXPECT_TRUE(FilterRateCoeffs::make(44100.0f / 71200.0f).reduceResonance);
}

TEST(FilterRate, ReductionActsOnVcf303ResonanceOnlyAndExactlyAsStated)
{
    // At 96 kHz, vcf303 with resonance r must behave exactly like the same
    // filter told not to reduce, given r * (1.05 - 0.15 c); vcf303_2013 must
    // ignore the reduction entirely.
    const FilterTables& tab = embeddedFilterTables();
    const FilterRateCoeffs reduced = FilterRateCoeffs::make(ts96k);
    // Identical prepared coefficients with only the reduction flag cleared, so any difference in
    // output can come only from the reduction.
    FilterRateCoeffs plain = reduced;
    plain.reduceResonance = false;
    const float c = 0.42f, r = 0.9f;
    FilterState a, b, a13, b13;
    for (int n = 0; n < 4000; ++n)
    {
        const float x = saw(n);
        // Over 4000 samples, reduced vcf303 must equal the unreduced filter given the pre-scaled
        // resonance, bit for bit, and the 2013 pair must agree with no scaling at all.
        ASSERT_TRUE(bitEqual(vcf303(a, tab, x, c, r, reduced, 0.5), vcf303(b, tab, x, c, r * (1.05f - 0.15f * c), plain, 0.5)))
            << n;
        ASSERT_TRUE(bitEqual(vcf303_2013(a13, tab, x, c, r, reduced, 0.5), vcf303_2013(b13, tab, x, c, r, plain, 0.5))) << n;
    }
}

TEST(FilterRate, PreparedCoefficientsAreBitIdenticalToPerCallEvaluation)
{
    const FilterTables& tab = embeddedFilterTables();
    // 22050 Hz gives ts = 2 and 192000 Hz about 0.23, covering m capped at 1, the blend, and the
    // reduced-resonance branch.
    const float rates[] = { 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f };
    for (const Model& model : models)
        for (float sr : rates)
        {
            const float ts = 44100.0f / sr;
            const FilterRateCoeffs rc = FilterRateCoeffs::make(ts);
            FilterState prepared, perCall, reference;
            for (int n = 0; n < 3000; ++n)
            {
                // Sweep cutoff and resonance so every branch and table region
                // is hit; each setting serves a pair of calls, as in the render
                // loops, and the models that raise the resonance scale may do
                // so between the two calls of a pair.
                const int pair = n / 2;
                // c climbs from 0 to just below 0.9 over 500 pairs while r cycles through seven
                // values from 0 to 1.
                const float c = 0.9f * float(pair % 500) / 500.0f;
                const float r = float(pair % 7) / 6.0f;
                const float x = saw(n);
                // n = 1501 is the second call of pair 750, so the raised scale lands between the
                // two calls of one setting.
                if (n == 1501)
                    prepared.resonanceScale = perCall.resonanceScale = reference.resonanceScale = 4.1f;
                // Three routes must give the same bits: prepared coefficients, the per-call ts
                // overload and the inline reference.
                const float y1 = model.fn(prepared, tab, x, c, r, rc, 0.3);
                const float y2 = model.is2013 ? vcf303_2013(perCall, tab, x, c, r, ts, 0.3)
                                              : vcf303(perCall, tab, x, c, r, ts, 0.3);
                const float y3 = referenceLadder(reference, tab, x, c, r, ts, 0.3, model.is2013);
                ASSERT_TRUE(bitEqual(y1, y2)) << model.name << " sr " << sr << " n " << n;
                ASSERT_TRUE(bitEqual(y1, y3)) << model.name << " sr " << sr << " n " << n << ": " << y1 << " vs " << y3;
            }
        }
}

// The double-rate pair rearranges the ladder for speed (one gain per stage,
// folded feedback and drive, blend weights formed once per output sample);
// it must still be two vcf303 calls and the decimator, to rounding, at every
// rate, across cutoff and resonance sweeps, with the resonance trim and the
// raised resonance scale of the models that use it.
// The 2013 terms' resonance term and output scale take their 16th and 5th
// powers of the cutoff without powf but must keep powf's bits, also where
// powf's last bit is not the correctly rounded one (the first cases below),
// across the coefficient's whole range.
TEST(FilterRate, TermsKeepPowfsBitsForTheirPowers)
{
    const FilterTables& tables = embeddedFilterTables();
    const FilterRateCoeffs rc = FilterRateCoeffs::make(1.0f);
    FilterState s;
    // Besides the chosen hex-float inputs, 0 and a tiny negative cutoff cover the ends of the
    // range.
    std::vector<float> cutoffs = { 1.0f - 0x1.00225ep-1f, 1.0f - 0x1.002dc4p-1f, 0x1.003bap-1f, 0x1.0061e8p-1f,
                                   0.0f, -1e-6f, 0.9113f };
    // Each step grows c by about 1e-4 of itself, with nextafter keeping it moving when c is tiny,
    // so about 160,000 cutoffs between 1e-7 and 0.92 are checked.
    for (float c = 1e-7f; c < 0.92f; c = std::nextafter(c, 1.0f) + c * 1e-4f)
        cutoffs.push_back(c);
    ASSERT_GT(cutoffs.size(), 100000u);
    for (float c : cutoffs)
    {
        const float r = 0.7f;
        // At r = 0.7, both h and the output scale from vcf303_2013Terms must match the pow forms
        // bit for bit.
        const Ladder2013Terms t = vcf303_2013Terms(s, tables, c, r, rc);
        const float h = 0.3f * std::pow(1.0f - c, 16.0f) + r;
        ASSERT_TRUE(bitEqual(t.h, h)) << c;
        ASSERT_TRUE(bitEqual(t.outputScale, 1.0f + 0.5f * std::pow(c, 5.0f) * h)) << c;
    }
}

TEST(Filter, DoubleRatePairEqualsTwoCallsToRounding)
{
    const FilterTables& tab = embeddedFilterTables();
    for (float sr : { 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        const float ts = 44100.0f / sr;
        const FilterRateCoeffs rc = FilterRateCoeffs::make(ts);
        FilterState pair, calls;
        HalfBandDecimator pairDecimator, callsDecimator;
        float peak = 0.0f, worst = 0.0f;
        int worstAt = 0;
        for (int n = 0; n < 12000; ++n)
        {
            // c follows a slow sine between 0 and 0.91; r ramps from 0 to 1 every 1500 samples
            // until 6000 and then stays at 1; trim moves from 0.5 to 1 at 9000, and the resonance
            // scale rises at 8000.
            const float c = 0.91f * (0.5f + 0.5f * std::sin(0.0011f * float(n)));
            const float r = n < 6000 ? float(n % 1500) / 1499.0f : 1.0f;
            const double trim = n < 9000 ? 0.5 : 1.0;
            if (n == 8000)
                pair.resonanceScale = calls.resonanceScale = 4.1f;
            const float x = saw(n);
            // Each input sample drives one vcf303Twice call on one side and two vcf303 calls on
            // the other, whose outputs go to the decimator second first.
            const float y = static_cast<float>(vcf303Twice(pair, tab, pairDecimator, x, c, r, rc, trim));
            const float first = vcf303(calls, tab, x, c, r, rc, trim);
            const float second = vcf303(calls, tab, x, c, r, rc, trim);
            const float expected = static_cast<float>(callsDecimator.process(second, first));
            peak = std::max(peak, std::fabs(expected));
            const float d = std::fabs(y - expected);
            // Written as !(d <= worst) so that a NaN difference is recorded as the worst as well.
            if (!(d <= worst))
            {
                worst = d;
                worstAt = n;
            }
        }
        ASSERT_GT(peak, 0.1f) << "sr " << sr;
        // The tolerance is relative, 1e-6 of the peak, and the peak must exceed 0.1 so the
        // comparison is not against near-silence.
        EXPECT_LE(worst, 1e-6f * peak) << "sr " << sr << ": worst at " << worstAt;
    }
}

TEST(Filter, ClosedCutoffHoldsEveryStage)
{
    const FilterTables& tab = embeddedFilterTables();
    for (const Model& model : models)
    {
        FilterState s;
        const FilterRateCoeffs rc = FilterRateCoeffs::make(1.0f);
        // A moving input first leaves nonzero values in every stage.
        for (int n = 0; n < 500; ++n)
            model.fn(s, tab, saw(n), 0.3f, 0.7f, rc, 0.5);
        double held[8];
        for (int i = 0; i < 8; ++i)
            held[i] = s.stage[i].y;
        for (float ts : { 1.0f, ts96k })
            for (int n = 0; n < 300; ++n)
            {
                // With c = 0 the per-stage coefficient is 0, so despite a loud input, full
                // resonance and either rate, every stage must keep exactly its held value.
                model.fn(s, tab, 5.0f * saw(7 * n), 0.0f, 1.0f, FilterRateCoeffs::make(ts), 0.5);
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(s.stage[i].y, held[i]) << model.name << " stage " << i + 1;
            }
    }
}

TEST(Filter, OpenFilterWithoutResonanceSettlesToTheLinearLadderGain)
{
    // r = 0 and c = 1 make h = 0: no feedback, only the linear ladder is
    // heard, and the output gain settles at 0.9 (vcf303) or 1.6 (vcf303_2013).
    const FilterTables& tab = embeddedFilterTables();
    // With h = 0 a constant input of 1 through the open ladder settles to the gain itself, 0.9 for
    // vcf303 and 1.6 for vcf303_2013.
    const double expectedGain[] = { 0.9, 1.6 };
    for (int m = 0; m < 2; ++m)
    {
        FilterState s;
        float y = 0.0f;
        for (int n = 0; n < 2000; ++n)
            y = models[m].fn(s, tab, 1.0f, 1.0f, 0.0f, FilterRateCoeffs::make(1.0f), 0.5);
        EXPECT_NEAR(s.outputGain.y, expectedGain[m], 1e-4) << models[m].name;
        EXPECT_NEAR(y, expectedGain[m], 1e-4) << models[m].name;
    }
}

TEST(Filter, AttenuatesHighFrequencies)
{
    const FilterTables& tab = embeddedFilterTables();
    auto amplitude = [&](const Model& model, double cyclesPerCall) {
        FilterState s;
        const FilterRateCoeffs rc = FilterRateCoeffs::make(1.0f);
        float peak = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            // A sine of amplitude 0.5 at 0.002 and at 0.2 cycles per call, with c = 0.15 and no
            // resonance; only calls past 10000 count, once the filter has settled.
            const float y = model.fn(s, tab, 0.5f * float(std::sin(2.0 * M_PI * cyclesPerCall * n)), 0.15f, 0.0f, rc, 0.5);
            if (n > 10000)
                peak = std::max(peak, std::fabs(y));
        }
        return peak;
    };
    for (const Model& model : models)
    {
        const float low = amplitude(model, 0.002), high = amplitude(model, 0.2);
        EXPECT_GT(low, 0.1f) << model.name;
        // The high tone must sit more than 40 dB below the low one.
        EXPECT_LT(high, low * 0.01f) << model.name << " low " << low << " high " << high;
    }
}

TEST(Filter, ResonanceMakesTheImpulseResponseRing)
{
    const FilterTables& tab = embeddedFilterTables();
    auto signChanges = [&](const Model& model, float r) {
        FilterState s;
        const FilterRateCoeffs rc = FilterRateCoeffs::make(1.0f);
        int changes = 0;
        float prev = 0.0f;
        for (int n = 0; n < 3000; ++n)
        {
            // An impulse at n = 0; crossings are counted only among outputs above 1e-4 in
            // magnitude, each compared with the last such output.
            const float y = model.fn(s, tab, n == 0 ? 1.0f : 0.0f, 0.2f, r, rc, 0.5);
            if (std::fabs(y) > 1e-4f) // ignore the anti-denormal dither
            {
                if (prev * y < 0.0f)
                    ++changes;
                prev = y;
            }
        }
        return changes;
    };
    for (const Model& model : models)
    {
        // Without resonance the response crosses zero at most once; at r = 0.9 it must cross at
        // least ten times.
        EXPECT_LE(signChanges(model, 0.0f), 1) << model.name;
        EXPECT_GE(signChanges(model, 0.9f), 10) << model.name;
    }
}

TEST(Filter, StaysBoundedAcrossCutoffResonanceAndRate)
{
    // 44.1 kHz and up: below it the table-position factor extrapolates past
    // 1 and a fully resonant, open filter is no longer bounded.
    const FilterTables& tab = embeddedFilterTables();
    for (const Model& model : models)
        for (float ts : { 1.0f, 0.91875f, ts96k, 0.2296875f })
            for (float c : { 0.0f, 0.02f, 0.3f, 0.6f, 0.9113f, 1.0f })
                for (float r : { 0.0f, 0.5f, 1.0f, 1.0001f })
                {
                    FilterState s;
                    const FilterRateCoeffs rc = FilterRateCoeffs::make(ts);
                    float peak = 0.0f;
                    for (int n = 0; n < 6000; ++n)
                    {
                        const float y = model.fn(s, tab, saw(n), c, r, rc, 1.0);
                        ASSERT_TRUE(std::isfinite(y)) << model.name << " ts " << ts << " c " << c << " r " << r;
                        peak = std::max(peak, std::fabs(y));
                    }
                    EXPECT_LT(peak, 8.0f) << model.name << " ts " << ts << " c " << c << " r " << r;
                }
}

TEST(Filter, StatesNeverGoSubnormalInLongSilence)
{
    const FilterTables& tab = embeddedFilterTables();
    for (const Model& model : models)
        for (float c : { 0.003f, 0.2f, 0.9f })
        {
            FilterState s;
            const FilterRateCoeffs rc = FilterRateCoeffs::make(ts96k);
            for (int n = 0; n < 2000; ++n)
                model.fn(s, tab, saw(n), 0.5f, 0.8f, rc, 0.5);
            // 400000 silent calls at 96 kHz; isnormal rejects zero as well as subnormals, so the
            // states must neither flush to zero nor sink below the normal range.
            for (int n = 0; n < 400000; ++n)
                model.fn(s, tab, 0.0f, c, 0.8f, rc, 0.5);
            for (int i = 0; i < 8; ++i)
                EXPECT_TRUE(std::isnormal(s.stage[i].y)) << model.name << " c " << c << " stage " << i + 1 << " = " << s.stage[i].y;
            EXPECT_TRUE(std::isnormal(s.feedbackSat) && std::isnormal(s.feedbackLin)) << model.name << " c " << c;
        }
}

TEST(Filter, TriggerAndEngineResetsClearWhatTheyNameAndKeepTheOutputGain)
{
    const FilterTables& tab = embeddedFilterTables();
    struct Case
    {
        const char* name;
        // Each reset is called through a member pointer, and clearsFeedback states whether it also
        // clears the two feedback values.
        void (FilterState::*reset)() noexcept;
        bool clearsFeedback;
    };
    const Case cases[] = {
        { "zeroStages", &FilterState::zeroStages, false },
        { "zeroStagesAndFeedback", &FilterState::zeroStagesAndFeedback, true },
    };
    for (const Case& c : cases)
    {
        FilterState s;
        // Resonant warm-up makes the feedback values and gain nonzero, which the ASSERTs confirm
        // before the reset.
        for (int n = 0; n < 1000; ++n)
            vcf303(s, tab, saw(n), 0.5f, 0.9f, FilterRateCoeffs::make(1.0f), 0.5);
        const double gain = s.outputGain.y;
        const float sat = s.feedbackSat, lin = s.feedbackLin;
        ASSERT_GT(gain, 0.1);
        ASSERT_NE(sat, 0.0f);
        ASSERT_NE(lin, 0.0f);
        (s.*c.reset)();
        for (const OnePole& p : s.stage)
            EXPECT_EQ(p.y, 0.0) << c.name;
        EXPECT_EQ(s.feedbackSat, c.clearsFeedback ? 0.0f : sat) << c.name;
        EXPECT_EQ(s.feedbackLin, c.clearsFeedback ? 0.0f : lin) << c.name;
        // Both resets leave the smoothed output gain untouched.
        EXPECT_EQ(s.outputGain.y, gain) << c.name;
    }
}

TEST(CutoffControl, MapsControlVoltageToCoefficient)
{
    // At or below 0.0889, and for NaN, the coefficient is 0; from 0.912 upward it is held at
    // 0.9113021; 0.5 gives the expression shown.
    const float cases[][2] = {
        { -1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0889f, 0.0f }, { NAN, 0.0f },
        { 0.5f, float((std::exp(7.5) / 22050.0 - 0.0105) * 1.44) },
        { 0.912f, 0.9113021f }, { 1.0f, 0.9113021f }, { 1.4f, 0.9113021f }, { 50.0f, 0.9113021f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(cutoffTarget(c[0]), c[1], 2e-6f) << "P = " << c[0];
    EXPECT_GT(cutoffTarget(0.09f), 0.0f); // the filter opens just above P = 0.0889

    float prev = 0.0f;
    // The mapping must never fall across 0..1 sampled every 0.001.
    for (float p = 0.0f; p <= 1.0f; p += 0.001f)
    {
        EXPECT_GE(cutoffTarget(p), prev) << p;
        prev = cutoffTarget(p);
    }
}

TEST(CutoffControl, SmootherMovesATenthOfTheWayPerSample)
{
    FilterState s;
    // From a fresh state the first call moves a tenth of the way to the target plus 1e-5: (0.5 +
    // 0.00001)·0.1 = 0.050001.
    EXPECT_DOUBLE_EQ(smoothCutoff(s, 0.5f), (0.5 + 1e-5) * 0.1);
    double c = 0.0;
    // After 200 calls 0.9²⁰⁰ ≈ 7e-10 of the first gap remains, so the result lies within 2e-5 of
    // 0.5.
    for (int n = 0; n < 200; ++n)
        c = smoothCutoff(s, 0.5f);
    EXPECT_NEAR(c, 0.5, 2e-5);
}

TEST(Filter, FullResonanceStaysBoundedBelow44k)
{
    // Below 44.1 kHz the table position must not be pushed past its 44.1 kHz
    // value, or the feedback gain overshoots and an open, fully resonant
    // ladder runs away.
    const FilterTables& tab = embeddedFilterTables();
    for (const Model& model : models)
        for (float sr : { 22050.0f, 32000.0f })
        {
            // 22050 and 32000 Hz give ts = 2 and about 1.38; every c from 0 to 0.91 in steps of
            // 0.01 runs 6000 samples at full resonance with trim 1.
            const FilterRateCoeffs rc = FilterRateCoeffs::make(44100.0f / sr);
            for (int step = 0; step <= 91; ++step)
            {
                const float c = 0.01f * float(step);
                FilterState s;
                float peak = 0.0f;
                for (int n = 0; n < 6000; ++n)
                {
                    const float y = model.fn(s, tab, saw(n), c, 1.0f, rc, 1.0);
                    ASSERT_TRUE(std::isfinite(y)) << model.name << " sr " << sr << " c " << c << " n " << n;
                    peak = std::max(peak, std::fabs(y));
                }
                EXPECT_LT(peak, 8.0f) << model.name << " sr " << sr << " c " << c;
            }
        }
}

} // namespace
} // namespace kov3
