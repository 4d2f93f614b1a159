#pragma once
#include "engine/Wavetable.h"

#include <cmath>

namespace kov3 {

// Coefficients of the oscillator that depend only on timeScale. They are
// refreshed by the per-sample functions whenever timeScale changes, so the
// pow() calls run once per rate change instead of once per sample; the values
// are the same expressions evaluated per sample would give.
struct OscRateCoeffs
{
    float timeScale = -1.0f;       // rate the values below belong to
    double flutterStep = 0.0;      // radians per sample of the flutter angle
    double highpass2000 = 0.0;     // saw of mode 2000
    double rampHighpass = 0.0;     // saw of the classic analog oscillator
    double shapeA = 0.0;           // classic analog square, three one-poles
    double shapeB = 0.0;
    double shapeC = 0.0;
    double shapeGain0 = 0.0;       // G(k0) of the classic analog square
    double rampSquare = 0.0;       // square of the ramp model

    void prepare(float timeScale);
};

// Every running value of the oscillator. Plain members: the render loops and
// the cutoff control (which reads thresholdConstant) use them directly.
struct OscillatorState
{
    static constexpr double kCycleDrift = 1.0015;
    static constexpr double kCompanionDrift = 1.0007;
    static constexpr double kThirdDrift = 1.0;
    static constexpr double kVibratoRate = 8.0;        // Hz
    static constexpr double kVibratoDepthRise = 5e-5;  // per sample
    static constexpr double kDenormalOffset = 1e-5;

    float vcoPhase = 0.0f;                  // 0..1
    double cycleDrift = kCycleDrift;        // or its inverse
    double companionDrift = kCompanionDrift;
    double thirdDrift = kThirdDrift;
    double flutterAngle = 0.0;              // radians
    double vibratoPhase = 0.0;              // 0..1
    double vibratoDepth = 0.0;              // 0..1, cleared by every trigger

    // Mode 2000: waveshaper states (single precision) and the saw high-pass.
    float shaperA = 0.0f;
    float shaperB = 0.0f;
    float shaperC = 0.0f;
    double sawHighpass = 0.0;

    // Classic analog oscillator and ramp model (one-poles with sign-flipping
    // anti-denormal offsets).
    double vcoShapeA = 0.0, vcoShapeAOffset = kDenormalOffset;
    double vcoShapeB = 0.0, vcoShapeBOffset = kDenormalOffset;
    double vcoShapeC = 0.0, vcoShapeCOffset = kDenormalOffset;
    double vcoRampHighpass = 0.0;

    // Analog oscillator constants: shaperConstants k0..k3, thresholdConstant
    // kT (also read by the cutoff control) and clipLevel k4.
    float shaperConstants[4] = { 0.54f, 0.6f, 0.83f, 0.0f };
    float thresholdConstant = 0.31f;
    float clipLevel = 0.32f;

    // The two readings of 2013 mode 1 (the VCA noise path uses their
    // difference); 0 in every other 2013 mode.
    float mode1Square = 0.0f;
    float mode1Saw = 0.0f;

    OscRateCoeffs rate;

    // The table cycles last read (two: some rows read two sets per sample).
    CycleChoice cycles[2];

    // Cache of the tuning multiplier for the last smoothed tuning value.
    float lastTuning = 0.5f;
    double tuningMultiplier = 1.0;

    // The vibrato's phase step for the rate it was formed at.
    double vibratoRate = 0.0;
    double vibratoStep = 0.0;

    // Everything back to the values after initialisation.
    void reset();
    // What an engine reset does: drift factors and analog constants back to
    // their defaults, flutter angle 0; the phase runs on.
    void resetForEngineReset();
    // Restores the analog oscillator constants only.
    void restoreAnalogConstants();
};

// What a render loop hands the oscillator for one sample.
struct OscInput
{
    double frequencyHz = 110.0;  // glide frequency (without vibrato)
    float tuning = 0.5f;         // smoothed, 0.5 = no transposition
    float waveform = 0.0f;       // smoothed, above 0.5 = square
    int vcoMode = 1;
    float vcoFlutter = 0.0f;
    float vcoOffset = 0.5f;
    float timeScale = 1.0f;      // 44100 / sampleRate
    double sampleRate = 44100.0;
    bool vibratoActive = false;  // useVibrato on and the step is a vibrato step
};

// Phase increment per sample and period in samples at 44.1 kHz.
struct OscPitch
{
    double w = 0.0;
    double p = 0.0;
};

// Vibrato, tuning and phase increment, once per sample before the oscillator.
// depthRise is the per-sample rise of the vibrato depth (the constant 5e-5;
// engine mode 7 passes 5e-5 * timeScale).
// Inline: every render loop calls it once per sample.
inline OscPitch oscPitch(OscillatorState& s, const OscInput& in,
                         double depthRise = OscillatorState::kVibratoDepthRise);

inline OscPitch oscPitch(OscillatorState& s, const OscInput& in, double depthRise)
{
    s.vibratoDepth += (1.0 - s.vibratoDepth) * depthRise;
    if (in.sampleRate != s.vibratoRate)
    {
        s.vibratoRate = in.sampleRate;
        s.vibratoStep = OscillatorState::kVibratoRate / in.sampleRate;
    }
    s.vibratoPhase += s.vibratoStep;
    if (s.vibratoPhase >= 1.0)
        s.vibratoPhase -= 1.0;
    const double vibrato = in.vibratoActive ? 5.0 * std::sin(6.283185307179586 * s.vibratoPhase) * s.vibratoDepth : 0.0;
    // The smoothed tuning settles on a fixed value, so the multiplier is
    // recomputed only when it moves.
    if (in.tuning != s.lastTuning)
    {
        s.lastTuning = in.tuning;
        s.tuningMultiplier = std::exp2(2.0 * in.tuning - 1.0);
    }
    const double multiplier = s.tuningMultiplier;
    OscPitch out;
    out.w = (in.frequencyHz + vibrato) * multiplier / in.sampleRate;
    out.p = in.timeScale / out.w;
    return out;
}

// One output sample of each engine's oscillator; the phase advances once per
// call (four sub-steps in the analog models). The result is before vcoLevel.
// An unknown vcoMode returns 0 and leaves the phase where it is.
inline float oscEngine2013(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch); // modes 0, 1, 2, 2000
// In mode 1 oscEngine2013 forms both readings (mode1Square, mode1Saw) for
// the VCA noise path; with bothReadings false only the selected one.
inline float oscEngine2013(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch,
                           bool bothReadings);
inline float oscEngine2(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch);    // modes 0, 1, 2
float oscEngine1(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch);    // modes 0, 1, 2
float oscEngine6(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch);    // modes 1, 2
float oscEngine7(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch);    // modes 0, 1, 2, 1000
float oscEngine3(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch);    // modes 0..4, 1000

// ---- building blocks of the oscillator rows (inline: the hot rows of
// engine modes 2, 4 and 5 run in the render loops themselves)

inline void refreshRate(OscillatorState& s, float timeScale)
{
    if (s.rate.timeScale != timeScale)
        s.rate.prepare(timeScale);
}

// Table read through the voice's remembered cycle; `which` tells the
// oscillators that read two sets per sample apart.
inline float readSet(OscillatorState& s, const WavetableSet* set, double period, float phase, int which = 0)
{
    return set != nullptr ? s.cycles[which].read(*set, period, phase) : 0.0f;
}

// Advances the phase; true when it wrapped.
inline bool advance(OscillatorState& s, double increment)
{
    float phase = static_cast<float>(s.vcoPhase + increment);
    const bool wrapped = phase > 1.0f;
    if (wrapped)
        phase -= 1.0f;
    s.vcoPhase = phase;
    return wrapped;
}

inline void flipDrift(OscillatorState& s) { s.cycleDrift = 1.0 / s.cycleDrift; }

// Two factors: the companion flips every second wrap (four-cycle pattern).
inline void flipDrift2(OscillatorState& s)
{
    s.cycleDrift = 1.0 / s.cycleDrift;
    if (s.cycleDrift > 1.0)
        s.companionDrift = 1.0 / s.companionDrift;
}

// Three factors, each flipping at every second flip of the one before.
inline void flipDrift3(OscillatorState& s)
{
    s.cycleDrift = 1.0 / s.cycleDrift;
    if (s.cycleDrift > 1.0)
    {
        s.companionDrift = 1.0 / s.companionDrift;
        if (s.companionDrift > 1.0)
            s.thirdDrift = 1.0 / s.thirdDrift;
    }
}

inline bool squareSelected(const OscInput& in) { return in.waveform > 0.5f; }

// Table read at the current phase, advanced by w * cycleDrift with the drift
// inverted on each wrap: the shape most classic rows share.
inline float readSingleDrift(OscillatorState& s, const WavetableSet* set, double period, double w)
{
    const float v = readSet(s, set, period, s.vcoPhase);
    if (advance(s, w * s.cycleDrift))
        flipDrift(s);
    return v;
}

// The out-of-line pieces the inline rows use.
float rampHighpass(OscillatorState& s, double& state, double coeff, double w);
float mode2000Square(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch);

// The period scaled by the offset and the flutter. Without flutter the
// product is a zero whatever the sine, so the sine is skipped (every
// sample of the default sound); the angle runs on, so turning flutter up
// continues where it would have.
inline double flutteredPeriod(OscillatorState& s, const OscInput& in, double p) noexcept
{
    const double flutter = in.vcoFlutter == 0.0f ? 0.0 : 0.05 * in.vcoFlutter * std::sin(s.flutterAngle);
    const double scale = 2.0 * in.vcoOffset + flutter;
    s.flutterAngle += s.rate.flutterStep;
    return p * scale;
}

inline float oscEngine2013(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch,
                           bool bothReadings)
{
    refreshRate(s, in.timeScale);
    const bool square = squareSelected(in);
    if (in.vcoMode != 1)
    {
        s.mode1Square = 0.0f;
        s.mode1Saw = 0.0f;
    }
    switch (in.vcoMode)
    {
    case 0:
    {
        s.cycleDrift = OscillatorState::kCycleDrift;
        s.companionDrift = OscillatorState::kCompanionDrift;
        const double period = flutteredPeriod(s, in, pitch.p);
        const float v = square ? readSet(s, t.xsqu, period, s.vcoPhase) * -1.5f
                               : readSet(s, t.xsaw, period, s.vcoPhase) * -1.4f;
        if (advance(s, pitch.w * (OscillatorState::kCycleDrift * OscillatorState::kCompanionDrift)))
            s.cycleDrift = 1.0 / OscillatorState::kCycleDrift; // overwritten next sample
        return v;
    }
    case 1:
    {
        // Only the VCA noise path reads both; without it the reading not
        // selected keeps its last value, which nothing reads.
        if (bothReadings || square)
            s.mode1Square = readSet(s, t.xsqu, pitch.p, s.vcoPhase) * -1.1f;
        if (bothReadings || !square)
            s.mode1Saw = -readSet(s, t.xsaw, pitch.p, s.vcoPhase, 1);
        if (advance(s, pitch.w * s.cycleDrift))
            flipDrift(s);
        return square ? s.mode1Square : s.mode1Saw;
    }
    case 2:
        return readSingleDrift(s, square ? t.square : t.saw, pitch.p, pitch.w) * 0.75f;
    case 2000:
        if (square)
            return mode2000Square(s, t, in, pitch);
        return rampHighpass(s, s.sawHighpass, s.rate.highpass2000, pitch.w);
    default:
        return 0.0f;
    }
}

inline float oscEngine2013(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    return oscEngine2013(s, t, in, pitch, true);
}

inline float oscEngine2(OscillatorState& s, const Wavetables& t, const OscInput& in, const OscPitch& pitch)
{
    refreshRate(s, in.timeScale);
    const bool square = squareSelected(in);
    switch (in.vcoMode)
    {
    case 0:
    {
        const double period = flutteredPeriod(s, in, pitch.p);
        return -readSingleDrift(s, square ? t.xsqu : t.xsaw, period, pitch.w);
    }
    case 1:
    {
        const float v = readSet(s, square ? t.xsqu : t.xsaw, pitch.p, s.vcoPhase);
        if (advance(s, pitch.w * (s.cycleDrift * s.companionDrift)))
            flipDrift2(s);
        return -v;
    }
    case 2:
        return -readSingleDrift(s, square ? t.square : t.saw, pitch.p, pitch.w);
    default:
        return 0.0f;
    }
}

// Engine modes 0 and 8, which form their own pitch: `period` is the whole
// samples of one cycle at the running rate, already scaled by the model's
// rate class (`periodScale`, for the rows that read wtsquare / wtsaw), and w
// the phase increment. The waveform knob blends 1.3 x saw with the square.
// advanceFlutter moves the flutter angle as engine mode 0 does in vcoMode 0.
float oscEngine08(OscillatorState& s, const Wavetables& t, int vcoMode, float waveform, double period,
                  double periodScale, double w, bool advanceFlutter);

// The building blocks the engine functions share, for loops that need them
// on their own.
float oscAnalog(OscillatorState& s, const OscInput& in, const OscPitch& pitch); // classic analog oscillator
float oscRamp(OscillatorState& s, const OscInput& in, const OscPitch& pitch);   // ramp model (mode 1000)

// NoteOn with velocity above 0, or a new non-slid sequencer note.
inline void oscNoteOnPhaseReset(OscillatorState& s, bool vcoPhaseReset)
{
    if (vcoPhaseReset)
        s.vcoPhase = 0.0f;
}

} // namespace kov3
