/*
 * Tests the oscillator engines one sample at a time. Each test builds an OscInput with the fixture
 * helper, gets the step `w` and period `p` from oscPitch for the current OscillatorState, then
 * calls an engine, which returns the sample and advances that same state. The checks cover which
 * wavetable set and factor each engine and mode reads, how the phase and drift factors move across
 * wraps, silence for unknown modes, bounds and loudness, the two state resets, vibrato, and that
 * outputs repeat exactly. oscPitch is always called on the state before the engine call it feeds,
 * so each engine reads a pitch computed from the pre-advance state.
 */
#include "engine/Oscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kov3;

namespace {

using EngineFn = float (*)(OscillatorState&, const Wavetables&, const OscInput&, const OscPitch&);

class OscillatorTest : public ::testing::Test
{
protected:
    // A failed assertion here stops the test body, so no test runs on incomplete tables.
    void SetUp() override { ASSERT_TRUE(tables.complete()); }
    void TearDown() override { releaseWavetables(tables); }

    // sampleRate is 44100 / timeScale, so timeScale 0.5 gives 88200 Hz. Tuning 0.5 leaves `hz`
    // unchanged, as PitchTuningAndVibrato shows. vcoOffset 0.5 keeps the period scale at 1, where
    // 0.6 gives 1.2. Zero flutter keeps the pitch steady.
    static OscInput input(int vcoMode, bool square, double hz = 110.0, float timeScale = 1.0f)
    {
        OscInput in;
        in.frequencyHz = hz;
        in.tuning = 0.5f;
        in.waveform = square ? 1.0f : 0.0f;
        in.vcoMode = vcoMode;
        in.vcoFlutter = 0.0f;
        in.vcoOffset = 0.5f;
        in.timeScale = timeScale;
        in.sampleRate = 44100.0 / timeScale;
        return in;
    }

    // Each TEST_F gets a fresh fixture, so the tables are built for every test and released in
    // TearDown.
    Wavetables tables = createWavetables();
};

// One table row: which set is read, at which period, with which output
// factor, and by how much the phase advances (the drift product).
struct Row
{
    const char* label;
    EngineFn fn;
    int mode;
    bool square;
    int set;            // 0 saw, 1 square, 2 xsaw, 3 xsqu
    // Scales pitch.p before the table read. At 300 Hz the period is 147 samples, so 0.8 reads the
    // set as if the period were about 117.6.
    double periodScale;
    float factor;
    // The expected phase after one call is 0.3 + pitch.w × drift. A value of 1.0 means the phase
    // advances by the bare step.
    double drift;
};

// These are the default cycle and companion drift factors that resetForEngineReset restores. Their
// product is 1.00220105, a step 0.22 % above pitch.w.
const double kD1 = 1.0015, kD2 = 1.0007;

// Every row pins one engine and mode to a set, period scale, output factor and drift. A row that
// names the wrong set fails because the four sets differ at period 147.
const Row kRows[] = {
    { "2013 m0 square", oscEngine2013, 0, true, 3, 1.0, -1.5f, kD1 * kD2 },
    { "2013 m0 saw", oscEngine2013, 0, false, 2, 1.0, -1.4f, kD1 * kD2 },
    { "2013 m1 square", oscEngine2013, 1, true, 3, 1.0, -1.1f, kD1 },
    { "2013 m1 saw", oscEngine2013, 1, false, 2, 1.0, -1.0f, kD1 },
    { "2013 m2 square", oscEngine2013, 2, true, 1, 1.0, 0.75f, kD1 },
    { "2013 m2 saw", oscEngine2013, 2, false, 0, 1.0, 0.75f, kD1 },
    { "e2 m0 square", oscEngine2, 0, true, 3, 1.0, -1.0f, kD1 },
    { "e2 m1 saw", oscEngine2, 1, false, 2, 1.0, -1.0f, kD1 * kD2 },
    { "e2 m2 square", oscEngine2, 2, true, 1, 1.0, -1.0f, kD1 },
    { "e2 m2 saw", oscEngine2, 2, false, 0, 1.0, -1.0f, kD1 },
    { "e1 m0 square", oscEngine1, 0, true, 3, 0.8, -1.5f, kD1 },
    { "e1 m1 saw", oscEngine1, 1, false, 2, 1.0, -1.0f, 1.0 },
    { "e1 m2 saw", oscEngine1, 2, false, 2, 1.2, -1.0f, kD1 },
    { "e6 m1 square", oscEngine6, 1, true, 1, 1.0, -1.0f, kD1 },
    { "e6 m2 saw", oscEngine6, 2, false, 2, 1.0, -1.0f, kD1 },
    { "e7 m1 square", oscEngine7, 1, true, 3, 1.0, -1.0f, kD1 * kD2 },
    { "e7 m2 saw", oscEngine7, 2, false, 0, 1.0, 0.75f, kD1 * kD1 },
    { "e3 m0 square", oscEngine3, 0, true, 3, 0.8, -1.5f, kD1 },
    { "e3 m2 square", oscEngine3, 2, true, 3, 1.2, -1.5f, kD1 },
    { "e3 m3 square", oscEngine3, 3, true, 1, 1.0, 0.75f, kD1 * kD1 },
};

// The expected value reads the table at the pre-call phase 0.3. An engine that advanced before
// reading would miss the float comparison.
TEST_F(OscillatorTest, TableRowsReadBeforeTheAdvance)
{
    const WavetableSet* sets[] = { tables.saw, tables.square, tables.xsaw, tables.xsqu };
    for (const Row& r : kRows)
    {
        // 300 Hz: period 147, where all four sets have distinct cycles.
        OscillatorState s;
        // At 300 Hz the step is about 0.0068, so starting at 0.3 cannot wrap in one call.
        s.vcoPhase = 0.3f;
        const OscInput in = input(r.mode, r.square, 300.0);
        const OscPitch pitch = oscPitch(s, in);
        const float out = r.fn(s, tables, in, pitch);
        const float expected = r.factor * sets[r.set]->read(pitch.p * r.periodScale, 0.3f);
        EXPECT_FLOAT_EQ(out, expected) << r.label;
        EXPECT_NEAR(s.vcoPhase, 0.3 + pitch.w * r.drift, 1e-7) << r.label;
    }
}

TEST_F(OscillatorTest, UnknownModeIsSilentAndHoldsThePhase)
{
    // oscEngine6 also rejects mode 0. Mode 2000 counts as unknown for oscEngine2 but not for
    // oscEngine2013.
    const struct { EngineFn fn; int mode; } cases[] = {
        { oscEngine2013, 3 }, { oscEngine2, 3 }, { oscEngine1, 3 }, { oscEngine6, 0 },
        { oscEngine6, 3 }, { oscEngine7, 3 }, { oscEngine3, 5 }, { oscEngine2, 2000 },
    };
    for (const auto& c : cases)
        for (bool square : { false, true })
        {
            OscillatorState s;
            s.vcoPhase = 0.42f;
            const OscInput in = input(c.mode, square);
            // At 110 Hz, 100 samples would move any advancing phase by about 0.25, so the phase
            // check below catches even a slow advance.
            for (int i = 0; i < 100; ++i)
                EXPECT_EQ(c.fn(s, tables, in, oscPitch(s, in)), 0.0f) << "mode " << c.mode;
            EXPECT_EQ(s.vcoPhase, 0.42f) << "mode " << c.mode;
            EXPECT_EQ(s.cycleDrift, OscillatorState::kCycleDrift);
        }
}

// Times (in samples, fractional) at which the phase passed 1.
std::vector<double> wrapTimes(OscillatorState& s, const Wavetables& t, EngineFn fn, const OscInput& in, int samples)
{
    std::vector<double> times;
    for (int n = 0; n < samples; ++n)
    {
        const double before = s.vcoPhase;
        fn(s, t, in, oscPitch(s, in));
        const double after = s.vcoPhase;
        // A drop in phase marks a wrap. The crossing is interpolated linearly. For example, before
        // 0.99 and after 0.01 gives (0.01) / (0.02) = 0.5, so the wrap is logged at n + 0.5.
        if (after < before)
            times.push_back(n + (1.0 - before) / (after + 1.0 - before));
    }
    return times;
}

TEST_F(OscillatorTest, Engine2Mode1RepeatsEveryFourCycles)
{
    OscillatorState s;
    const OscInput in = input(1, false, 110.0);
    // The nominal period is 1/w ≈ 400.9 samples, so 20000 samples give about 49 wraps, above the
    // 40 asserted.
    const double w = 110.0 / 44100.0;
    const std::vector<double> times = wrapTimes(s, tables, oscEngine2, in, 20000);
    ASSERT_GE(times.size(), 40u);
    // Drift product of cycle k (the first cycle starts at phase 0).
    const double g[4] = { kD1 * kD2, kD2 / kD1, kD1 / kD2, 1.0 / (kD1 * kD2) };
    EXPECT_NEAR(times[0], 1.0 / (w * g[0]), 0.01);
    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_NEAR(times[k] - times[k - 1], 1.0 / (w * g[k % 4]), 0.01) << "cycle " << k;
    // Four different periods, so a quarter of the note frequency is present.
    double shortest = 1e9, longest = 0.0;
    for (size_t k = 1; k <= 4; ++k)
    {
        shortest = std::min(shortest, times[k] - times[k - 1]);
        longest = std::max(longest, times[k] - times[k - 1]);
    }
    // The expected periods are 400.03, 401.23, 400.59 and 401.79 samples. Longest minus shortest
    // is about 1.76, which clears the 1.5 threshold.
    EXPECT_GT(longest - shortest, 1.5);
}

TEST_F(OscillatorTest, Engine7DriftFactorsFormAnEightCyclePattern)
{
    OscillatorState s;
    // Starting the third factor at 1.0003 makes each flip show as crossing 1.0.
    s.thirdDrift = 1.0003; // make the third factor visible
    const OscInput in = input(1, true, 400.0);
    double third[9];
    int wraps = 0;
    third[0] = s.thirdDrift;
    // At 400 Hz a cycle is about 110 samples, so eight wraps take roughly 880 of the 20000 allowed
    // samples.
    for (int n = 0; n < 20000 && wraps < 8; ++n)
    {
        const float before = s.vcoPhase;
        oscEngine7(s, tables, in, oscPitch(s, in));
        if (s.vcoPhase < before)
            third[++wraps] = s.thirdDrift;
    }
    ASSERT_EQ(wraps, 8);
    // The third factor flips at every fourth wrap only.
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(third[k] > 1.0, k < 4 || k == 8) << "after wrap " << k;
    // After eight wraps all three factors are back at their starting values, which closes the
    // pattern.
    EXPECT_DOUBLE_EQ(s.cycleDrift, kD1);
    EXPECT_DOUBLE_EQ(s.companionDrift, kD2);
    EXPECT_DOUBLE_EQ(s.thirdDrift, 1.0003);
}

TEST_F(OscillatorTest, Mode2000IsBoundedAndAudible)
{
    // The time scales 1, 0.91875 and 0.459375 correspond to 44.1, 48 and 96 kHz.
    for (bool square : { false, true })
        for (float ts : { 1.0f, 0.91875f, 0.459375f })
            for (double hz : { 20.0, 110.0, 880.0, 5000.0 })
            {
                OscillatorState s;
                const OscInput in = input(2000, square, hz, ts);
                double sumSq = 0.0;
                const int n = 20000;
                for (int i = 0; i < n; ++i)
                {
                    const float v = oscEngine2013(s, tables, in, oscPitch(s, in));
                    ASSERT_TRUE(std::isfinite(v));
                    // The peak limit depends on the waveform: 0.5 for square and 0.8 for saw.
                    ASSERT_LE(std::fabs(v), square ? 0.5f : 0.8f) << hz << " Hz ts " << ts;
                    sumSq += double(v) * v;
                }
                EXPECT_GT(std::sqrt(sumSq / n), 0.01) << (square ? "square " : "saw ") << hz << " Hz ts " << ts;
            }
}

TEST_F(OscillatorTest, AnalogModelsAreBoundedAndAudible)
{
    const struct { EngineFn fn; int mode; } cases[] = {
        { oscEngine7, 0 }, { oscEngine7, 1000 }, { oscEngine3, 4 }, { oscEngine3, 1000 },
    };
    for (const auto& c : cases)
        for (bool square : { false, true })
        {
            OscillatorState s;
            const OscInput in = input(c.mode, square, 55.0);
            double sumSq = 0.0;
            for (int i = 0; i < 20000; ++i)
            {
                const float v = c.fn(s, tables, in, oscPitch(s, in));
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_LE(std::fabs(v), 1.0f);
                sumSq += double(v) * v;
            }
            // A mean square above 1e-4 means the RMS is above 0.01.
            EXPECT_GT(sumSq / 20000, 1e-4) << "mode " << c.mode << (square ? " square" : " saw");
        }
}

TEST_F(OscillatorTest, AnalogSquareRetunesConstantsUntilEngineReset)
{
    OscillatorState s;
    s.vcoPhase = 0.25f;
    const OscInput in = input(0, true);
    // One call in analog mode 0 with a square wave moves these constants away from their reset
    // defaults.
    oscEngine7(s, tables, in, oscPitch(s, in));
    EXPECT_EQ(s.thresholdConstant, 0.305f);
    EXPECT_EQ(s.clipLevel, 0.305f);
    EXPECT_EQ(s.shaperConstants[1], 0.560488f);
    // The drift factors and flutter angle are knocked off their defaults so the reset has
    // something visible to restore.
    s.cycleDrift = 1.0 / kD1;
    s.companionDrift = 1.0 / kD2;
    s.flutterAngle = 3.0;
    const float phase = s.vcoPhase;
    // The engine reset restores the constants, drift factors and flutter angle, but keeps the
    // phase. Only reset() below clears the phase.
    s.resetForEngineReset();
    EXPECT_EQ(s.thresholdConstant, 0.31f);
    EXPECT_EQ(s.clipLevel, 0.32f);
    EXPECT_EQ(s.shaperConstants[0], 0.54f);
    EXPECT_EQ(s.shaperConstants[2], 0.83f);
    EXPECT_EQ(s.cycleDrift, kD1);
    EXPECT_EQ(s.companionDrift, kD2);
    EXPECT_EQ(s.flutterAngle, 0.0);
    EXPECT_EQ(s.vcoPhase, phase);
    s.reset();
    EXPECT_EQ(s.vcoPhase, 0.0f);
}

TEST_F(OscillatorTest, Mode0FlutterAndOffsetMoveTheTableChoice)
{
    OscillatorState s;
    OscInput in = input(0, true, 300.0);
    in.vcoOffset = 0.6f; // period x 1.2
    s.vcoPhase = 0.3f;
    OscPitch pitch = oscPitch(s, in);
    EXPECT_FLOAT_EQ(oscEngine2(s, tables, in, pitch), -tables.xsqu->read(pitch.p * (2.0 * 0.6f), 0.3f));
    // The flutter angle advances by 0.001 per sample even with vcoFlutter at 0.
    EXPECT_DOUBLE_EQ(s.flutterAngle, 0.001);

    // The 2013 mode 0 pins the drift factors on every sample.
    s.cycleDrift = 0.5;
    s.companionDrift = 0.5;
    in.timeScale = 0.5f;
    in.sampleRate = 88200.0;
    pitch = oscPitch(s, in);
    oscEngine2013(s, tables, in, pitch);
    // At timeScale 0.5 the angle advances by only 0.0005, half the step.
    EXPECT_DOUBLE_EQ(s.flutterAngle, 0.001 + 0.0005);
    EXPECT_EQ(s.companionDrift, kD2);
}

TEST_F(OscillatorTest, Mode1KeepsBothReadings)
{
    OscillatorState s;
    s.vcoPhase = 0.6f;
    OscInput in = input(1, false, 300.0);
    const OscPitch pitch = oscPitch(s, in);
    const float out = oscEngine2013(s, tables, in, pitch);
    // Mode 1 stores both readings: the square one scaled by -1.1 and the saw one by -1. The output
    // is the saw because waveform is 0.
    EXPECT_FLOAT_EQ(s.mode1Square, -1.1f * tables.xsqu->read(pitch.p, 0.6f));
    EXPECT_FLOAT_EQ(s.mode1Saw, -tables.xsaw->read(pitch.p, 0.6f));
    EXPECT_EQ(out, s.mode1Saw);
    in.vcoMode = 2;
    oscEngine2013(s, tables, in, oscPitch(s, in));
    // Leaving mode 1 zeroes both stored readings.
    EXPECT_EQ(s.mode1Square, 0.0f);
    EXPECT_EQ(s.mode1Saw, 0.0f);
}

// Without the VCA noise path the 2013 loop forms only the selected mode-1
// reading: the output, the phase and the drift run as with both.
TEST_F(OscillatorTest, Mode1WithOneReadingRunsAsWithBoth)
{
    for (bool square : { false, true })
    {
        OscillatorState both, one;
        both.vcoPhase = one.vcoPhase = 0.3f;
        OscInput in = input(1, square, 180.0);
        for (int n = 0; n < 2000; ++n)
        {
            // The pitch sweeps from 180 Hz to about 280 Hz, so the period changes every sample.
            in.frequencyHz = 180.0 + 0.05 * n; // crosses into other table cycles
            const float a = oscEngine2013(both, tables, in, oscPitch(both, in), true);
            const float b = oscEngine2013(one, tables, in, oscPitch(one, in), false);
            ASSERT_EQ(a, b) << "square " << square << " sample " << n;
            ASSERT_EQ(both.vcoPhase, one.vcoPhase);
            ASSERT_EQ(both.cycleDrift, one.cycleDrift);
            ASSERT_EQ(square ? both.mode1Square : both.mode1Saw, square ? one.mode1Square : one.mode1Saw);
        }
    }
}

TEST_F(OscillatorTest, PitchTuningAndVibrato)
{
    OscillatorState s;
    OscInput in = input(1, false, 220.0);
    in.tuning = 0.0f;
    // Tuning 0 halves the 220 Hz input and tuning 1 doubles it.
    EXPECT_DOUBLE_EQ(oscPitch(s, in).w, 110.0 / 44100.0);
    in.tuning = 1.0f;
    EXPECT_DOUBLE_EQ(oscPitch(s, in).w, 440.0 / 44100.0);
    in.tuning = 0.5f;
    in.timeScale = 0.5f;
    in.sampleRate = 88200.0;
    const OscPitch pitch = oscPitch(s, in);
    // The period is expressed in 44.1 kHz samples: 0.5 × 88200 / 220 ≈ 200.45.
    EXPECT_DOUBLE_EQ(pitch.p, 0.5 / (220.0 / 88200.0)); // period in 44.1 kHz samples: 200.45

    // The depth rises from 0 on every sample; the offset only applies to
    // flagged steps and stays within 5 Hz.
    OscillatorState v;
    in = input(1, false, 220.0);
    in.vibratoActive = true;
    double maxDev = 0.0;
    for (int n = 1; n <= 44100; ++n)
    {
        const OscPitch p = oscPitch(v, in);
        maxDev = std::max(maxDev, std::fabs(p.w * 44100.0 - 220.0));
        if (n == 1000)
        {
            // The depth moves 5e-5 of the way to 1 on each call. After 1000 calls it reaches 1 −
            // 0.99995^1000 ≈ 0.0488.
            EXPECT_NEAR(v.vibratoDepth, 1.0 - std::pow(1.0 - 5e-5, 1000), 1e-12);
        }
    }
    EXPECT_GT(maxDev, 4.0);
    // Over one second the deviation must exceed 4 Hz but never pass 5 Hz.
    EXPECT_LE(maxDev, 5.0 + 1e-9);
    in.vibratoActive = false;
    // Turning vibrato off restores the exact pitch even though the stored depth is nonzero.
    EXPECT_DOUBLE_EQ(oscPitch(v, in).w, 220.0 / 44100.0);
}

TEST_F(OscillatorTest, PhaseResetOnNote)
{
    OscillatorState s;
    s.vcoPhase = 0.37f;
    // The phase is cleared only when the flag is true.
    oscNoteOnPhaseReset(s, false);
    EXPECT_EQ(s.vcoPhase, 0.37f);
    oscNoteOnPhaseReset(s, true);
    EXPECT_EQ(s.vcoPhase, 0.0f);
}

// A state whose rate coefficients were made for another rate must sound like
// a fresh one at the new rate.
TEST_F(OscillatorTest, RateChangeRefreshesCoefficients)
{
    for (bool square : { false, true })
    {
        OscillatorState stale, fresh;
        const OscInput at44 = input(0, square, 110.0, 1.0f);
        oscEngine7(stale, tables, at44, oscPitch(stale, at44));
        fresh = stale;
        // Clearing the rate coefficients forces `fresh` to compute them at 96 kHz. Exact equality
        // then requires `stale` to notice the rate change and recompute its 44.1 kHz coefficients
        // too.
        fresh.rate = OscRateCoeffs{};
        const OscInput at96 = input(0, square, 110.0, 0.459375f);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(oscEngine7(stale, tables, at96, oscPitch(stale, at96)),
                      oscEngine7(fresh, tables, at96, oscPitch(fresh, at96)));
    }
}

TEST_F(OscillatorTest, SameInputsGiveSameOutput)
{
    const struct { EngineFn fn; int mode; } cases[] = {
        { oscEngine2013, 0 }, { oscEngine2013, 1 }, { oscEngine2013, 2000 }, { oscEngine2, 1 },
        { oscEngine7, 0 }, { oscEngine7, 2 }, { oscEngine3, 1000 },
    };
    for (const auto& c : cases)
    {
        OscInput in = input(c.mode, true, 65.0);
        in.vcoFlutter = 0.7f;
        in.vibratoActive = true;
        OscillatorState a, b;
        for (int i = 0; i < 5000; ++i)
        {
            // The waveform toggles every 1000 samples while flutter and vibrato run. Two separate
            // states must still match bit for bit, so the output depends only on the state and
            // inputs passed in.
            in.waveform = (i / 1000) % 2 ? 1.0f : 0.0f;
            ASSERT_EQ(c.fn(a, tables, in, oscPitch(a, in)), c.fn(b, tables, in, oscPitch(b, in))) << "mode " << c.mode;
        }
    }
}

} // namespace
