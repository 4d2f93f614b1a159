#pragma once
// Control laws of the classic model of the earlier product generation
// (engine mode 0, "KOV2", and engine mode 8), in the order its render loop
// calls them:
//
//   gate08 (-> gl)
//   vcaEnvelope08
//   envelopes08 (decayEnv, slowEnv)
//   accentCircuit08 (-> Ta)
//   glide08 (-> frequency)
//   ... oscillator (oscEngine08) ...
//   cutoffControl08 (-> P), cutoffCoefficient08 (-> c, feedback and gain)
//   ... ladder (runOutputRateLadder, outputRateLadderBlend) ...
//   vca08, outputClip08
//
// Unlike the other classic models these envelopes are integrated with the
// Runge-Kutta stage and time constants in seconds, and the per-sample
// coefficients are not scaled by the rate: the model was tuned that way.

#include "engine/Filter303.h"
#include "engine/LawsClassic.h"
#include "engine/ModelConstants.h"

#include <algorithm>
#include <cmath>

namespace kov3 {

// Running states of engine modes 0 and 8 beyond the shared voice states
// (vcaEnv, gateLevel, accentSweep), engine mode 2's decayEnv and the filter.
struct Mode08State
{
    OnePole vcaLag;              // lagged copy of vcaEnv
    OnePole slowEnv;             // second envelope, decays over 5 s
    OnePole classicAccentCap;    // this model's accent capacitor ...
    OnePole classicAccentLag;    // ... and its lagged copy
    OnePole accentCharge;        // accent charge that drives the VCA ...
    OnePole accentFollower;      // ... and its smoothed follower
    OnePole classicGlide;        // glided frequency, Hz
    OnePole cutoffSmooth1, cutoffSmooth2;
    OnePole vcaGainSmooth;
    OnePole dcTracker;           // slow tracker removed from the clipped output
    // Tuning multiplier for the last smoothed tuning value.
    float lastTuning = -1.0f;
    float tuningMultiplier = 1.0f;

    // What an engine reset clears with the other accent states.
    void resetAccent() noexcept
    {
        classicAccentCap.y = 0.0;
        classicAccentLag.y = 0.0;
        accentCharge.y = 0.0;
        accentFollower.y = 0.0;
    }
};

// The Runge-Kutta rate that falls to 10 % in `seconds` at `sampleRate`.
inline double tenPercentIn(double seconds, double sampleRate) noexcept
{
    return 2.30258509299405 / (seconds * sampleRate);
}

// Everything the loop forms once per segment.
struct Mode08Segment
{
    // Rate class: 0 below 48 kHz, 1 up to 96 kHz, 2 from 96 kHz on; the
    // wavetable map and the filter were tuned per class, not per rate.
    int rateClass = 0;
    double periodScale = 1.0;     // map period per running period, vcoMode 0 and 1
    double kShort = 0.0, kLong = 0.0, kAccent = 0.0, kSlow = 0.0, kGlide = 0.0;
    double kCharge = 0.0, kRise = 0.0; // accent charge, by the resonance knob
    double vcaAttack = 0.0, vcaRelease = 0.0;

    static Mode08Segment make(double sampleRate, float resonanceKnob, const ModelConstants& mc) noexcept
    {
        Mode08Segment k;
        k.rateClass = sampleRate >= 95999.0 ? 2 : (sampleRate >= 47999.0 ? 1 : 0);
        k.periodScale = k.rateClass == 0 ? 1.088435411453247 : (k.rateClass == 1 ? 1.0 : 0.5);
        k.kShort = tenPercentIn(mc.shortDecayTime, sampleRate);
        k.kLong = tenPercentIn(mc.longDecayTime, sampleRate);
        k.kAccent = tenPercentIn(mc.accentDecayTime, sampleRate);
        k.kSlow = tenPercentIn(mc.slowEnvTime, sampleRate);
        k.kGlide = tenPercentIn(mc.glideTime, sampleRate);
        const double r = resonanceKnob;
        const double rr = r < 0.5 ? 0.0 : std::sqrt(2.0 * (r - 0.5));
        k.kCharge = tenPercentIn(0.063 * rr + 0.00052 * (1.0 - rr), sampleRate);
        k.kRise = tenPercentIn(0.003 * rr + 0.00092 * (1.0 - rr), sampleRate);
        k.vcaAttack = mc.vcaAttack;
        k.vcaRelease = mc.vcaRelease;
        return k;
    }
};

// Smoothed gate and the gate-off count; returns gl = 0.9 + 0.1 x gateLevel.
inline double gate08(VoiceControls& vc, int& gateOffSamples, bool gate) noexcept
{
    if (gate)
    {
        gateOffSamples = 0;
        vc.gateLevel.move(1.0, 0.0005);
    }
    else
    {
        countSample(gateOffSamples);
        vc.gateLevel.move(0.0, 0.00012);
    }
    return 0.1 * vc.gateLevel.y + 0.9;
}

// VCA envelope towards the gate, and its lag (none with the clicks option,
// which is what makes the attack click).
inline void vcaEnvelope08(VoiceControls& vc, Mode08State& st, bool gate, bool vcaClicks,
                          const Mode08Segment& k) noexcept
{
    vc.vcaEnv.rk4(gate ? 1.0 : 0.0, gate ? k.vcaAttack : k.vcaRelease);
    st.vcaLag.move(vc.vcaEnv.y, vcaClicks ? 1.0 : 0.01);
}

// The main and the slow envelope restart while the gate is open on the
// first sample after a trigger (or a sequencer note), else decay; accented
// notes take the fixed accent decay and hold the gate level at 0.
inline void envelopes08(VoiceControls& vc, Mode08State& st, OnePole& decayEnv, int& envRestartCount, bool gate,
                        bool accent, float decayKnob, const Mode08Segment& k) noexcept
{
    double kDecay;
    if (accent)
    {
        vc.gateLevel.y = 0.0;
        kDecay = k.kAccent;
    }
    else
    {
        kDecay = (1.0 - decayKnob) * k.kShort + decayKnob * k.kLong;
    }
    if (envRestartCount <= 0 && gate)
    {
        decayEnv.y = 1.0;
        st.slowEnv.y = 1.0;
    }
    else
    {
        decayEnv.rk4(0.0, kDecay);
        st.slowEnv.rk4(0.0, k.kSlow);
    }
    countSample(envRestartCount);
}

// Accent circuit: the capacitor charges from the envelope on accented
// notes (faster the lower the resonance), the charge that drives the VCA
// rises on accented steps until it passes the slow envelope of an open
// gate. Returns the accent target Ta.
inline double accentCircuit08(VoiceControls& vc, Mode08State& st, double decayEnv, double accentLevel, float r,
                              bool gate, bool accent, bool accentStep, const Mode08Segment& k) noexcept
{
    const double Ta = accentLevel * (decayEnv + vc.accentSweep);
    vc.accentSweep = static_cast<float>(vc.accentSweep - 0.0007 * vc.accentSweep);
    if (Ta > st.classicAccentCap.y && accent)
        st.classicAccentCap.rk4(Ta, k.kCharge);
    else
        st.classicAccentCap.rk4(0.0, 0.0002 * r + 0.01 * (1.0 - r));
    st.classicAccentLag.rk4(st.classicAccentCap.y, 0.07);
    if (st.accentCharge.y > (gate ? st.slowEnv.y : 0.0))
        st.accentCharge.rk4(0.0, 0.0006);
    else
        st.accentCharge.rk4(accentStep ? Ta : 0.0, k.kRise);
    st.accentFollower.move(st.accentCharge.y, 0.01 * r + 0.05 * (1.0 - r));
    return Ta;
}

// Glide: only a slide moves the pitch gradually; a plain note jumps.
// Returns the frequency after the tuning knob (single precision).
inline float glide08(Mode08State& st, float targetHz, bool slide, float smoothedTuning, const Mode08Segment& k) noexcept
{
    if (slide)
        st.classicGlide.rk4(targetHz, k.kGlide);
    else
        st.classicGlide.y = targetHz;
    // The smoothed tuning settles on a fixed value, so the multiplier is
    // recomputed only when it moves.
    if (smoothedTuning != st.lastTuning)
    {
        st.lastTuning = smoothedTuning;
        st.tuningMultiplier = std::exp2(2.0f * smoothedTuning - 1.0f);
    }
    return static_cast<float>(st.classicGlide.y) * st.tuningMultiplier;
}

// Whole samples per cycle; any frequency gives a period the wavetable read
// accepts (a frequency of 0 gives an infinite one, which reads the longest
// cycle).
inline double wholePeriod(double w) noexcept
{
    return std::trunc(1.0 / w);
}

// Cutoff control voltage, limited to 1.4 from above only. The cutoff mix
// and the accent weight are the model constants the loop has just stored
// (read back in single precision, as tuned).
inline double cutoffControl08(double decayEnv, double classicAccentLag, double Ta, double E, float C2, float r,
                              int accent, double gl, double vcfTrim, const ModelConstants& mc, float gateThreshold) noexcept
{
    const double k45 = gateThreshold / gl;
    const double depth = 39.0 / (130.0 - 100.0 * E) - 0.3;
    const double mix = mc.mixLow + (static_cast<double>(mc.mixHigh) - mc.mixLow) * C2;
    const double trim = 1.0 + 0.5 * (vcfTrim - 0.5);
    const double w = mc.accentWeight;
    const double P = (mc.depthLow + (static_cast<double>(mc.depthHigh) - mc.depthLow) * depth) * (decayEnv - k45 - 0.05)
                     + mix * trim + w * (classicAccentLag * r + accent * Ta * (1.0 - r)) + 0.1 * depth * (1.0 - C2);
    return std::min(P, 1.4);
}

// cutoffTable at 1024 x P with linear interpolation; a negative (or NaN)
// position reads the first entry, and the position is held inside the table.
inline float cutoffTableAt(const float* table, double P) noexcept
{
    constexpr int size = 2048;
    double position = 1024.0 * P;
    if (!(position > 0.0))
        return table[0];
    if (position > size - 1)
        position = size - 1;
    const int i = static_cast<int>(position);
    const double f = position - i;
    const int j = i + 1 < size ? i + 1 : size - 1;
    return static_cast<float>(table[i] * (1.0 - f) + table[j] * f);
}

struct Mode08Cutoff
{
    double c = 0.0;          // stage coefficient
    double feedback = 0.0;   // septab gain x resonanceScale
    double gainTarget = 0.0; // output gain target before the 1.1 lift
};

inline Mode08Cutoff cutoffCoefficient08(const float* cutoffTable, const FilterTables& tables, double P, double R,
                                        int rateClass, float resonanceScale) noexcept
{
    Mode08Cutoff out;
    double c = cutoffTableAt(cutoffTable, P) * 1.4;
    if (rateClass == 2)
        c = 0.6 * c;
    const float position = 256.0f * static_cast<float>(c);
    out.c = c;
    out.feedback = static_cast<double>(FilterTables::lookup(tables.septab, position)) * resonanceScale;
    const double amp = FilterTables::lookup(tables.amptab, position);
    out.gainTarget = 0.8 * (1.0 - R) + 0.8 * amp * R;
    return out;
}

// VCA: the accent charge and the slow envelope through the lagged VCA
// envelope, smoothed unless the clicks option wants the hard edge.
inline double vca08(Mode08State& st, float accentVcaGain, bool vcaClicks) noexcept
{
    double gv = accentVcaGain * st.accentFollower.y + st.slowEnv.y * st.vcaLag.y;
    if (!vcaClicks)
        gv = st.vcaGainSmooth.move(gv, 0.1);
    return gv;
}

// The output clipper and the slow tracker that takes its DC back out.
inline double outputClip08(Mode08State& st, double o) noexcept
{
    const double s = 2.0 * saturate(static_cast<float>(0.5 * o));
    st.dcTracker.move(s, 0.001);
    return s - st.dcTracker.y;
}

} // namespace kov3
