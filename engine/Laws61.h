#pragma once
// Control laws of the classic models of engine mode 6 and its sibling,
// engine mode 1, where they differ from the other classic models. The
// sibling flag selects engine mode 1's variant of a law.

#include "engine/ClassicState.h"
#include "engine/LawsClassic.h"

#include <cmath>

namespace kov3 {

// Filter envelope and sustain; the sibling's sustain ignores decayBend.
inline void envelopes61(VoiceControls& vc, ClassicState& st, const ClassicRate& k, float R, float D, bool accentStep,
                        bool sibling, float ts) noexcept
{
    const double base = 0.00027 * R + 0.00029 * (1.0 - R);
    const double d = accentStep ? base : 1.7e-05 * D + (1.0 - D) * base;
    vc.filterEnv.move(0.0, 1.0 - st.envPow.of(d, ts, false));
    vc.filterEnv.y = clampLow(vc.filterEnv.y, 0.0);
    if (sibling)
        vc.sustainEnv.move(0.0, k.sustain1);
    else
        vc.sustainEnv.move(0.0, 1.0 - st.sustainPow.of(2e-05 * (0.1 * vc.decayBend.y + 0.9), ts, false));
    vc.sustainEnv.y = clampLow(vc.sustainEnv.y - 1e-07 * ts, 0.0);
}

// A new note restarts the envelopes; true when engine mode 6 must clear the
// ladder stages before this sample's filter. Engine mode 6 clears them
// (the feedback values stay) after a note whose accent has died away and
// keeps decayBend at 1; the sibling rings on and lifts decayBend only for
// accented notes.
inline bool trigger61(VoiceControls& vc, double& vibratoDepth, bool accent, bool sibling) noexcept
{
    const double decayBend = vc.decayBend.y;
    restartEnvelopes(vc, vibratoDepth);
    if (sibling && !accent)
        vc.decayBend.y = decayBend;
    return !sibling && vc.vcaAccent.y < 0.05;
}

// Accent capacitor, sweep and attack bumps.
inline void accentCapacitor61(VoiceControls& vc, const ClassicRate& k, bool accentStep, bool defectAccent,
                              bool sibling, float ts) noexcept
{
    if (sibling)
    {
        const double S = accentStep ? 1.0 : 0.0;
        const double target = defectAccent ? vc.accentHold.y * 1.2 + vc.accentSweep * 0.2
                                           : vc.accentHold.y * 1.2 + 0.25 * S + vc.accentSweep * 0.04;
        vc.accentCap.move(target, k.accentCap1);
        vc.accentSweep = static_cast<float>(clampLow(vc.accentSweep * 0.999975, 0.0));
    }
    else
    {
        vc.accentCap.move(vc.accentHold.y + 0.2 * vc.accentSweep, k.accentCap6);
        vc.accentSweep = static_cast<float>(clampLow(vc.accentSweep * k.sweepDecay, 0.0));
    }
    vc.accentCap.y = clampLow(vc.accentCap.y, 0.0);
    vc.bumpSlow = clampLow(vc.bumpSlow - 3.5e-05 * ts, 0.0);
    vc.bumpFast = clampLow(vc.bumpFast - 0.001 * ts, 0.0);
}

struct Control61
{
    double P = 0.0;  // control voltage, 0..1.4
    double VF = 0.0; // VCA accent factor
};

// The knob terms of engine modes 6 and 1.
inline const KnobTerms& knobTerms61(ClassicState& st, float C, float E, bool sibling) noexcept
{
    KnobTerms& kt = st.knobs;
    if (kt.holds(sibling ? 1 : 6, C, E))
        return kt;
    const double c2 = static_cast<double>(C) * C;
    kt.VF = C * (2.0 * E + 1.8 * (1.0 - E)) + 0.9 * (1.0 - C) * (1.4 * (1.0 - E) + E);
    kt.halfDepth = envelopeHalfDepth(c2, E);
    kt.capFactor = (0.8 * E + (1.0 - E)) * (0.48 * c2 + 0.85 * (1.0 - c2)) * (0.425 * c2 + 0.4675 * (1.0 - c2));
    kt.envFactor = 0.3 * c2 + 0.546 * (1.0 - c2);
    const double wv = 0.29999998 * c2 + 0.22;
    kt.waveFactor = 0.686 * wv + 0.05 * (1.0 - wv) - 0.065;
    kt.tilt = 0.8 * C + (1.0 - C);
    return kt;
}

// Cutoff control voltage. weight is r^0.6 in engine mode 6 and r itself in
// the sibling (r the unsmoothed resonance).
inline Control61 cutoffControl61(const VoiceControls& vc, const KnobTerms& kt, float R, float A, double ea,
                                 double weight, double t, int accent, bool sibling) noexcept
{
    Control61 out;
    out.VF = kt.VF;
    const double capShare = weight * kt.capFactor * vc.accentCap.y;
    const double envShare = sibling ? ea + 0.75 * (1 - accent) * vc.accentSweep : ea;
    const double I = 0.4 * (capShare + (1.0 - weight) * envShare * kt.envFactor);
    const double X = std::exp(2.0 * kt.halfDepth * (vc.filterEnv.y - t) + 1.5 * A * I + 0.5) * kt.waveFactor;
    const double bumps = sibling ? 0.0 : 0.025 * vc.bumpSlow + 0.0125 * vc.bumpFast;
    out.P = std::clamp(bumps + X + 0.025 * R, 0.0, 1.4);
    return out;
}

// Engine mode 6's cutoff mapping divides by half the sample rate. Both ends
// of the rate range are limited to the largest coefficient the mapping gives
// at 44.1 kHz: beyond 1 the ladder's stage coefficient 1 - (1 - c)^ts would
// take a root of a negative number, and below 44.1 kHz the division alone
// takes c there (about 1.26 at 32 kHz) once cutoff and envelope are high.
// From 44.1 to 88.2 kHz the mapping never reaches the limit and is left alone.
inline float cutoffCoefficient6(double P, double sampleRate) noexcept
{
    if (sampleRate < 88200.0)
    {
        const float c = static_cast<float>(
            1.44 * std::clamp(std::exp(5.0 * std::min(P, 0.912) + 5.0) / (0.5 * sampleRate) - 0.0105, 0.0, 1.0));
        return sampleRate < 44100.0 ? std::min(c, cutoffTarget(0.912f)) : c;
    }
    const float c = static_cast<float>(1.4 * std::clamp(std::exp(5.0 * P + 5.0) / 22050.0 - 0.0105, 0.0, 2.0));
    return std::min(c, cutoffTarget(0.912f));
}

// Engine mode 1's bass lift and emphasis after the filter, both following
// the cutoff coefficient c.
inline double postLift1(ClassicState& st, const ClassicRate& k, double dv, float R, float bassBoost, double c) noexcept
{
    st.bassLowpass.move(dv, k.bassLift1);
    dv = dv + (1.0 - 0.5 * R) * st.bassLowpass.y * 8.0 * bassBoost * (1.0 - c);
    st.emphasisLowpass.move(dv, k.follow4);
    return dv + 12.0 * c * (dv - st.emphasisLowpass.y);
}

// VCA accent and gain; returns nothing the probe needs (these models record
// no probe channels).
inline void vcaLevel61(VoiceControls& vc, ClassicState& st, const ClassicRate& k, double ea, double VF, double v,
                       float R, float C, float A, bool vcaClicks, bool sibling, float ts) noexcept
{
    const double rw = sibling ? std::sqrt(static_cast<double>(R)) : R;
    const double va = ea * (rw + (1.0 - rw) * VF);
    vc.vcaAccent.move(va, k.vcaAccent6);
    vc.vcaAccent.y = clampLow(vc.vcaAccent.y - (0.0015 * ts + 0.0045 * ts * (1.0 - R) * C), 0.0);
    if (sibling)
    {
        vc.vcaAccent2.move(vc.vcaAccent.y, k.follow90);
        st.vcaShapedSmooth.move(v, vcaClicks ? k.follow2 : k.follow90);
        vc.vcaGain.move((A * vc.vcaAccent2.y + st.vcaShapedSmooth.y) * vc.sustainEnv.y, vcaClicks ? 0.2 : 0.02);
    }
    else
    {
        vc.vcaGain.y = A * vc.vcaAccent.y + v;
    }
}

} // namespace kov3
