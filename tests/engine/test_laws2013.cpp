/*
 * Tests for the voice-control laws, each run one sample at a time against closed-form
 * expectations. A test builds a `VoiceControls` state and a `SmoothedParameters` knob set with
 * `params`, plus a `Laws2013Rate` prepared from a time scale. It then calls one law, or several,
 * in a loop and checks the `.y` fields it leaves behind. Most tests use time scale 1, the 44.1 kHz
 * coefficients, so that per-sample rates can be checked directly. The rate tests show that the
 * same elapsed time gives the same state at 48 and 96 kHz.
 */
#include "engine/Laws2013.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kov3 {
namespace {

// Gives 1 at 44.1 kHz, 0.91875 at 48 kHz and 0.459375 at 96 kHz, so each higher-rate sample
// advances a law by proportionally less.
float timeScaleFor(double sampleRate)
{
    return static_cast<float>(44100.0 / sampleRate);
}

// Argument order is resonance, cutoff, envMod, decay, accent, and every call below depends on it;
// any other fields keep their default values.
SmoothedParameters params(float resonance, float cutoff, float envMod, float decay, float accent)
{
    SmoothedParameters sp;
    sp.resonance = resonance;
    sp.cutoff = cutoff;
    sp.envMod = envMod;
    sp.decay = decay;
    sp.accent = accent;
    return sp;
}

// ---------------------------------------------------------------------------
// Rate coefficients

TEST(Laws2013Rate, EqualsThePerSampleExpressionsBitForBit)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        const float ts = timeScaleFor(sr);
        // The expectations are exact equalities, so they hold only if prepare builds each
        // coefficient with the same base, the same double exponent and the same order of
        // operations as written here.
        const double t = ts;
        Laws2013Rate r;
        r.prepare(ts);
        SCOPED_TRACE(sr);
        EXPECT_EQ(r.timeScale, ts);
        // Exponential coefficients take the form 1 - base^t, which is 1 - base per sample at t =
        // 1. At 96 kHz, t = 0.459375 shrinks each step, so base^(samples x t) still matches over
        // the same time.
        EXPECT_EQ(r.glideJump, 1.0 - std::pow(double(0.9f), t));
        EXPECT_EQ(r.glideSlide, 1.0 - std::pow(1.0 - 2.30258509299405 / 2438.73, t));
        EXPECT_EQ(r.glideDefectSlide, 1.0 - std::pow(1.0 - 0.10000000149011612, t));
        EXPECT_EQ(r.sustainFollow, 1.0 - std::pow(double(0.9f), t));
        EXPECT_EQ(r.decayBendFall, 1.0 - std::pow(0.9999750000006316, t));
        EXPECT_EQ(r.gateRise, 1.0 - std::pow(double(0.9995f), t));
        EXPECT_EQ(r.gateFall, 1.0 - std::pow(double(0.99988f), t));
        EXPECT_EQ(r.accentHoldRelease, 1.0 - std::pow(0.9997570000123233, t));
        EXPECT_EQ(r.accentChargeEarly, 1.0 - std::pow(1.0 - 0.0006500000017695129, t));
        EXPECT_EQ(r.accentChargeLate, 1.0 - std::pow(1.0 - 0.0005525000160560012, t));
        EXPECT_EQ(r.accentChargeDefect, 1.0 - std::pow(0.10000002384185791, t));
        EXPECT_EQ(r.vcaAccentFollow, 1.0 - std::pow(1.0 - double(0.00975f), t));
        EXPECT_EQ(r.vcaGainFollow, 1.0 - std::pow(double(0.99f), t));
        EXPECT_EQ(r.clickLevelFall, 1.0 - std::pow(double(0.99f), t));
        EXPECT_EQ(r.clickNoiseFollow, 1.0 - std::pow(2.0, -t));
        // Linear steps scale by multiplying with ts instead, since a fixed increment per sample
        // must cover ts times less ground at higher rates.
        EXPECT_EQ(r.sustainStep, 1e-7f * ts);
        EXPECT_EQ(r.bumpSlowStep, 3.5e-05f * ts);
        EXPECT_EQ(r.bumpFastStep, 0.001f * ts);
        EXPECT_EQ(r.vcaAttackStep, 0.001f * ts);
        EXPECT_EQ(r.vcaAccentStep, 0.003f * ts);
    }
}

// Each rate-scaled law must give the same state after the same time at any
// sample rate (a missing timeScale exponent or factor shows up here).
TEST(Laws2013Rate, LawsTakeTheSameTimeAtEveryRate)
{
    // Twelve state values, one per rate-scaled law, taken at the end of a run and compared across
    // sample rates.
    struct Snapshot
    {
        double filterEnv, sustainEnv, sustainLevel, decayBend, bumpSlow, bumpFast;
        double vcaEnvFalling, gateRising, gateFalling, vcaAccent, vcaGain, clickLevel;
    };
    // Voice a is triggered with vcaEnv at 1 and its gate closed, so its envelopes fall. Voice b
    // opens its gate from the default state, voice c closes its gate from level 1, and the clicks
    // decay from level 1 with no new trigger.
    auto run = [](double sr, double seconds) {
        const Laws2013Rate rate(timeScaleFor(sr));
        const SmoothedParameters sp = params(0.3f, 0.5f, 0.5f, 0.5f, 0.7f);
        VoiceControls a; // envelopes after a trigger, gate closing
        a.vcaEnv.y = 1.0;
        a.vcaAccent.y = 0.8;
        double vib = 0.0;
        // Trigger restarts filterEnv, sustainEnv, decayBend and both bumps at 1, as the trigger
        // test below confirms, so voice a starts from a known note onset.
        trigger2013(a, false, 0.5, vib);
        VoiceControls b; // gate opening (vcaEnv itself is not rate-scaled)
        VoiceControls c; // gate closing from open
        c.gateLevel.y = 1.0;
        ClickGenerator clicks;
        CRandom random;
        PowerCache decayPow;
        clicks.level.y = 1.0;
        // Rounding means run lengths can differ from the exact time by up to half a sample, for
        // example 0.0005 s gives 22 samples at 44.1 kHz, 24 at 48 kHz and 48 at 96 kHz. That
        // shortfall is part of what the tolerance absorbs.
        const int n = static_cast<int>(std::lround(seconds * sr));
        for (int i = 0; i < n; ++i)
        {
            filterEnvelope2013(a, sp, false, rate, decayPow);
            vcaEnvelope2013(a, false, false, sp.resonance, 0.1, rate);
            decayBendAndBumps2013(a, rate);
            vcaLevel2013(a, sp, 0.0, rate);
            vcaEnvelope2013(b, true, false, sp.resonance, 0.5, rate);
            vcaEnvelope2013(c, false, false, sp.resonance, 0.5, rate);
            clicks.process(false, rate, random);
        }
        return Snapshot{ a.filterEnv.y, a.sustainEnv.y, a.sustainLevel.y, a.decayBend.y, a.bumpSlow,
                         a.bumpFast,    a.vcaEnv.y,    b.gateLevel.y,    c.gateLevel.y, a.vcaAccent.y,
                         a.vcaGain.y,   clicks.level.y };
    };
    // The shortest run covers only the first few samples, where per-sample discretisation differs
    // most between rates; the longest lets the slow laws move far.
    for (double seconds : { 0.0005, 0.02, 0.3 })
    {
        // The 44.1 kHz run is the reference because its time scale is exactly 1.
        const Snapshot ref = run(44100.0, seconds);
        for (double sr : { 48000.0, 96000.0 })
        {
            SCOPED_TRACE(testing::Message() << sr << " Hz, " << seconds << " s");
            const Snapshot s = run(sr, seconds);
            // One 44.1 kHz sample of the fastest law (0.1 per sample) is the
            // largest discretisation difference expected.
            const double tol = 2e-3;
            EXPECT_NEAR(s.filterEnv, ref.filterEnv, tol);
            EXPECT_NEAR(s.sustainEnv, ref.sustainEnv, tol);
            EXPECT_NEAR(s.sustainLevel, ref.sustainLevel, tol);
            EXPECT_NEAR(s.decayBend, ref.decayBend, tol);
            EXPECT_NEAR(s.bumpSlow, ref.bumpSlow, tol);
            EXPECT_NEAR(s.bumpFast, ref.bumpFast, tol);
            EXPECT_NEAR(s.vcaEnvFalling, ref.vcaEnvFalling, tol);
            EXPECT_NEAR(s.gateRising, ref.gateRising, tol);
            EXPECT_NEAR(s.gateFalling, ref.gateFalling, tol);
            EXPECT_NEAR(s.vcaAccent, ref.vcaAccent, tol);
            EXPECT_NEAR(s.vcaGain, ref.vcaGain, tol);
            EXPECT_NEAR(s.clickLevel, ref.clickLevel, tol);
        }
    }
}

// These block-level inputs take no rate. Accent 1 gives 0.9801, the flag multiplies that by 0.95,
// and accent 0 gives exactly 0. The weight at 0.5 equals 0.5001^1.4, so a small offset is added
// before the power; at 1 that offset makes it 1.0001^1.4, within 2e-4 of 1.
TEST(Laws2013Rate, BlockInputs)
{
    EXPECT_FLOAT_EQ(accentTarget2013(1.0f, false), 0.9801f);
    EXPECT_FLOAT_EQ(accentTarget2013(1.0f, true), 0.9801f * 0.95f);
    EXPECT_EQ(accentTarget2013(0.0f, true), 0.0f);
    EXPECT_NEAR(resonanceWeight2013(1.0f), 1.0, 2e-4);
    EXPECT_NEAR(resonanceWeight2013(0.5f), std::pow(0.5001, 1.4), 1e-7);
    EXPECT_GT(resonanceWeight2013(0.0f), 0.0); // never exactly 0, so pow stays finite
}

// ---------------------------------------------------------------------------
// Glide

// Milliseconds until the glide from 110 Hz towards 220 Hz is within 10 % of
// the interval; -1 if it never gets there within a second.
double glideMilliseconds(double sr, bool slide, bool defectSlide, VoiceControls& vc)
{
    // Each call restarts the glide at 110 Hz but leaves every other field of vc as earlier calls
    // left it. It gives up after sr samples, one second, and reports the first sample inside the
    // band in milliseconds.
    const Laws2013Rate rate(timeScaleFor(sr));
    vc.glideFrequency.y = 110.0;
    for (int i = 1; i <= static_cast<int>(sr); ++i)
    {
        glide2013(vc, 220.0, slide, defectSlide, rate);
        // 11 Hz is 10 % of the 110 Hz interval between start and target.
        if (std::fabs(vc.glideFrequency.y - 220.0) <= 11.0)
            return 1000.0 * i / sr;
    }
    return -1.0;
}

TEST(Glide2013, ReachesTheNewPitchInTheSameTimeAtEveryRate)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(sr);
        VoiceControls vc;
        // A slide takes about 55.3 ms whatever the rate. The defect slide and the plain jump both
        // land inside the band in under 1 ms, about 44 samples at 44.1 kHz.
        EXPECT_NEAR(glideMilliseconds(sr, true, false, vc), 55.3, 0.1);
        const double defect = glideMilliseconds(sr, true, true, vc);
        EXPECT_GT(defect, 0.0);
        EXPECT_LT(defect, 1.0);
        const double jump = glideMilliseconds(sr, false, false, vc);
        EXPECT_GT(jump, 0.0);
        EXPECT_LT(jump, 1.0);
    }
}

// A full slide (about 2440 samples) is run on distinctive values in the other fields, and each
// must come out bit-for-bit unchanged, so glide2013 touches only glideFrequency.
TEST(Glide2013, SlidingLeavesTheEnvelopesAlone)
{
    VoiceControls vc;
    vc.filterEnv.y = 0.4;
    vc.vcaEnv.y = 0.9;
    vc.sustainEnv.y = 0.7;
    vc.decayBend.y = 0.3;
    vc.accentCap.y = 0.2;
    vc.bumpSlow = 0.25;
    glideMilliseconds(44100.0, true, false, vc);
    EXPECT_EQ(vc.filterEnv.y, 0.4);
    EXPECT_EQ(vc.vcaEnv.y, 0.9);
    EXPECT_EQ(vc.sustainEnv.y, 0.7);
    EXPECT_EQ(vc.decayBend.y, 0.3);
    EXPECT_EQ(vc.accentCap.y, 0.2);
    EXPECT_EQ(vc.bumpSlow, 0.25);
}

// ---------------------------------------------------------------------------
// Filter envelope and sustain

// filterEnv after `samples` samples from 1 at 44.1 kHz.
double filterEnvAfter(int samples, float resonance, float decay, bool accentStep)
{
    // Time scale 1 means every coefficient takes its 44.1 kHz per-sample value, so sample counts
    // below are 44.1 kHz samples.
    const Laws2013Rate rate(1.0f);
    const SmoothedParameters sp = params(resonance, 0.5f, 0.5f, decay, 0.5f);
    VoiceControls vc;
    vc.filterEnv.y = 1.0;
    PowerCache decayPow;
    for (int i = 0; i < samples; ++i)
        filterEnvelope2013(vc, sp, accentStep, rate, decayPow);
    return vc.filterEnv.y;
}

// On an accented step the decay knob must not matter at all: D at 0 and at 1 are compared with
// exact equality. Only resonance changes the rate.
TEST(FilterEnvelope2013, AccentedStepDecaysAtTheShortRateWhateverTheDecayKnob)
{
    for (float R : { 0.0f, 1.0f })
    {
        SCOPED_TRACE(R);
        const double atZero = filterEnvAfter(5000, R, 0.0f, true);
        const double atOne = filterEnvAfter(5000, R, 1.0f, true);
        EXPECT_EQ(atZero, atOne);
        // The short rate: 0.00029 per sample at no resonance, 0.00027 at full.
        const double d = R == 0.0f ? 0.00029 : 0.00027;
        // With d = 0.00029, 0.99971^5000 is about e^-1.45, roughly 0.234, checked to within 1e-4.
        EXPECT_NEAR(atOne, std::pow(1.0 - d, 5000), 1e-4);
        // Unaccented, the knob at 1 holds the envelope far longer.
        EXPECT_GT(filterEnvAfter(5000, R, 1.0f, false), atOne + 0.5);
    }
}

// Half a second of decay at each knob setting must leave strictly more envelope as D rises. At D =
// 1 the expectation is e^(-1.7e-05 x 22050), about 0.687.
TEST(FilterEnvelope2013, DecayKnobAtOneDecaysSlowest)
{
    double previous = -1.0;
    for (float D : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const double v = filterEnvAfter(22050, 0.5f, D, false);
        EXPECT_GT(v, previous) << "decay " << D;
        previous = v;
    }
    // At 1 the rate is 1.7e-05 per sample: about 0.43 s to 1/e.
    EXPECT_NEAR(previous, std::exp(-1.7e-05 * 22050), 1e-3);
    // Never below 0, even where the anti-denormal offset would push it.
    EXPECT_GE(filterEnvAfter(400000, 0.0f, 0.0f, false), 0.0);
}

// Both voices share one PowerCache and the same parameters and differ only in decayBend, so any
// difference in sustainEnv comes from the bend.
TEST(FilterEnvelope2013, SustainFallsToExactlyZeroAndBendSpeedsItUp)
{
    const Laws2013Rate rate(1.0f);
    const SmoothedParameters sp = params(0.0f, 0.5f, 0.5f, 0.5f, 0.5f);
    VoiceControls bent, straight;
    PowerCache decayPow;
    bent.sustainEnv.y = straight.sustainEnv.y = 1.0;
    bent.decayBend.y = 1.0; // held: filterEnvelope2013 does not move it
    for (int i = 0; i < 44100; ++i)
    {
        filterEnvelope2013(bent, sp, false, rate, decayPow);
        filterEnvelope2013(straight, sp, false, rate, decayPow);
    }
    // With a linear step s after the exponential rate r, the closed form is e^(-rn) - s/r (1 -
    // e^(-rn)). With r = 2e-5 and n = 44100 that is about 0.414 - 0.005 x 0.586, roughly 0.411.
    EXPECT_LT(bent.sustainEnv.y, straight.sustainEnv.y);
    // Rate 2e-5 with the bend at 1, 1.8e-5 at 0, plus the linear 1e-7 slope.
    EXPECT_NEAR(bent.sustainEnv.y, std::exp(-2e-5 * 44100) - 1e-7 / 2e-5 * (1 - std::exp(-2e-5 * 44100)), 1e-3);
    // The linear slope lets it reach 0 in finite time (about 6 s).
    for (int i = 0; i < 44100 * 6; ++i)
        filterEnvelope2013(bent, sp, false, rate, decayPow);
    // Exactly 0 rather than merely tiny: the linear slope carries sustainEnv past zero, where it
    // must be held.
    EXPECT_EQ(bent.sustainEnv.y, 0.0);
    // Once sustainEnv has sat at 0, sustainLevel must also have come down below 1e-4.
    EXPECT_LT(bent.sustainLevel.y, 1e-4);
}

// Both bumps fall linearly and stop at 0, while decayBend falls geometrically by 0.999975 per
// sample, the decayBendFall base at t = 1.
TEST(FilterEnvelope2013, DecayBendAndBumps)
{
    const Laws2013Rate rate(1.0f);
    VoiceControls vc;
    vc.decayBend.y = 1.0;
    vc.bumpSlow = vc.bumpFast = 1.0;
    for (int i = 0; i < 999; ++i)
        decayBendAndBumps2013(vc, rate);
    // After 999 steps of 0.001, about 0.001 remains; the 1000th step may leave float rounding but
    // nothing larger than 1e-6.
    EXPECT_GT(vc.bumpFast, 0.0); // 0.001 per sample: 1000 samples
    decayBendAndBumps2013(vc, rate);
    EXPECT_LT(vc.bumpFast, 1e-6);
    for (int i = 0; i < 28572; ++i) // 3.5e-05 per sample: 28571.4 samples
        decayBendAndBumps2013(vc, rate);
    // 29572 samples in all exceed the 28571.4 that bumpSlow needs, so both bumps must be exactly 0
    // (clamped, not overshooting negative).
    EXPECT_EQ(vc.bumpSlow, 0.0);
    EXPECT_EQ(vc.bumpFast, 0.0);
    // 0.999975^29572 is about e^-0.739, roughly 0.477.
    EXPECT_NEAR(vc.decayBend.y, std::pow(0.999975, 29572), 1e-4);
}

// ---------------------------------------------------------------------------
// VCA envelope and gate level

TEST(VcaEnvelope2013, AttackAndReleaseReachTheirClampsOnTime)
{
    // Each case starts vcaEnv at start and names the exact sample count at which it first lands on
    // its clamp.
    struct Case
    {
        bool gate, clicks;
        float R;
        double gateTrim, start, end;
        int samples; // first sample at which the state is exactly `end`
    };
    // Attack v -> v m + 0.001 from 0 reaches 1 when m^n = 1 + (m - 1) / 0.001;
    // release falls by gateTrim x 0.0028 + 0.0001 per sample.
    const Case cases[] = {
        { true, false, 0.5f, 0.5, 0.0, 1.0, 154 },  // m = 1.02: ln 21 / ln 1.02 = 153.7
        { true, true, 1.0f, 0.5, 0.0, 1.0, 49 },    // m = 1.1: ln 101 / ln 1.1 = 48.4
        { true, true, 0.0f, 0.5, 0.0, 1.0, 81 },    // m = 1.05: ln 51 / ln 1.05 = 80.6
        { false, false, 0.5f, 0.5, 1.0, 0.0, 667 }, // 1 / 0.0015
        { false, false, 0.5f, 1.0, 1.0, 0.0, 345 }, // 1 / 0.0029
        { false, true, 0.5f, 0.1, 1.0, 0.0, 2632 }  // 1 / 0.00038; clicks only shape the attack
    };
    // At time scale 1 the per-sample factors in the case comments apply unchanged.
    const Laws2013Rate rate(1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "gate " << c.gate << " clicks " << c.clicks << " R " << c.R
                                        << " trim " << c.gateTrim);
        VoiceControls vc;
        vc.vcaEnv.y = c.start;
        // After samples - 1 steps the envelope must still be strictly between 0 and 1. One more
        // step must land exactly on the clamp, and 100 further steps must keep it there.
        for (int i = 1; i < c.samples; ++i)
            vcaEnvelope2013(vc, c.gate, c.clicks, c.R, c.gateTrim, rate);
        EXPECT_NE(vc.vcaEnv.y, c.end);
        EXPECT_GT(vc.vcaEnv.y, 0.0);
        EXPECT_LT(vc.vcaEnv.y, 1.0);
        vcaEnvelope2013(vc, c.gate, c.clicks, c.R, c.gateTrim, rate);
        EXPECT_EQ(vc.vcaEnv.y, c.end);
        for (int i = 0; i < 100; ++i)
            vcaEnvelope2013(vc, c.gate, c.clicks, c.R, c.gateTrim, rate);
        EXPECT_EQ(vc.vcaEnv.y, c.end);
    }
}

// The gate level rises as 1 - 0.9995^n, about 0.632 after 2000 samples, and the returned value is
// 0.9 + 0.1 x gateLevel. It falls as 0.99988^n, about 0.383 of its top after 8000 samples. The
// gateRise and gateFall bases checked earlier are these same numbers.
TEST(VcaEnvelope2013, GateLevelRisesAndFallsWithItsTwoTimeConstants)
{
    const Laws2013Rate rate(1.0f);
    VoiceControls vc;
    double gl = 0.0;
    for (int i = 0; i < 2000; ++i)
        gl = vcaEnvelope2013(vc, true, false, 0.5f, 0.5, rate);
    EXPECT_NEAR(vc.gateLevel.y, 1.0 - std::pow(0.9995, 2000), 1e-4);
    EXPECT_NEAR(gl, 0.9 + 0.1 * vc.gateLevel.y, 1e-7);
    const double top = vc.gateLevel.y;
    for (int i = 0; i < 8000; ++i)
        gl = vcaEnvelope2013(vc, false, false, 0.5f, 0.5, rate);
    EXPECT_NEAR(vc.gateLevel.y, top * std::pow(0.99988, 8000), 1e-4);
    // Because the return value is 0.9 + 0.1 x gateLevel, it stays in [0.9, 1] for any gate level
    // from 0 to 1.
    EXPECT_GE(gl, 0.9);
    EXPECT_LE(gl, 1.0);
}

// ---------------------------------------------------------------------------
// Trigger

TEST(Trigger2013, ZeroesTheFilterOnlyWhenTheLastNoteHasDiedAway)
{
    // Filter zeroing needs all three conditions: no VCA noise, vcaAccent below 0.05 (0.049 zeroes,
    // 0.05 does not), and a gate trim above 0.1 (0.11 zeroes, 0.1 does not). The vibrato argument
    // is reset to 0 in every case.
    struct Case
    {
        bool vcaNoise;
        double vcaAccent, gateTrim;
        bool zero;
    };
    const Case cases[] = {
        { false, 0.0, 0.5, true },   { false, 0.049, 0.5, true }, { false, 0.05, 0.5, false },
        { false, 0.3, 0.5, false },  { true, 0.0, 0.5, false },   { false, 0.0, 0.1, false },
        { false, 0.0, 0.11, true },  { true, 0.3, 0.0, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "noise " << c.vcaNoise << " vcaAccent " << c.vcaAccent << " trim "
                                        << c.gateTrim);
        VoiceControls vc;
        vc.vcaAccent.y = c.vcaAccent;
        double vibrato = 0.7;
        EXPECT_EQ(trigger2013(vc, c.vcaNoise, c.gateTrim, vibrato), c.zero);
        EXPECT_EQ(vibrato, 0.0);
    }
}

// Trigger restarts filterEnv, decayBend, sustainEnv and both bumps at 1, and copies accentCap
// (0.45) into accentSweep. It leaves accentCap, vcaEnv, gateLevel, sustainLevel and glideFrequency
// unchanged.
TEST(Trigger2013, RestartsTheEnvelopesAndKeepsTheRest)
{
    VoiceControls vc;
    vc.filterEnv.y = 0.1;
    vc.decayBend.y = 0.2;
    vc.sustainEnv.y = 0.3;
    vc.bumpSlow = vc.bumpFast = 0.0;
    vc.accentCap.y = 0.45;
    vc.accentSweep = -0.2f;
    vc.vcaEnv.y = 0.6;
    vc.gateLevel.y = 0.7;
    vc.sustainLevel.y = 0.8;
    vc.glideFrequency.y = 123.0;
    double vibrato = 0.5;
    trigger2013(vc, false, 0.5, vibrato);
    EXPECT_EQ(vc.filterEnv.y, 1.0);
    EXPECT_EQ(vc.decayBend.y, 1.0);
    EXPECT_EQ(vc.sustainEnv.y, 1.0);
    EXPECT_EQ(vc.bumpSlow, 1.0);
    EXPECT_EQ(vc.bumpFast, 1.0);
    EXPECT_EQ(vc.accentSweep, 0.45f);
    EXPECT_EQ(vc.accentCap.y, 0.45);
    EXPECT_EQ(vc.vcaEnv.y, 0.6);
    EXPECT_EQ(vc.gateLevel.y, 0.7);
    EXPECT_EQ(vc.sustainLevel.y, 0.8);
    EXPECT_EQ(vc.glideFrequency.y, 123.0);
}

// ---------------------------------------------------------------------------
// Accent circuit

TEST(AccentCircuit2013, CapacitorChargesFasterEarlyInTheStepAndAtOnceWhenDefective)
{
    // One sample from an empty capacitor towards 0.2 x sweep (sweep = 1, no
    // accent envelope): the charge equals 0.2 x the coefficient.
    struct Case
    {
        bool defect;
        int samplesIntoStep;
        double expected;
    };
    // The same constants the rate test checks as 1 - base for accentChargeEarly and
    // accentChargeLate at t = 1.
    const double early = 0.0006500000017695129, late = 0.0005525000160560012;
    // Before sample 2500 of a step the early coefficient applies, and from 2500 on the late one.
    // The defect case ignores the step position and adds a second charge closing 0.9 of the
    // remaining gap.
    const Case cases[] = {
        { false, 0, 0.2 * early },   { false, 2499, 0.2 * early },
        { false, 2500, 0.2 * late }, { false, 100000, 0.2 * late },
        // The fast second charge (0.9 of the remaining distance) follows.
        { true, 0, 0.2 * early + (0.2 - 0.2 * early) * 0.9 },
        { true, 100000, 0.2 * early + (0.2 - 0.2 * early) * 0.9 },
    };
    const Laws2013Rate rate(1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "defect " << c.defect << " at " << c.samplesIntoStep);
        VoiceControls vc;
        vc.accentSweep = 1.0f;
        // Accent 0.8 with neither step nor hold set, so only the capacitor charge and the sweep
        // move.
        accentCircuit2013(vc, 0.8f, false, false, c.defect, c.samplesIntoStep, rate);
        // The tolerance is relative (1e-4 of the expected charge), because the charges are small,
        // around 1e-4.
        EXPECT_NEAR(vc.accentCap.y, c.expected, c.expected * 1e-4);
        // accentSweep falls linearly by 2.5e-05 per sample regardless of the defect or step
        // position.
        EXPECT_FLOAT_EQ(vc.accentSweep, 1.0f - 2.5e-05f);
    }
}

// With filterEnv at 1, 2.3 is above the 1.15 knee, so e = 1.15 + 2 x (2.3 - 1.15) = 3.45, then x
// A. The exponent of ea is 0.75 at vcaEnv 0.5 and 0.8 at vcaEnv 0. At A = 0.4, 2 (A - 0.5) e is
// negative, so the hold is set to 0.
TEST(AccentCircuit2013, ShapeKneeAndVcaCurve)
{
    struct Case
    {
        double filterEnv;
        float A;
        bool step;
        double vcaEnv;
        double e;    // expected shape
        double p;    // expected exponent of ea
        double hold; // expected accentHold after the sample
    };
    // e = 2.3 x filterEnv, slope 2 above 1.15, times A on accented steps;
    // accentHold = 2 (A - 0.5) e when positive.
    const Case cases[] = {
        { 0.2, 0.8f, true, 0.5, 0.46 * 0.8, 0.75, 0.6 * 0.46 * 0.8 },
        { 0.5, 0.8f, true, 0.5, 1.15 * 0.8, 0.75, 0.6 * 1.15 * 0.8 },
        { 1.0, 0.8f, true, 0.5, 3.45 * 0.8, 0.75, 0.6 * 3.45 * 0.8 },
        { 1.0, 0.8f, true, 0.0, 3.45 * 0.8, 0.8, 0.6 * 3.45 * 0.8 },
        { 1.0, 0.4f, true, 0.5, 3.45 * 0.4, 0.75, 0.0 },
        { 1.0, 0.8f, false, 0.5, 0.0, 0.75, -1.0 }, // hold decays instead
    };
    const Laws2013Rate rate(1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "env " << c.filterEnv << " A " << c.A << " step " << c.step
                                        << " vcaEnv " << c.vcaEnv);
        VoiceControls vc;
        vc.filterEnv.y = c.filterEnv;
        vc.vcaEnv.y = c.vcaEnv;
        // The hold starts at 0.5 so that both an overwrite and a one-sample decay are visible.
        vc.accentHold.y = 0.5;
        const AccentShape s = accentCircuit2013(vc, c.A, c.step, false, false, 0, rate);
        EXPECT_NEAR(s.e, c.e, 1e-6);
        EXPECT_NEAR(s.ea, std::pow(c.e, c.p), 1e-6);
        // A negative expected hold marks the unaccented case: there e is 0 and the hold decays
        // once by the accentHoldRelease base.
        if (c.hold >= 0.0)
            EXPECT_NEAR(vc.accentHold.y, c.hold, 1e-6);
        else
            EXPECT_NEAR(vc.accentHold.y, 0.5 * 0.9997570000123233, 1e-8);
    }
}

// A step on its own leaves the gate level alone; only a step that is also held forces it to
// exactly 0.
TEST(AccentCircuit2013, HeldAccentHoldsTheGateLevelAtZero)
{
    const Laws2013Rate rate(1.0f);
    VoiceControls vc;
    vc.gateLevel.y = 0.8;
    accentCircuit2013(vc, 0.8f, true, false, false, 0, rate);
    EXPECT_EQ(vc.gateLevel.y, 0.8);
    accentCircuit2013(vc, 0.8f, true, true, false, 0, rate);
    EXPECT_EQ(vc.gateLevel.y, 0.0);
}

// ---------------------------------------------------------------------------
// Cutoff control voltage

TEST(CutoffControl2013, StaysWithinItsRangeEverywhere)
{
    const float levels[] = { 0.0f, 0.5f, 1.0f };
    int atTop = 0;
    for (float R : levels)
        for (float C : levels)
            for (float E : levels)
                for (float A : { 0.0f, 0.5f, 0.98f })
                    for (double cap : { 0.0, 0.5, 3.0 })
                        for (double env : { 0.0, 0.5, 1.0 })
                            for (double trim : { 0.0, 0.5, 1.0 })
                                for (int flags = 0; flags < 4; ++flags)
                                {
                                    VoiceControls vc;
                                    vc.accentCap.y = cap;
                                    vc.filterEnv.y = env;
                                    vc.bumpSlow = vc.bumpFast = env;
                                    const bool step = flags & 1, held = flags & 2;
                                    AccentShape shape;
                                    // The shape is built by hand rather than by accentCircuit2013,
                                    // so cutoffControl2013 is exercised on its own.
                                    shape.e = step ? 3.45 * A * env : 0.0;
                                    shape.ea = std::pow(shape.e, 0.75);
                                    const SmoothedParameters sp = params(R + 1e-4f, C, E, 0.5f, A);
                                    // The reduced 0.9 gate level is used only when step and held
                                    // are both set.
                                    const double gl = flags == 3 ? 0.9 : 1.0;
                                    const CutoffControl cc = cutoffControl2013(
                                        vc, sp, shape, step, held, resonanceWeight2013(R), 0.31f, gl, trim);
                                    ASSERT_GE(cc.P, 0.0f);
                                    ASSERT_LE(cc.P, 1.4f);
                                    ASSERT_TRUE(std::isfinite(cc.I));
                                    // Counts exact hits of 1.4, so the test also shows that the
                                    // upper clamp is reachable and not just an unused bound.
                                    atTop += cc.P == 1.4f;
                                }
    EXPECT_GT(atTop, 0); // the upper clamp is reached
}

TEST(CutoffControl2013, RisesWithAccent)
{
    VoiceControls vc;
    vc.filterEnv.y = 0.3;
    const SmoothedParameters base = params(0.5f, 0.3f, 0.3f, 0.5f, 0.0f);
    const double a = resonanceWeight2013(0.5f);
    // Reuses one vc and overwrites its accentCap on each call, with step and hold both on, gate
    // level 1 and trim 0.5.
    auto P = [&](float A, double cap, double ea) {
        SmoothedParameters sp = base;
        sp.accent = A;
        vc.accentCap.y = cap;
        AccentShape shape;
        shape.ea = ea;
        return cutoffControl2013(vc, sp, shape, true, true, a, 0.31f, 1.0, 0.5).P;
    };
    // With no accent, no charge and no shape, P must already be above 0, so the rises below are
    // measured from a positive base.
    float previous = P(0.0f, 0.0, 0.0);
    EXPECT_GT(previous, 0.0f);
    for (float A : { 0.25f, 0.5f, 0.75f, 0.98f })
    {
        const float p = P(A, 0.4, std::pow(3.45 * 0.3 * A, 0.75));
        EXPECT_GT(p, previous) << "accent " << A;
        EXPECT_LT(p, 1.4f) << "accent " << A; // still below the clamp
        previous = p;
    }
    EXPECT_GT(P(0.8f, 0.6, 0.5), P(0.8f, 0.3, 0.5)); // a charged capacitor opens it further
}

// Same knobs and no accent shape; only the gate level argument changes, 1.0 against 0.9.
TEST(CutoffControl2013, LowGateLevelRaisesTheEnvelopeThreshold)
{
    VoiceControls vc;
    vc.filterEnv.y = 0.5;
    const SmoothedParameters sp = params(0.3f, 0.4f, 0.8f, 0.5f, 0.0f);
    const AccentShape none;
    const double a = resonanceWeight2013(0.3f);
    const float open = cutoffControl2013(vc, sp, none, false, false, a, 0.31f, 1.0, 0.5).P;
    const float held = cutoffControl2013(vc, sp, none, false, false, a, 0.31f, 0.9, 0.5).P;
    EXPECT_LT(held, open);
}

// ---------------------------------------------------------------------------
// VCA level

TEST(VcaLevel2013, FollowsTheEnvelopeAndAddsTheAccent)
{
    // 2000 samples let the followed values settle. The plain voice then gives 2 x vcaEnv x
    // sustainLevel = 0.8, and the accented one adds its vcaAccent scaled by 0.9 to vcaEnv before
    // the same product.
    const Laws2013Rate rate(1.0f);
    const SmoothedParameters sp = params(0.5f, 0.5f, 0.5f, 0.5f, 0.9f);
    VoiceControls plain, accented;
    plain.vcaEnv.y = accented.vcaEnv.y = 0.5;
    plain.sustainLevel.y = accented.sustainLevel.y = 0.8;
    plain.vcaAccent.y = 0.3; // no accent envelope: falls to 0 and stays clamped
    double fPlain = 0.0, fAccent = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        fPlain = vcaLevel2013(plain, sp, 0.0, rate);
        fAccent = vcaLevel2013(accented, sp, 1.0, rate);
    }
    EXPECT_EQ(plain.vcaAccent.y, 0.0);
    EXPECT_NEAR(fPlain, 2.0 * 0.5 * 0.8, 1e-4);
    EXPECT_GT(accented.vcaAccent.y, 0.1);
    EXPECT_NEAR(fAccent, 2.0 * (0.9 * accented.vcaAccent.y + 0.5) * 0.8, 1e-3);
}

// ---------------------------------------------------------------------------
// Noise and clicks

TEST(VcaNoise2013, SequenceFromTheSeedIsRepeatableAndCentred)
{
    // Two generators built by default share seed 22222 and must match sample for sample. Over
    // 200000 values the output must stay within [-1, 1] (with 0.001 slack), come within 0.01 of
    // both ends and average near 0.
    VcaNoise a, b;
    EXPECT_EQ(a.state, 22222u);
    double sum = 0.0, lo = 1.0, hi = -1.0;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
    {
        const float v = a.next();
        ASSERT_EQ(v, b.next()) << "at " << i;
        sum += v;
        lo = std::min(lo, double(v));
        hi = std::max(hi, double(v));
    }
    EXPECT_GE(lo, -1.001);
    EXPECT_LE(hi, 1.001);
    EXPECT_LT(lo, -0.99); // uses the whole range
    EXPECT_GT(hi, 0.99);
    EXPECT_NEAR(sum / n, 0.0, 0.01);

    VoiceControls vc;
    VcaNoise c;
    // With vcaEnv at its default the term is exactly 0; at vcaEnv 1 it stays within about 1e-4.
    EXPECT_EQ(vcaNoiseTerm2013(c, vc), 0.0); // silent while the VCA is closed
    vc.vcaEnv.y = 1.0;
    for (int i = 0; i < 1000; ++i)
        EXPECT_LE(std::fabs(vcaNoiseTerm2013(c, vc)), 1.001e-4);
}

TEST(ClickGenerator, RepeatsUnderTheSameSeedAndDiesAway)
{
    const Laws2013Rate rate(1.0f);
    // Renders 3000 samples with a trigger every 1000, so identical seeds must give identical
    // vectors and a different seed a different one.
    auto render = [&](unsigned seed) {
        CRandom random;
        random.seed(seed);
        ClickGenerator g;
        std::vector<double> out;
        for (int i = 0; i < 3000; ++i)
            out.push_back(g.process(i % 1000 == 0, rate, random));
        return out;
    };
    const std::vector<double> a = render(22222), b = render(22222), c = render(12345);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    CRandom random;
    random.seed(7);
    ClickGenerator g;
    // A single trigger sets a level in [0, 1); the following 500 untriggered outputs must be
    // nonzero and no larger than 0.01 of that level.
    g.process(true, rate, random);
    const double L = g.level.y;
    EXPECT_GE(L, 0.0);
    EXPECT_LT(L, 1.0);
    double peak = 0.0;
    for (int i = 0; i < 500; ++i)
        peak = std::max(peak, std::fabs(g.process(false, rate, random)));
    EXPECT_GT(peak, 0.0);
    EXPECT_LE(peak, 0.01 * L); // |2n - lowpass| <= 2, times 0.005
    // The level falls by 0.99 per sample, the clickLevelFall base at t = 1, so 0.99^500 leaves
    // about 0.0066 of it.
    EXPECT_NEAR(g.level.y, L * std::pow(0.99, 500), 1e-4);
}

} // namespace
} // namespace kov3
