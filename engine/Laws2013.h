#pragma once
// Per-sample control laws of the 2013 voice model: glide, filter envelope
// and sustain, VCA envelope and gate level, the trigger, the accent circuit,
// the cutoff control voltage, the VCA level, the VCA noise terms and the
// clicks. The render loop calls them in this order each sample:
//
//   glide2013
//   filterEnvelope2013, vcaEnvelope2013 (-> gl)
//   trigger2013 (only when the trigger pulse is set)
//   decayBendAndBumps2013
//   accentCircuit2013 (-> e, ea), cutoffControl2013 (-> P)
//   ... filter ...
//   vcaLevel2013 (-> VCA factor), ClickGenerator::process
//
// All coefficients are tuned per 44.1 kHz sample. Those that depend only on
// the rate live in Laws2013Rate; powers that depend on a state or a smoothed
// parameter are evaluated per sample.
//
// Constants the model was tuned with in single precision are kept as those
// single-precision values (the float literals below) and widened to double
// where they meet double states, never re-rounded.
//
// Nothing here allocates, locks or blocks. ClickGenerator draws from the
// engine's own C-library-sequence generator, so a seeded render repeats.

#include "engine/CRandom.h"
#include "engine/DspBlocks.h"
#include "engine/LawsClassic.h"
#include "engine/VoiceControls.h"

#include <cmath>

namespace kov3 {

// Rate-only coefficients. prepare() must be called whenever timeScale
// changes; every member equals the expression in its comment evaluated at
// that timeScale, bit for bit, so preparing once changes no output sample.
struct Laws2013Rate
{
    // Slide time constant: 2.30258509299405 = ln 10, so a slide comes to
    // within 10 % of the new pitch in 2438.73 samples (55.3 ms) at any rate.
    static constexpr double slideRate = 2.30258509299405 / 2438.73;
    static constexpr double defectSlideRate = 0.10000000149011612;
    static constexpr double accentChargeEarlyRate = 0.0006500000017695129;
    static constexpr double accentChargeLateRate = 0.0005525000160560012;

    float timeScale = 1.0f; // 44100 / sample rate

    double glideJump = 0.0;          // 1 - 0.9f^ts, pitch change without slide
    double glideSlide = 0.0;         // 1 - (1 - slideRate)^ts
    double glideDefectSlide = 0.0;   // 1 - (1 - defectSlideRate)^ts
    double sustainFollow = 0.0;      // 1 - 0.9f^ts
    double decayBendFall = 0.0;      // 1 - 0.9999750000006316^ts
    double gateRise = 0.0;           // 1 - 0.9995f^ts
    double gateFall = 0.0;           // 1 - 0.99988f^ts
    double accentHoldRelease = 0.0;  // 1 - 0.9997570000123233^ts
    double accentChargeEarly = 0.0;  // 1 - (1 - accentChargeEarlyRate)^ts
    double accentChargeLate = 0.0;   // 1 - (1 - accentChargeLateRate)^ts
    double accentChargeDefect = 0.0; // 1 - 0.10000002384185791^ts
    double vcaAccentFollow = 0.0;    // 1 - (1 - 0.00975f)^ts
    double vcaGainFollow = 0.0;      // 1 - 0.99f^ts
    double clickLevelFall = 0.0;     // 1 - 0.99f^ts
    double clickNoiseFollow = 0.0;   // 1 - 2^-ts

    // Per-sample increments, formed in single precision like the products
    // they replace.
    float sustainStep = 0.0f;   // 1e-7f * ts
    float bumpSlowStep = 0.0f;  // 3.5e-05f * ts
    float bumpFastStep = 0.0f;  // 0.001f * ts
    float vcaAttackStep = 0.0f; // 0.001f * ts
    float vcaAccentStep = 0.0f; // 0.003f * ts

    Laws2013Rate() noexcept { prepare(1.0f); }
    explicit Laws2013Rate(float ts) noexcept { prepare(ts); }

    void prepare(float ts) noexcept;
};

// Block-start inputs of the loop -------------------------------------------

// Target of the smoothed accent level: the circuit never sees the knob's
// full value, and the reduced-accent option trims it further.
inline float accentTarget2013(float accentLevel, bool reducedAccent) noexcept
{
    float t = accentLevel * 0.99f * 0.99f;
    if (reducedAccent)
        t *= 0.95f;
    return t;
}

// The resonance weighting a of the cutoff control voltage, once per block
// from the unsmoothed knob.
inline double resonanceWeight2013(float resonance) noexcept
{
    return std::pow(static_cast<double>(resonance + 1e-4f), 1.4);
}

// Glide -------------------------------------------------------------------

// Moves glideFrequency towards targetHz (the note frequency times the pitch
// bend). Without slide the pitch settles within about a millisecond so the
// attack is not smeared; with slide it takes the 303's 55.3 ms to 10 %.
inline double glide2013(VoiceControls& vc, double targetHz, bool slide, bool defectSlide,
                        const Laws2013Rate& rate) noexcept
{
    const double k = !slide ? rate.glideJump : (defectSlide ? rate.glideDefectSlide : rate.glideSlide);
    return vc.glideFrequency.move(targetHz, k);
}

// Filter envelope and sustain -------------------------------------------------

// filterEnv decay, sustainEnv and sustainLevel. The decay knob only reaches
// unaccented notes; accented ones always take the short, resonance-dependent
// decay, as on the hardware. The decay's power only changes with the
// smoothed knobs, so decayPow keeps it while they rest. The sustain's power
// follows decayBend, which retraces its path from every trigger; with
// sustainPows (restarted with decayBend) a repeated path takes its powers
// from there.
inline void filterEnvelope2013(VoiceControls& vc, const SmoothedParameters& sp, bool accentStep,
                               const Laws2013Rate& rate, PowerCache& decayPow,
                               PathPowers* sustainPows = nullptr) noexcept
{
    const double ts = rate.timeScale;
    const float R = sp.resonance;
    const float D = sp.decay;
    const float base = R * 0.00027f + (1.0f - R) * 0.00029f;
    const float d = accentStep ? base : D * 1.7e-05f + (1.0f - D) * base;
    vc.filterEnv.move(0.0, 1.0 - decayPow.pow(1.0 - static_cast<double>(d), ts));
    if (vc.filterEnv.y < 0.0)
        vc.filterEnv.y = 0.0;

    // decayBend (1 right after a trigger) makes the sustain fall a little
    // faster at the start of a note.
    const double s = 2e-5f * (0.1f * vc.decayBend.y + 0.9f);
    // pow(x, 1) is exactly x, so 44.1 kHz needs no call.
    vc.sustainEnv.move(0.0, 1.0 - (ts == 1.0       ? 1.0 - s
                                   : sustainPows ? sustainPows->pow(1.0 - s, ts)
                                                 : std::pow(1.0 - s, ts)));
    vc.sustainEnv.y -= rate.sustainStep;
    if (vc.sustainEnv.y < 0.0)
        vc.sustainEnv.y = 0.0;
    vc.sustainLevel.move(vc.sustainEnv.y, rate.sustainFollow);
}

// decayBend and the attack bumps; run after the trigger so a trigger sample
// starts them from 1.
inline void decayBendAndBumps2013(VoiceControls& vc, const Laws2013Rate& rate) noexcept
{
    vc.decayBend.move(0.0, rate.decayBendFall);
    vc.bumpSlow -= rate.bumpSlowStep;
    if (vc.bumpSlow < 0.0)
        vc.bumpSlow = 0.0;
    vc.bumpFast -= rate.bumpFastStep;
    if (vc.bumpFast < 0.0)
        vc.bumpFast = 0.0;
}

// VCA envelope and gate level ----------------------------------------------

// Returns gl = 0.9 + 0.1 x gateLevel, the gate's share of the cutoff
// threshold. The attack is exponential-plus-linear per sample (the VCA
// clicks option steepens it with resonance); the release is linear and set
// by the gate trim.
inline double vcaEnvelope2013(VoiceControls& vc, bool gate, bool vcaClicks, float R, double gateTrim,
                              const Laws2013Rate& rate) noexcept
{
    if (gate)
    {
        const double m = vcaClicks ? R * 1.1f + (1.0f - R) * 1.0499999523162842 : 1.0199999809265137;
        vc.vcaEnv.y = vc.vcaEnv.y * m + rate.vcaAttackStep;
        if (vc.vcaEnv.y > 1.0)
            vc.vcaEnv.y = 1.0;
    }
    else
    {
        vc.vcaEnv.y -= (gateTrim * 0.0028f + 0.0001f) * rate.timeScale;
        if (vc.vcaEnv.y < 0.0)
            vc.vcaEnv.y = 0.0;
    }
    vc.gateLevel.move(gate ? 1.0 : 0.0, gate ? rate.gateRise : rate.gateFall);
    return 0.9f + 0.1f * vc.gateLevel.y;
}

// Trigger -----------------------------------------------------------------

// Restarts the envelopes for a new note. Returns true when the caller must
// zero the eight filter stages: only when the previous note has died away
// (VCA accent under 0.05) and nothing (VCA noise, a near-zero gate trim)
// would make the hard restart audible; otherwise resonance rings across notes.
inline bool trigger2013(VoiceControls& vc, bool vcaNoise, double gateTrim, double& vibratoDepth) noexcept
{
    restartEnvelopes(vc, vibratoDepth);
    return !vcaNoise && vc.vcaAccent.y < 0.05 && gateTrim > 0.1;
}

// Accent circuit ------------------------------------------------------------

struct AccentShape
{
    double e = 0.0;  // accent envelope shape (0 off accented steps)
    double ea = 0.0; // e bent by the VCA's curve
};

// The accent capacitor: accentHold charges it while the accented envelope
// is up, accentSweep (its value at the last trigger) keeps part of the old
// charge, and the charge rate drops after the first 2500 samples of a step
// so fast accent runs build up more. The defective-capacitor option charges
// almost at once. accentHeld (the voice's accent flag, not the step's)
// holds the gate level at 0, which raises the envelope's threshold in the
// cutoff control so the accent circuit, not the envelope, shapes the note.
// The shape's power follows filterEnv, which retraces its path from every
// trigger; with shapePows (restarted with filterEnv) a repeated path takes
// its powers from there.
inline AccentShape accentCircuit2013(VoiceControls& vc, float A, bool accentStep, bool accentHeld,
                                     bool defectAccent, int samplesIntoStep, const Laws2013Rate& rate,
                                     PathPowers* shapePows = nullptr) noexcept
{
    AccentShape out;
    double e = 2.3f * vc.filterEnv.y;
    if (e > 1.15f)
        e = (e - 1.15f) * 2.0f + 1.15f;
    e = e * (accentStep ? 1.0f : 0.0f) * A;
    if (e < 0.0)
        e = 0.0;
    out.e = e;
    // Off accented steps e is 0, and so is any positive power of it.
    const double bend = vc.vcaEnv.y != 0.0 ? 0.75f : 0.8f;
    out.ea = e == 0.0 ? 0.0 : (shapePows ? shapePows->pow(e, bend) : std::pow(e, bend));

    if (e > 0.0)
    {
        const float over = A - 0.5f;
        vc.accentHold.y = (over > 0.0f ? over : 0.0f) * 2.0f * e;
    }
    else
    {
        vc.accentHold.move(0.0, rate.accentHoldRelease);
    }
    if (vc.accentHold.y < 0.0)
        vc.accentHold.y = 0.0;

    const double k = (defectAccent || samplesIntoStep < 2500) ? rate.accentChargeEarly : rate.accentChargeLate;
    const double target = vc.accentSweep * 0.2f + vc.accentHold.y;
    vc.accentCap.move(target, k);
    if (defectAccent)
    {
        // Second, fast charge towards the same target; it uses the offset
        // with the opposite sign of the first move (which already flipped
        // it), so the offset still alternates once per sample.
        vc.accentCap.y = vc.accentCap.y + (target + vc.accentCap.offset - vc.accentCap.y) * rate.accentChargeDefect;
    }
    if (vc.accentCap.y < 0.0)
        vc.accentCap.y = 0.0;

    vc.accentSweep -= 2.5e-05f; // per sample at every rate, as tuned

    if (accentHeld)
        vc.gateLevel.y = 0.0;
    return out;
}

// Knob terms ------------------------------------------------------------------

// The parts of cutoffControl2013 and vcaLevel2013 that only the smoothed
// knobs and the block's resonance weight a decide. With the knobs at rest a
// loop forms them once for each of the two values the knobs flip between
// instead of every sample; each is the very subexpression the laws
// evaluate, so nothing rounds differently.
struct KnobTerms2013
{
    double capWeight = 0.0; // a x envelope, cutoff and resonance factors of the capacitor's share
    float accentWeight = 0.0f; // cutoff factor of the accent envelope's share
    float depth = 0.0f;        // envelope depth
    float slope = 0.0f;        // weight of the exponential
    float resonanceLift = 0.0f;
    float notResonance = 0.0f; // 1 - R
    float vcaShare = 0.0f;     // the VCA accent's share at low resonance
};

inline KnobTerms2013 knobTerms2013(const SmoothedParameters& sp, double a) noexcept
{
    const float R = sp.resonance;
    const float C = sp.cutoff;
    const float E = sp.envMod;
    const float c2 = C * C;
    KnobTerms2013 k;
    k.capWeight = a * (E * 0.8f + (1.0f - E)) * (c2 * 0.58f + (1.0f - c2) * 0.9775f) * (c2 * 0.425f + (1.0f - c2) * 0.4675f);
    k.accentWeight = c2 * 0.3f + (1.0f - c2) * 0.364f;
    const float q = c2 * 0.08f + (1.0f - c2) * 0.18f;
    k.depth = ((c2 * 0.37f + (1.0f - c2) * 0.74f - q) * E * E + q) * 2.0f;
    const float w = c2 * 0.29999998f + 0.22f;
    k.slope = w * 0.686f + (1.0f - w) * 0.05f - 0.065f;
    k.resonanceLift = R * 0.025f;
    k.notResonance = 1.0f - R;
    k.vcaShare = 0.5f * C * ((1.0f - E) * 1.8f + E) + 0.9f * (1.0f - C) * ((1.0f - E) * 1.4f + E);
    return k;
}

// Cutoff control voltage --------------------------------------------------------

struct CutoffControl
{
    float P = 0.0f;  // control voltage, 0..1.4, for the cutoff mapping
    double I = 0.0;  // accent part of the control voltage
};

// a: resonanceWeight2013 of the block (also in knob); kT: the oscillator's
// threshold constant; gl: vcaEnvelope2013's result; accentHeld: the voice's
// accent flag (a held-over accent stops the capacitor's unaccented share).
inline CutoffControl cutoffControl2013(const VoiceControls& vc, const SmoothedParameters& sp,
                                       const KnobTerms2013& knob, const AccentShape& shape, bool accentStep,
                                       bool accentHeld, double a, float kT, double gl, double vcfTrim) noexcept
{
    const float A = sp.accent;
    const float S = accentStep ? 1.0f : 0.0f;
    const float notAccent = accentHeld ? 0.0f : 1.0f;
    const double cap = vc.accentCap.y;

    // With high resonance the capacitor drives the cutoff directly; with
    // low resonance the accent envelope itself does.
    const double I = 0.4f * (knob.capWeight * cap + (1.0 - a) * (S * 0.2f + (notAccent * cap + shape.ea) * knob.accentWeight));

    // The envelope only opens the filter above a threshold, raised while
    // the gate level is low (accented notes hold it at 0).
    const double t = ((kT - 0.5f) * 0.4f + 0.4f) / gl;
    const double x = std::exp(A * I * 1.5f + (vc.filterEnv.y - t) * knob.depth + 0.5f);

    double P = 0.025f * vc.bumpSlow + 0.0125f * vc.bumpFast + knob.resonanceLift + knob.slope * x
               + (vcfTrim - 0.5) * 0.2f;
    if (!(P > 0.0)) // also maps NaN to a closed filter
        P = 0.0;
    if (P > 1.4f)
        P = 1.4f;

    CutoffControl out;
    out.P = static_cast<float>(P);
    out.I = I;
    return out;
}

inline CutoffControl cutoffControl2013(const VoiceControls& vc, const SmoothedParameters& sp,
                                       const AccentShape& shape, bool accentStep, bool accentHeld, double a,
                                       float kT, double gl, double vcfTrim) noexcept
{
    return cutoffControl2013(vc, sp, knobTerms2013(sp, a), shape, accentStep, accentHeld, a, kT, gl, vcfTrim);
}

// VCA level ------------------------------------------------------------------

// Updates vcaAccent and vcaGain and returns the VCA factor
// 2 x vcaGain x sustainLevel. The accent share of the VCA is louder at low
// cutoff and low envelope modulation, where the filter hides the accent.
inline double vcaLevel2013(VoiceControls& vc, const SmoothedParameters& sp, const KnobTerms2013& knob, double ea,
                           const Laws2013Rate& rate) noexcept
{
    const double va = ea * sp.resonance + ea * knob.notResonance * knob.vcaShare;
    vc.vcaAccent.move(va, rate.vcaAccentFollow);
    vc.vcaAccent.y -= rate.vcaAccentStep;
    if (vc.vcaAccent.y < 0.0)
        vc.vcaAccent.y = 0.0;
    vc.vcaGain.move(sp.accent * vc.vcaAccent.y + vc.vcaEnv.y, rate.vcaGainFollow);
    return 2.0 * vc.vcaGain.y * vc.sustainLevel.y;
}

inline double vcaLevel2013(VoiceControls& vc, const SmoothedParameters& sp, double ea,
                           const Laws2013Rate& rate) noexcept
{
    return vcaLevel2013(vc, sp, knobTerms2013(sp, 1.0), ea, rate);
}

// VCA noise ---------------------------------------------------------------

// One noise term (before the filter or after the VCA, each from its own
// generator): a faint hiss that follows the VCA envelope.
inline double vcaNoiseTerm2013(VcaNoise& noise, const VoiceControls& vc) noexcept
{
    return noise.next() * 1e-4f * vc.vcaEnv.y;
}

// Clicks --------------------------------------------------------------------

// Random VCA clicks: each trigger draws a click level that dies away within
// a few milliseconds; a high-passed white noise scaled by it is added.
struct ClickGenerator
{
    OnePole level; // click level L
    OnePole noise; // low-passed noise, subtracted to high-pass it

    // Returns the value to add to the signal this sample.
    double process(bool trigger, const Laws2013Rate& rate, CRandom& random) noexcept;
};

} // namespace kov3
