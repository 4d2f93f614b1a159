#pragma once
// Control laws of the classic models of engine mode 7 and its sibling,
// engine mode 3, where they differ from the other classic models. The
// sibling flag selects engine mode 3's variant of a law.

#include "engine/ClassicState.h"
#include "engine/LawsClassic.h"

#include <cmath>

namespace kov3 {

// Filter envelope and sustain. decayBend is only ever 0 or 1 here (set by
// triggers, never decaying), so both powers are kept between its changes.
inline void envelopes73(VoiceControls& vc, ClassicState& st, float R, float D, bool accentStep, bool sibling,
                        float ts) noexcept
{
    const double base = 0.00027 * R + 0.00029 * (1.0 - R);
    const double d = accentStep ? base : (sibling ? 8.5e-06 : 1.7e-05) * D + (1.0 - D) * base;
    vc.filterEnv.move(0.0, 1.0 - st.envPow.of(d * vc.decayBend.y, ts, false));
    vc.filterEnv.y = clampLow(vc.filterEnv.y, 0.0);
    vc.sustainEnv.move(0.0, 1.0 - st.sustainPow.of(1.2e-05 * (0.1 * vc.decayBend.y + 0.9), ts, false));
    vc.sustainEnv.y = clampLow(vc.sustainEnv.y - 1e-07 * ts, 0.0);
}

// VCA envelope. Without the clicks option engine mode 3 opens the VCA at
// once, which is its hard, clicky attack.
inline void vcaEnvelope73(VoiceControls& vc, bool gate, bool vcaClicks, float R, double gateTrim, bool sibling,
                          float ts) noexcept
{
    if (gate && sibling && !vcaClicks)
    {
        vc.vcaEnv.y = 1.0;
        return;
    }
    const double attack = !vcaClicks ? 1.0199999809265137 : (sibling ? 1.05 * (1.0 - R) + 1.1 * R : 1.1);
    vcaEnvelopeClassic(vc, gate, attack, gateTrim * 0.0028 + 0.0001, ts);
}

// The trigger restarts the envelopes; true when the ladder stages must be
// cleared before this sample's filter. Engine mode 7 clears them after a
// note that has died away, as the 2013 model does (the feedback values
// stay); engine mode 3 lets the filter ring on.
inline bool trigger73(VoiceControls& vc, double& vibratoDepth, double gateTrim, bool sibling) noexcept
{
    restartEnvelopes(vc, vibratoDepth);
    return !sibling && vc.vcaAccent.y < 0.05 && gateTrim > 0.1;
}

// Accent capacitor, sweep and attack bumps. g16 lifts the sweep's share at
// a high cutoff; ra gives the capacitor a little more charge at high rates.
inline void accentCapacitor73(VoiceControls& vc, const ClassicRate& k, double g16, bool sibling, float ts) noexcept
{
    const double ra = (1.0 - k.highRateRatio) * 1.1 + k.highRateRatio;
    vc.accentCap.move(vc.accentHold.y * ra + vc.accentSweep * 0.2 * g16, k.accentCap7);
    vc.accentCap.y = clampLow(vc.accentCap.y, 0.0);
    if (sibling)
        vc.accentSweep = static_cast<float>(clampLow(vc.accentSweep - 1.25e-05 * ts, 0.0));
    else
        vc.accentSweep = static_cast<float>(clampLow(vc.accentSweep * k.sweepDecay, 0.0));
    vc.bumpSlow = clampLow(vc.bumpSlow - 3.5e-05 * ts, 0.0);
    vc.bumpFast = clampLow(vc.bumpFast - 0.001 * ts, 0.0);
}

struct Control73
{
    double P0 = 0.0; // control voltage before the trim
    double I = 0.0;  // accent part
    double VF = 0.0; // VCA accent factor
};

// The knob terms of engine modes 7 and 3.
inline const KnobTerms& knobTerms73(ClassicState& st, float C, float E, bool sibling) noexcept
{
    KnobTerms& kt = st.knobs;
    if (kt.holds(sibling ? 3 : 7, C, E))
        return kt;
    const double c2 = static_cast<double>(C) * C, c4 = c2 * c2, c8 = c4 * c4;
    kt.halfDepth = envelopeHalfDepth(c2, E);
    kt.capFactor = (0.8 * E + (1.0 - E)) * (0.48 * c2 + 0.9 * (1.0 - c2)) * (0.425 * c2 + 0.4675 * (1.0 - c2));
    kt.envFactor = 0.3 * c2 + 0.364 * (1.0 - c2);
    const double wv = 0.32 * c2 + 0.2;
    kt.waveFactor = 0.686 * wv + 0.05 * (1.0 - wv) - 0.065;
    kt.VF = (sibling ? 1.2 : 1.92) * C + 0.8 * (1.0 - C) * (1.4 * E + 1.8 * (1.0 - E));
    kt.tilt = 0.8 * C + (1.0 - C);
    kt.g16 = 1.0 + 0.5 * (c8 * c8);
    return kt;
}

// Cutoff control voltage before the trim. a is the resonance weight, t the
// envelope threshold.
inline Control73 cutoffControl73(const VoiceControls& vc, const KnobTerms& kt, float A, double ea, double a, double t,
                                 bool sibling) noexcept
{
    const double cap = vc.accentCap.y;
    const double capShare = a * kt.capFactor * cap;
    const double envShare = sibling ? (ea + 0.3 * cap) * 1.2 : ea;
    Control73 out;
    out.I = 0.4 * (capShare + (1.0 - a) * envShare * kt.envFactor);
    const double X = std::exp(2.0 * kt.halfDepth * (vc.filterEnv.y - t) + 1.5 * A * out.I + 0.5) * kt.waveFactor;
    out.P0 = 0.025 * vc.bumpSlow + 0.0125 * vc.bumpFast + X;
    out.VF = kt.VF;
    return out;
}

// VCA accent, its slower follower and the VCA gain; returns va. v is the
// shaped VCA envelope, Rq the resonance's fifth root.
inline double vcaLevel73(VoiceControls& vc, ClassicState& st, const ClassicRate& k, double ea, double Rq, double VF,
                         double v, float R, float C, float A, bool stepGate, bool vcaClicks, bool sibling,
                         float ts) noexcept
{
    const double va = ea * (Rq + (1.0 - Rq) * VF);
    if (sibling)
        vc.vcaAccent.move(va, 0.4 * (0.0195 * (1.0 - Rq) + 0.00975 * Rq));
    else
        vc.vcaAccent.move(va + 0.1 * vc.accentCap.y, 0.0195);
    vc.vcaAccent2.move(vc.vcaAccent.y, 0.1);
    if (v == 0.0)
        vc.vcaAccent2.y -= 0.025 * R * ts;
    if (!stepGate)
        vc.vcaAccent2.y -= 0.05 * ts;
    vc.vcaAccent2.y -= 0.0015 * ts + 0.0515 * ts * C * C * (1.0 - R);
    vc.vcaAccent2.y = clampLow(vc.vcaAccent2.y, 0.0);
    if (sibling)
    {
        st.vcaShapedSmooth.move(v, vcaClicks ? k.follow2 : k.follow99);
        vc.vcaGain.move(A * A * vc.vcaAccent2.y + st.vcaShapedSmooth.y, vcaClicks ? 0.2 : 0.02);
    }
    else
    {
        vc.vcaGain.move(A * vc.vcaAccent2.y + (1.0 + 0.1 * vc.accentSweep) * v, 0.1);
    }
    return va;
}

// Engine mode 7's dip in the square wave's low mids: a state-variable
// filter run twice, its band-pass share lowered, faded out by resonance.
inline double squareDip7(ClassicState& st, double y, float R, float ts) noexcept
{
    st.dipFrequency = 0.02f * ts;
    st.dipDamping = 1.4f;
    const float k = st.dipFrequency, q = st.dipDamping;
    const float in = static_cast<float>(y);
    st.dipBand = st.dipBand + k * (in - q * st.dipBand - st.dipLow);
    st.dipLow = st.dipLow + k * st.dipBand;
    st.dipHigh = in - q * st.dipBand - st.dipLow;
    st.dipBand = st.dipBand + k * st.dipHigh;
    st.dipLow = st.dipLow + k * st.dipBand;
    return (0.7 * st.dipBand + st.dipLow + st.dipHigh) * (1.0 - R) + y * R;
}

// Engine mode 3's bass cut after the filter and its own VCA smoothing;
// returns the signal before the output scaling.
inline double postFilters3(ClassicState& st, const ClassicRate& k, double y, float R, float r, double resoTrim,
                           double vcaGain, double sustain) noexcept
{
    st.postLowpassA.move(y, k.postA3);
    y = 2.0 * y - st.postLowpassA.y;
    st.postLowpassB.move(y, k.postB3);
    y = y - st.postLowpassB.y * R * resoTrim;
    st.postLowpassC.move(y, k.postC3);
    y = y + 0.2 * st.postLowpassC.y * (1.0 - r * r);
    st.vcaGain2.move(vcaGain * sustain, 0.1);
    return 2.0 * y * st.vcaGain2.y;
}

} // namespace kov3
