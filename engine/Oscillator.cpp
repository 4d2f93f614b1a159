/*
 * Holds the out-of-line oscillator rows of engine modes 1, 3, 6, 7 and 0/8, the rate coefficients
 * and the state resets. Each engine function switches on vcoMode to a row that reads a wavetable
 * set at vcoPhase through readSet, then advances the phase and inverts drift factors when it
 * wraps. The analog and ramp rows first call refreshRate so the cached OscRateCoeffs match
 * timeScale. The analog square overwrites the shared shaper, threshold and clip constants, which
 * then hold until resetForEngineReset restores them.
 */
#include "engine/Oscillator.h"

#include <algorithm>
#include <cmath>

namespace kov3 {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Constants the classic analog square stores on every sample.
constexpr float kAnalogShaper[4] = { 0.55f, 0.560488f, 0.436504f, 0.0f };
constexpr float kAnalogThreshold = 0.305f;

// Exponential gain around k = 0.5: 0.5 gives 1, and 0.55 gives 2^0.4, about 1.32; each step of
// 0.125 in k doubles it.
inline float shaperGain(float k) { return std::exp2((k - 0.5f) * 8.0f); }

// y moves towards x with coefficient k; the offset keeps y away from
// denormals and changes sign at every use.
inline void onePole(double& y, double x, double k, double& offset)
{
    y += (x + offset - y) * k;
    offset = -offset;
}

// Engine mode 1 rows (also engine mode 3's modes 0..2): fixed drift, the
// period scaled per mode.
float engine1Row(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch,
                 double periodScale, double drift)
{
    const bool square = squareSelected(in);
    // Only the period used to choose the table cycle is scaled; the phase still advances by the
    // unscaled w.
    const double period = pitch.p * periodScale;
    const float v = square ? -1.5f * readSet(s, t.xsqu, period, s.vcoPhase) : -readSet(s, t.xsaw, period, s.vcoPhase);
    // The drift passed here is never flipped, since the wrap result is ignored; mode 1 passes 1.0
    // and so runs at exact pitch.
    advance(s, pitch.w * drift);
    return v;
}

// Engine mode 7's mode 2 (engine mode 3's mode 3).
float engine7Mode2(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    const WavetableSet* set = squareSelected(in) ? t.square : t.saw;
    const float v = 0.75f * readSet(s, set, pitch.p, s.vcoPhase);
    // The drift enters squared, and flipDrift3 inverts cycleDrift, so the increment swings by
    // cycleDrift^2 between wraps.
    if (advance(s, pitch.w * (s.cycleDrift * s.cycleDrift)))
        flipDrift3(s);
    return v;
}

} // namespace

// Ramp through the four-sub-step one-pole high-pass (saw of mode 2000 and of
// the classic analog oscillator).
float rampHighpass(OscillatorState& s, double& state, double coeff, double w)
{
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        // The ramp centred on zero, spanning -0.4..0.4.
        const double v = (2.0 * s.vcoPhase - 1.0) * 0.4;
        state += (v - state) * coeff;
        sum += v - state;
        // A quarter of the increment per sub-step, so four sub-steps advance one sample's worth;
        // the drift may flip midway.
        if (advance(s, w * s.cycleDrift * 0.25))
            flipDrift(s);
    }
    return static_cast<float>(sum * 0.25);
}

float mode2000Square(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    const float* k = s.shaperConstants;
    const float g0 = shaperGain(k[0]);
    const float g1 = shaperGain(k[1]);
    const float g2 = shaperGain(k[2]);
    const float g3 = shaperGain(k[3]);
    const float ts = in.timeScale;
    // A negative period is clamped to 0 before the table read.
    const double period = pitch.p < 0.0 ? 0.0 : pitch.p;
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float reading = readSet(s, t.xsaw, period, s.vcoPhase) * 1.4f;
        // Each coefficient is divided by the four sub-steps and scaled by timeScale; the reading
        // is capped at clipLevel first.
        s.shaperA += (std::min(s.clipLevel, reading) - s.shaperA) * 0.02f * g1 * 0.25f * ts;
        const float drive = 75.0f * g0 * s.shaperA;
        s.shaperB += (drive - s.shaperB) * 0.00035f * g2 * 0.25f * ts;
        const float shaped = std::tanh(drive - s.shaperB);
        s.shaperC += (shaped - s.shaperC) * 0.001f * g3 * 0.25f * ts;
        sum += (shaped - s.shaperC) * 0.25f;
        if (advance(s, pitch.w * s.cycleDrift * 0.25))
            flipDrift(s);
    }
    // Each sub-step already carries 0.25, so the result is a sixteenth of the four differences'
    // total.
    return sum * 0.25f;
}

void OscRateCoeffs::prepare(float ts)
{
    timeScale = ts;
    const double t = ts;
    flutterStep = 0.001 * t;
    // Per-sample retention raised to timeScale keeps the time constant in seconds; at t = 1 the
    // coefficient is 0.000625.
    highpass2000 = 1.0 - std::pow(0.9993750000139698, t);
    // t / 4 because the high-pass runs four times per sample.
    rampHighpass = 1.0 - std::pow(0.9975, t / 4.0);
    const double g0 = shaperGain(kAnalogShaper[0]);
    const double g1 = shaperGain(kAnalogShaper[1]);
    const double g2 = shaperGain(kAnalogShaper[2]);
    const double g3 = shaperGain(kAnalogShaper[3]);
    shapeGain0 = g0;
    // The same form as mode 2000's linear coefficients, but compounded over a quarter sample with
    // pow.
    shapeA = 1.0 - std::pow(1.0 - 0.02 * g1, t / 4.0);
    shapeB = 1.0 - std::pow(1.0 - 0.00035 * g2, t / 4.0);
    shapeC = 1.0 - std::pow(1.0 - 0.001 * g3, t / 4.0);
    rampSquare = 1.0 - std::pow(0.99965, t);
}

void OscillatorState::restoreAnalogConstants()
{
    shaperConstants[0] = 0.54f;
    shaperConstants[1] = 0.6f;
    shaperConstants[2] = 0.83f;
    shaperConstants[3] = 0.0f;
    thresholdConstant = 0.31f;
    clipLevel = 0.32f;
}

void OscillatorState::reset()
{
    // The cached coefficients depend only on timeScale, so they survive the reset and refreshRate
    // need not rerun.
    const OscRateCoeffs keep = rate;
    *this = OscillatorState{};
    rate = keep;
}

void OscillatorState::resetForEngineReset()
{
    // Phase, vibrato and filter states are left as they are.
    cycleDrift = kCycleDrift;
    companionDrift = kCompanionDrift;
    thirdDrift = kThirdDrift;
    flutterAngle = 0.0;
    restoreAnalogConstants();
}

float oscEngine1(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    switch (in.vcoMode)
    {
    case 0:
        return engine1Row(s, t, in, pitch, 0.8, OscillatorState::kCycleDrift);
    case 1:
        return engine1Row(s, t, in, pitch, 1.0, 1.0);
    case 2:
        return engine1Row(s, t, in, pitch, 1.2, OscillatorState::kCycleDrift);
    default:
        // Unknown modes return 0 without advancing the phase.
        return 0.0f;
    }
}

float oscEngine6(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    const bool square = squareSelected(in);
    switch (in.vcoMode)
    {
    case 1:
        // Mode 0 falls to the default and is silent in this engine.
        return -readSingleDrift(s, square ? t.square : t.saw, pitch.p, pitch.w);
    case 2:
        return -readSingleDrift(s, square ? t.xsqu : t.xsaw, pitch.p, pitch.w);
    default:
        return 0.0f;
    }
}

float oscEngine7(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    switch (in.vcoMode)
    {
    case 0:
        return oscAnalog(s, in, pitch);
    case 1:
    {
        const float v = readSet(s, squareSelected(in) ? t.xsqu : t.xsaw, pitch.p, s.vcoPhase);
        // The product of all three drift factors sets the increment; flipDrift3 cascades their
        // inversions.
        if (advance(s, pitch.w * (s.cycleDrift * s.companionDrift * s.thirdDrift)))
            flipDrift3(s);
        return -v;
    }
    case 2:
        return engine7Mode2(s, t, in, pitch);
    case 1000:
        return oscRamp(s, in, pitch);
    default:
        return 0.0f;
    }
}

float oscEngine3(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    switch (in.vcoMode)
    {
    case 0:
    case 1:
    case 2:
        // Modes 0..2 delegate to engine 1; 3 and 4 reuse engine 7's modes 2 and 0.
        return oscEngine1(s, t, in, pitch);
    case 3:
        return engine7Mode2(s, t, in, pitch);
    case 4:
        return oscAnalog(s, in, pitch);
    case 1000:
        return oscRamp(s, in, pitch);
    default:
        return 0.0f;
    }
}

float oscEngine08(OscillatorState& s, const Wavetables& t, int vcoMode, float waveform, double period,
                  double periodScale, double w, bool advanceFlutter)
{
    const bool square = waveform > 0.5f;
    const WavetableSet* set = nullptr;
    double mapPeriod = period;
    // Modes 0 and 1 read the plain sets at the scaled period, mode 2 the x sets at the unscaled
    // one; any other mode leaves set null, which reads as 0.
    if (vcoMode == 0 || vcoMode == 1)
    {
        set = square ? t.square : t.saw;
        mapPeriod = period * periodScale;
        if (vcoMode == 0 && advanceFlutter)
            s.flutterAngle += 0.001;
    }
    else if (vcoMode == 2)
    {
        set = square ? t.xsqu : t.xsaw;
    }
    const double reading = readSet(s, set, mapPeriod, s.vcoPhase);
    // The phase runs on in every vcoMode, silent ones included.
    if (advance(s, w * s.cycleDrift * s.companionDrift))
        flipDrift2(s);
    const double W = waveform;
    // Only one side contributes: waveform 0.7 gives 0.7 x reading, while 0.3 gives 0.7 x 1.3 =
    // 0.91 x reading.
    return static_cast<float>(square ? W * reading : (1.0 - W) * 1.3 * reading);
}

float oscAnalog(OscillatorState& s, const OscInput& in, const OscPitch& pitch)
{
    refreshRate(s, in.timeScale);
    if (!squareSelected(in))
        return rampHighpass(s, s.vcoRampHighpass, s.rate.rampHighpass, pitch.w);

    // The analog square retunes the shared constants (the cutoff control
    // reads the threshold); they stay until an engine reset.
    for (int i = 0; i < 4; ++i)
        s.shaperConstants[i] = kAnalogShaper[i];
    s.thresholdConstant = kAnalogThreshold;
    // The clip level takes the same 0.305 as the threshold.
    s.clipLevel = kAnalogThreshold;

    const double clip = s.clipLevel;
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        const double r = 2.0 * s.vcoPhase - 1.0;
        // The min flattens the ramp above the clip, so its upper part sits at 0.305.
        onePole(s.vcoShapeA, std::min(clip, r), s.rate.shapeA, s.vcoShapeAOffset);
        // Formed in single precision before it drives the second one-pole.
        const float u = static_cast<float>(75.0 * s.rate.shapeGain0 * s.vcoShapeA);
        onePole(s.vcoShapeB, u, s.rate.shapeB, s.vcoShapeBOffset);
        const double shaped = std::tanh(u - s.vcoShapeB);
        onePole(s.vcoShapeC, shaped, s.rate.shapeC, s.vcoShapeCOffset);
        sum += (shaped - s.vcoShapeC) * 0.25;
        if (advance(s, pitch.w * s.cycleDrift * 0.25))
            flipDrift(s);
    }
    return static_cast<float>(sum * 0.25);
}

float oscRamp(OscillatorState& s, const OscInput& in, const OscPitch& pitch)
{
    refreshRate(s, in.timeScale);
    const double r = 2.0 * s.vcoPhase - 1.0;
    double out;
    if (squareSelected(in))
    {
        onePole(s.vcoShapeB, r, s.rate.rampSquare, s.vcoShapeBOffset);
        const double d = r - s.vcoShapeB;
        // At w = 0.005 the tanh slope is 50 and the offset k is 1.9; higher pitches flatten the
        // slope and raise k.
        const double k = 100.0 * pitch.w + 1.4;
        out = 0.25 * (std::tanh((55.0 - 1000.0 * pitch.w) * d + k) - k);
    }
    else
    {
        out = 0.25 * r;
    }
    // The ramp model advances once per call, without sub-steps, using all three drift factors.
    if (advance(s, pitch.w * (s.cycleDrift * s.companionDrift * s.thirdDrift)))
        flipDrift3(s);
    return static_cast<float>(out);
}

} // namespace kov3
