#pragma once
// Per-sample control laws of the engine-mode-2 model, in the order its
// render loop calls them:
//
//   glideClassic
//   filterEnvelopeMode2 (filterEnv, sustainEnv)
//   vcaEnvelopeClassic, shapedVca, and the shaped envelope's smoother
//   gateLevelClassic (-> gl)
//   triggerMode2 (only when the trigger pulse is set)
//   decayEnvelopeMode2
//   accentShapeClassic, accentHoldClassic, accentCapacitorMode2
//   cutoffControlMode2 (-> P), cutoffCoefficientMode2 (-> c)
//   ... ladder ...
//   vcaLevelMode2, postFiltersMode2
//
// Coefficients are tuned per 44.1 kHz sample; those that depend only on the
// rate live in Mode2Rate.

#include "engine/Filter303.h"
#include "engine/LawsClassic.h"

#include <cmath>
#include <limits>

namespace kov3 {

// Coefficients of the engine-mode-2 loop that depend only on the sample
// rate (and the model's decay times). They are the same expressions the
// loop would evaluate every sample; computing them once per change leaves
// every output bit unchanged.
struct Mode2Rate
{
    float timeScale = -1.0f;     // rate the values belong to
    double sampleRate = 0.0;
    float shortDecay = 0.0f, longDecay = 0.0f, accentDecayTime = 0.0f; // model decay times (s)
    double slide = 0.0;          // glide coefficient while sliding
    double bassLowpass = 0.0;
    double emphasis = 0.0;
    double sustain = 0.0;
    double vcaShapeClicks = 0.0;
    double vcaShapeSmooth = 0.0;
    double gateOpen = 0.0;
    double gateClosed = 0.0;
    double accentDecay = 0.0;    // decayEnv while the step is accented
    double decayShort = 0.0;     // decayEnv at decay knob 0 ...
    double decayLong = 0.0;      // ... and at 1
    double accentHoldRelease = 0.0;
    double accentChargeFast = 0.0;
    double accentChargeSlow = 0.0;
    double vcaAccent = 0.0;
    double dcBlock = 0.0;
    double treble1 = 0.0;
    double treble2 = 0.0;

    void prepare(float timeScale, double sampleRate, float shortTime, float longTime, float accentTime);
    bool matches(float ts, double rate, float shortTime, float longTime, float accentTime) const noexcept
    {
        return timeScale == ts && sampleRate == rate && shortDecay == shortTime && longDecay == longTime
               && accentDecayTime == accentTime;
    }
};

// (1 - d)^timeScale of the filter envelope. d follows the smoothed knobs,
// which settle into flipping between two values, so the powers of the last
// two are kept.
struct EnvelopePower
{
    PowerCache cache;

    double of(double d, float ts, bool recompute) noexcept
    {
        // pow(x, 1) is exactly x, so 44.1 kHz needs no call.
        if (ts == 1.0f)
            return 1.0 - d;
        if (recompute)
            cache.forget();
        return cache.pow(1.0 - d, static_cast<double>(ts));
    }
};

// Filter envelope (the 2013 law with the smoothed decay itself) and the
// slow sustain decay.
inline void filterEnvelopeMode2(VoiceControls& vc, EnvelopePower& envPow, float R, float D, bool accentStep,
                                const Mode2Rate& k, float ts, bool recompute) noexcept
{
    const double base = R * 0.00027 + (1.0 - R) * 0.00029;
    const double d = accentStep ? base : D * 1.7e-05 + (1.0 - D) * base;
    vc.filterEnv.move(0.0, 1.0 - envPow.of(d, ts, recompute));
    vc.filterEnv.y = clampLow(vc.filterEnv.y, 0.0);
    vc.sustainEnv.move(0.0, k.sustain);
    vc.sustainEnv.y = clampLow(vc.sustainEnv.y - 1e-7 * ts, 0.0);
}

// A new note restarts the envelopes; the filter keeps ringing.
inline void triggerMode2(VoiceControls& vc, OnePole& decayEnv, double& vibratoDepth) noexcept
{
    vibratoDepth = 0.0;
    vc.accentSweep = static_cast<float>(vc.accentCap.y);
    vc.filterEnv.y = 1.0;
    vc.sustainEnv.y = 1.0;
    decayEnv.y = 1.0;
}

// The envelope that drives the cutoff: the decay knob (unsmoothed) moves its
// time between the model's short and long decay; accented steps take the
// fixed accent decay and hold the gate level at 0.
inline void decayEnvelopeMode2(VoiceControls& vc, OnePole& decayEnv, bool accentStep, float decayKnob,
                               const Mode2Rate& k) noexcept
{
    double rate;
    if (accentStep)
    {
        rate = k.accentDecay;
        vc.gateLevel.y = 0.0;
    }
    else
    {
        rate = (1.0 - decayKnob) * k.decayShort + decayKnob * k.decayLong;
    }
    decayEnv.rk4(0.0, rate);
}

// The accent capacitor charges faster during the first 1000 samples of a
// step; the defective capacitor always charges fast towards a target that
// leans on the sweep.
inline void accentCapacitorMode2(VoiceControls& vc, double S, bool defectAccent, int samplesIntoStep,
                                 const Mode2Rate& k) noexcept
{
    if (defectAccent)
        vc.accentCap.move(vc.accentHold.y * 1.2 + vc.accentSweep * 0.2, k.accentChargeFast);
    else
        vc.accentCap.move(vc.accentHold.y * 1.2 + 0.25 * S + vc.accentSweep * 0.04,
                          samplesIntoStep < 1000 ? k.accentChargeFast : k.accentChargeSlow);
    vc.accentCap.y = clampLow(vc.accentCap.y, 0.0);
}

struct Mode2Control
{
    double P = 0.0;          // control voltage, 0..1.4
    double accentTerm = 0.0; // accent part of P
};

// Cutoff control voltage. r is the unsmoothed resonance and cutoffKnob the
// unsmoothed cutoff; w is the model constant accentWeight the loop has just
// stored (read back in single precision, as tuned).
inline Mode2Control cutoffControlMode2(const VoiceControls& vc, double decayEnv, float r, float C, float E, double ea,
                                       int accent, double w, double gl, float cutoffKnob, double vcfTrim) noexcept
{
    const float r2 = r * r;
    const double m1 = 0.665 * r2 + 0.64 * (1.0 - r2);
    const double m2 = 0.32 * r2 + 0.22 * (1.0 - r2);
    const double mix = m2 + (m1 - m2) * C;
    const double depth = 39.0 / (130.0 - 100.0 * E) - 0.3;
    Mode2Control out;
    out.accentTerm = 0.32 * w * (vc.accentCap.y * r2 + (1.0 - r2) * (ea + vc.accentCap.y * (1 - accent)));
    const double P = (0.51 * depth + 0.14) * (decayEnv - 0.45 / gl - 0.05) - 0.05 * (1.0 - r) + mix + out.accentTerm
                     + 0.1 * depth * (1.0 - cutoffKnob) + (vcfTrim - 0.5) * 0.2;
    out.P = std::clamp(P, 0.0, 1.4);
    return out;
}

struct Mode2Cutoff
{
    double c = 0.0;  // stage coefficient
    double Rf = 0.0; // resonance handed to the ladder
};

inline Mode2Cutoff cutoffCoefficientMode2(double P, float R, float ts, bool highRate) noexcept
{
    Mode2Cutoff out;
    double c = 0.014 * std::exp(4.0 * 1.2 * (P - 0.12 * R));
    // Below 44.1 kHz the rate factor would push the stages past the point
    // where the Runge-Kutta update stays stable.
    c = std::min(std::min(1.4 * c, 1.96) * ts, 1.96);
    double Rf = R;
    if (highRate)
    {
        Rf = 1.025 * R;
        c = std::min(c, 0.999);
    }
    out.c = c;
    out.Rf = Rf;
    return out;
}

// VCA accent and gain; returns the accent envelope's VCA target va.
inline double vcaLevelMode2(VoiceControls& vc, double shapedSmooth, double ea, float R, float C, float A, bool vcaClicks,
                            const Mode2Rate& k, float ts) noexcept
{
    const double va = ea * (R + (1.0 - R) * (0.9 + 1.1 * C));
    vc.vcaAccent.move(va, k.vcaAccent);
    vc.vcaAccent.y = clampLow(vc.vcaAccent.y - (0.0015 * ts + 0.0045 * ts * (1.0 - R) * C), 0.0);
    vc.vcaGain.move((A * vc.vcaAccent.y + shapedSmooth) * vc.sustainEnv.y, vcaClicks ? 0.2 : 0.05);
    return va;
}

// The ladder's blend and output gain at the output rate, from the stages
// s3, s4, s7 and s8 (stage[2], stage[3], stage[6], stage[7]).
inline double ladderOutputMode2(OnePole& outputGain, double amp, double c, double Rf, double s3, double s4, double s7,
                                double s8) noexcept
{
    outputGain.move(1.1 * 0.8 * (amp * Rf + (1.0 - Rf)), 0.1);
    const double r2 = Rf * Rf;
    return (r2 * ((1.0 - 0.5 * c) * s4 + 0.5 * c * s3) + (1.0 - r2) * (0.5 * (s8 + s7))) * outputGain.y;
}

inline double ladderOutputMode2(FilterState& f, double amp, double c, double Rf) noexcept
{
    return ladderOutputMode2(f.outputGain, amp, c, Rf, f.stage[2].y, f.stage[3].y, f.stage[6].y, f.stage[7].y);
}

// DC block and the treble shaping the knob tilts.
inline double postFiltersMode2(OnePole& dcBlock, OnePole& treble1, OnePole& treble2, double y, float trebleBoost,
                               const Mode2Rate& k) noexcept
{
    dcBlock.move(y, k.dcBlock);
    const double y1 = y - dcBlock.y;
    treble1.move(y1, k.treble1);
    const double y2 = y1 + 2.0 * (y1 - treble1.y);
    treble2.move(y2, k.treble2);
    return y2 + 2.0 * (y2 - treble2.y) * (trebleBoost - 0.5);
}

} // namespace kov3
