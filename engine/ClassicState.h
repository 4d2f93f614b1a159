#pragma once
// States and rate coefficients of the classic models that run vcf303 twice
// per sample (engine modes 7, 3, 6 and 1).
#include "engine/DspBlocks.h"
#include "engine/Filter303.h"
#include "engine/LawsMode2.h"

namespace kov3 {

// Coefficients that depend only on timeScale; every member equals the
// expression in its comment at that timeScale, so preparing them once per
// rate change leaves every output bit as the per-sample evaluation would.
struct ClassicRate
{
    float timeScale = -1.0f;     // -1: never prepared
    FilterRateCoeffs filter;
    double follow99 = 0.0;       // 1 - 0.99^ts
    double follow2 = 0.0;        // 1 - 2^-ts
    double follow4 = 0.0;        // 1 - 2^(-2 ts)
    double gateOpen = 0.0;       // 1 - 0.9995^ts
    double gateClosed = 0.0;     // 1 - 0.99988^ts
    double accentHoldRelease = 0.0; // 1 - 0.9997570000123233^ts
    double accentCap7 = 0.0;     // 1 - 0.99925^ts
    double accentCap6 = 0.0;     // 1 - 0.99915^ts
    double accentCap1 = 0.0;     // 1 - 0.9993499999982305^ts
    double sweepDecay = 0.0;     // 0.999975^ts
    double dcBlock = 0.0;        // 1 - 0.988^ts
    double bassCut3 = 0.0;       // 1 - 0.99975^ts
    double postA3 = 0.0;         // 1 - 0.58^ts
    double postB3 = 0.0;         // 1 - 0.98^ts
    double postC3 = 0.0;         // 1 - 0.95^ts
    double vcaAccent6 = 0.0;     // 1 - 0.9925^ts
    double follow90 = 0.0;       // 1 - 0.9^ts
    double sustain1 = 0.0;       // 1 - 0.99998^ts
    double bassLift1 = 0.0;      // 1 - 0.995^ts
    double highRateRatio = 0.0;  // (ts - 0.459375) / 0.540625: 1 at 44.1 kHz, 0 at 96 kHz

    void prepare(float ts) noexcept;
};

// Terms of the cutoff control and the VCA that follow only the smoothed
// cutoff C and envelope modulation E. The smoothers come to rest soon after
// a knob stops moving, so the terms are kept until C, E or the engine mode
// changes.
struct KnobTerms
{
    int mode = -1;
    float C = 0.0f, E = 0.0f;
    double halfDepth = 0.0;  // envelope depth of the control voltage
    double capFactor = 0.0;  // the accent capacitor's share besides the resonance weight
    double envFactor = 0.0;  // the accent envelope's share besides its weight
    double waveFactor = 0.0; // 0.686 wv + 0.05 (1 - wv) - 0.065
    double VF = 0.0;         // VCA accent factor
    double tilt = 0.0;       // 0.8 C + (1 - C), the output level's cutoff tilt
    double g16 = 0.0;        // 1 + 0.5 C^16, the sweep's lift at a high cutoff

    // True when the terms were made for these inputs; otherwise claims them.
    bool holds(int engineMode, float c, float e) noexcept
    {
        if (mode == engineMode && C == c && E == e)
            return true;
        mode = engineMode;
        C = c;
        E = e;
        return false;
    }
};

// Running states of these models beyond the shared voice states.
struct ClassicState
{
    OnePole bassLowpass, emphasisLowpass; // pre-filter (or, in mode 1, post-filter) stage
    OnePole dcBlock;
    OnePole postLowpassA, postLowpassB, postLowpassC; // bass cut and voice highpass
    OnePole vcaShapedSmooth, vcaGain2;
    // State-variable filter of engine mode 7's square-wave dip.
    float dipLow = 0.0f, dipBand = 0.0f, dipHigh = 0.0f;
    float dipFrequency = 0.0f, dipDamping = 0.0f;
    EnvelopePower envPow, sustainPow;
    // Powers of the smoothed resonance, kept while it does not move.
    float powersOf = -1.0f;
    double accentWeight = 0.0, filterResonance = 0.0, vcaResonance = 0.0;
    double bassCutWeight = 0.0; // 1 - R^(1/4), engine mode 3's bass lift
    KnobTerms knobs;
    // What the probe showed at the last computed sample; a sleeping voice
    // repeats it.
    float lastProbe[16] = {};
    ClassicRate rate;
};

} // namespace kov3
