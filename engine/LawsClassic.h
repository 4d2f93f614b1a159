#pragma once
// Control laws that the classic models (engine modes 2, 7, 3, 6 and 1)
// share: the glide, the VCA envelope with its shaped form, the gate level,
// and the accent envelope with its charge source. Each model's own laws
// header builds on these; the coefficients come from the caller because
// every model was tuned with its own.
//
// Nothing here allocates, locks or blocks.

#include "engine/DspBlocks.h"
#include "engine/VoiceControls.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kov3 {

inline double clampLow(double v, double lo) noexcept { return v < lo ? lo : v; }

// A sample counter that stops at the largest int instead of overflowing:
// after 2^31 samples (about 12 hours at 48 kHz) a wrapped counter would
// wake a sleeping voice or restart the envelopes of a held note.
inline void countSample(int& counter) noexcept
{
    if (counter < INT_MAX)
        ++counter;
}

// Glide: a plain note settles at once (0.1 per sample), a slide takes kSlide
// (55.3 ms to within 10 %, formed per segment from the sample rate).
inline double glideClassic(VoiceControls& vc, double targetHz, bool slide, double kSlide) noexcept
{
    return vc.glideFrequency.move(targetHz, slide ? kSlide : 0.1);
}

// VCA envelope: exponential-plus-linear attack while the gate is open,
// linear release by releaseStep (per 44.1 kHz sample) once it closes.
inline void vcaEnvelopeClassic(VoiceControls& vc, bool gate, double attackMul, double releaseStep, float ts) noexcept
{
    if (gate)
        vc.vcaEnv.y = std::min(vc.vcaEnv.y * attackMul + 0.001 * ts, 1.0);
    else
        vc.vcaEnv.y = clampLow(vc.vcaEnv.y - releaseStep * ts, 0.0);
}

// The VCA envelope through the capacitor's charging curve, 1 at a fully
// open gate. The envelope sits at exactly 0 between notes and 1 while a note
// holds, so those two points come from constants; the result is the same.
inline double shapedVca(double vcaEnv) noexcept
{
    static const double atOne = (1.0 - std::exp(-1.0)) / 0.6321205496788025;
    if (vcaEnv == 0.0)
        return 0.0;
    if (vcaEnv == 1.0)
        return atOne;
    return (1.0 - std::exp(-vcaEnv)) / 0.6321205496788025;
}

// Smoothed gate; returns gl = 0.9 + 0.1 x gateLevel, the gate's share of the
// cutoff threshold.
inline double gateLevelClassic(VoiceControls& vc, bool gate, double kOpen, double kClosed) noexcept
{
    vc.gateLevel.move(gate ? 1.0 : 0.0, gate ? kOpen : kClosed);
    return 0.1 * vc.gateLevel.y + 0.9;
}

// What every trigger of the envelope-bump models restarts: the vibrato, the
// accent sweep (from the capacitor), the filter envelope, decayBend, the
// sustain and both attack bumps.
inline void restartEnvelopes(VoiceControls& vc, double& vibratoDepth) noexcept
{
    vibratoDepth = 0.0;
    vc.accentSweep = static_cast<float>(vc.accentCap.y);
    vc.filterEnv.y = 1.0;
    vc.decayBend.y = 1.0;
    vc.sustainEnv.y = 1.0;
    vc.bumpSlow = 1.0;
    vc.bumpFast = 1.0;
}

struct ClassicAccent
{
    double e = 0.0;  // accent envelope shape, 0 off accented steps
    double ea = 0.0; // e bent by the VCA's curve
};

// The accent envelope follows the filter envelope (MEG) with a knee at 1.15,
// only on accented steps; ea bends it with the model's exponent.
inline ClassicAccent accentShapeClassic(double meg, bool accentStep, float A, double exponent) noexcept
{
    ClassicAccent out;
    double e = 2.3 * meg;
    if (e > 1.15)
        e = (e - 1.15) * 2.0 + 1.15;
    out.e = std::max(0.0, e * (accentStep ? 1.0 : 0.0) * A);
    out.ea = out.e > 0.0 ? std::pow(out.e, exponent) : 0.0;
    return out;
}

// The accent capacitor's charge source: follows the accent envelope above
// half the accent knob, else bleeds away with kRelease.
inline void accentHoldClassic(VoiceControls& vc, double e, float A, double kRelease) noexcept
{
    if (e > 0.0)
        vc.accentHold.y = std::max(0.0, A - 0.5) * 2.0 * e;
    else
        vc.accentHold.move(0.0, kRelease);
    vc.accentHold.y = clampLow(vc.accentHold.y, 0.0);
}

// The envelope's depth in the cutoff control voltage (half the swing), the
// same law in every model that runs vcf303 twice per sample.
inline double envelopeHalfDepth(double c2, float E) noexcept
{
    const double q = 0.08 * c2 + 0.18 * (1.0 - c2);
    const double q2 = 0.37 * c2 + 0.74 * (1.0 - c2);
    return (q2 - q) * E * E + q;
}

struct ClassicAccentStart
{
    ClassicAccent shape;
    double t = 0.0; // envelope threshold of the cutoff control
};

// The start of the accent circuit of the models that run vcf303 twice per
// sample: the accent shape bent by the VCA's curve (engine modes 7 and 6
// by 0.7 while the VCA is open, their siblings 3 and 1 by 0.75; once it has
// closed 0.8, or in the siblings an exponent that follows the cutoff), the
// charge source, and the envelope threshold, which the gate level raises
// and the analog oscillator's threshold constant moves. An accent holds
// the gate level at 0 from here on.
inline ClassicAccentStart accentStartClassic(VoiceControls& vc, double vShaped, float C, float A, bool accentStep,
                                             bool accent, float thresholdConstant, double gl, double kHoldRelease,
                                             bool sibling) noexcept
{
    const double exponent = vShaped != 0.0 ? (sibling ? 0.75 : 0.7) : (sibling ? 0.8 * C + 1.2 * (1.0 - C) : 0.8);
    ClassicAccentStart out;
    out.shape = accentShapeClassic(vc.filterEnv.y, accentStep, A, exponent);
    accentHoldClassic(vc, out.shape.e, A, kHoldRelease);
    out.t = ((thresholdConstant - 0.5) * 0.4 + 0.4) / gl;
    if (accent)
        vc.gateLevel.y = 0.0;
    return out;
}

} // namespace kov3
