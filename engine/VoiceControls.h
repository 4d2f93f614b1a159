#pragma once
#include "engine/DspBlocks.h"
#include <cstdint>

namespace kov3 {

// Per-sample control states of the voice: envelopes, gate level, accent
// circuit and VCA. Each render model applies its own laws to them; the
// states carry over when the model changes.
struct VoiceControls
{
    OnePole glideFrequency;   // Hz after glide
    OnePole filterEnv;        // main envelope, decays from 1
    OnePole vcaEnv;           // gate-driven VCA envelope, 0..1
    OnePole gateLevel;        // smoothed gate, 0..1
    OnePole decayBend;        // slow modifier of the sustain decay
    OnePole sustainEnv;       // slow VCA decay from 1 towards 0
    OnePole sustainLevel;     // smoothed sustainEnv
    double bumpSlow = 0.0;    // attack bumps: linear ramps from 1 to 0
    double bumpFast = 0.0;
    OnePole accentHold;       // accent charge source
    OnePole accentCap;        // accent capacitor voltage
    float accentSweep = 0.0f; // falling copy of accentCap
    OnePole vcaAccent;        // accent part of the VCA
    OnePole vcaAccent2;       // slower follower of vcaAccent (engine modes 7, 3, 1)
    OnePole vcaGain;          // smoothed VCA gain

    // Clears the accent path (engine reset) without touching envelopes.
    void resetAccent()
    {
        accentHold.y = 0.0;
        accentCap.y = 0.0;
        accentSweep = 0.0f;
        vcaAccent.y = 0.0;
        vcaAccent2.y = 0.0;
    }
};

// Parameters after per-sample smoothing (floats, as the models read them).
// The same structure holds a loop's block targets for them.
struct SmoothedParameters
{
    // Which members a loop smooths; each model picks its own set.
    enum Field : unsigned
    {
        kTuning = 1u << 0, kCutoff = 1u << 1, kResonance = 1u << 2, kEnvMod = 1u << 3, kDecay = 1u << 4,
        kAccent = 1u << 5, kWaveform = 1u << 6, kVolume = 1u << 7, kHighpass = 1u << 8, kBassBoost = 1u << 9,
        kVoiceKnobs = kTuning | kCutoff | kResonance | kEnvMod | kDecay | kAccent | kWaveform | kVolume,
    };

    // Each selected member moves towards its target by the fraction k, the
    // offset added to the target (0 where a model adds none). Not scaled by
    // the rate: the models were tuned with this per-sample step.
    template <unsigned fields>
    inline void follow(const SmoothedParameters& target, float k, float offset = 0.0f) noexcept
    {
        if (fields & kTuning) tuning += (target.tuning + offset - tuning) * k;
        if (fields & kCutoff) cutoff += (target.cutoff + offset - cutoff) * k;
        if (fields & kResonance) resonance += (target.resonance + offset - resonance) * k;
        if (fields & kEnvMod) envMod += (target.envMod + offset - envMod) * k;
        if (fields & kDecay) decay += (target.decay + offset - decay) * k;
        if (fields & kAccent) accent += (target.accent + offset - accent) * k;
        if (fields & kWaveform) waveform += (target.waveform + offset - waveform) * k;
        if (fields & kVolume) volume += (target.volume + offset - volume) * k;
        if (fields & kHighpass) highpass += (target.highpass + offset - highpass) * k;
        if (fields & kBassBoost) bassBoost += (target.bassBoost + offset - bassBoost) * k;
    }

    // True when the selected members, moved twice towards these targets
    // (with offset first, then nextOffset), come back to their present
    // values bit for bit: parameters at rest, which from here on only
    // alternate between the present values and `next`, the values after
    // one move. A loop can then skip the moves while the targets hold.
    template <unsigned fields>
    inline bool resting(const SmoothedParameters& target, float k, float offset, float nextOffset,
                        SmoothedParameters& next) const noexcept
    {
        next = *this;
        next.follow<fields>(target, k, offset);
        SmoothedParameters twice = next;
        twice.follow<fields>(target, k, nextOffset);
        return (!(fields & kTuning) || sameBits(twice.tuning, tuning))
               && (!(fields & kCutoff) || sameBits(twice.cutoff, cutoff))
               && (!(fields & kResonance) || sameBits(twice.resonance, resonance))
               && (!(fields & kEnvMod) || sameBits(twice.envMod, envMod))
               && (!(fields & kDecay) || sameBits(twice.decay, decay))
               && (!(fields & kAccent) || sameBits(twice.accent, accent))
               && (!(fields & kWaveform) || sameBits(twice.waveform, waveform))
               && (!(fields & kVolume) || sameBits(twice.volume, volume))
               && (!(fields & kHighpass) || sameBits(twice.highpass, highpass))
               && (!(fields & kBassBoost) || sameBits(twice.bassBoost, bassBoost));
    }

    // Copies the selected members from `from`.
    template <unsigned fields>
    inline void take(const SmoothedParameters& from) noexcept
    {
        if (fields & kTuning) tuning = from.tuning;
        if (fields & kCutoff) cutoff = from.cutoff;
        if (fields & kResonance) resonance = from.resonance;
        if (fields & kEnvMod) envMod = from.envMod;
        if (fields & kDecay) decay = from.decay;
        if (fields & kAccent) accent = from.accent;
        if (fields & kWaveform) waveform = from.waveform;
        if (fields & kVolume) volume = from.volume;
        if (fields & kHighpass) highpass = from.highpass;
        if (fields & kBassBoost) bassBoost = from.bassBoost;
    }

    float tuning = 0.5f;
    float cutoff = 0.5f;
    float resonance = 0.0f;
    float envMod = 0.2f;
    float decay = 0.1f;        // the square root of decay in the 2013 model
    float accent = 0.0f;
    float waveform = 0.0f;
    float volume = 0.75f;
    float highpass = 0.0f;
    float bassBoost = 0.5f;
};

// The slow knob smoothers of the models that follow the knobs with
// knobRate (engine modes 2, 0 and 8), in double precision with offsets.
struct KnobSmoothers
{
    enum { kTuning, kCutoff, kResonance, kDecay, kEnvMod, kAccent, kDistort, kVolume, kNumKnobs };
    OnePole knob[kNumKnobs];

    OnePole& operator[](int i) noexcept { return knob[i]; }
    const OnePole& operator[](int i) const noexcept { return knob[i]; }

    // Moves the knobs selected by the mask (bit i for knob i) towards
    // their targets.
    template <unsigned mask>
    inline void follow(const float (&target)[kNumKnobs], float rate) noexcept
    {
        for (int i = 0; i < kNumKnobs; ++i)
            if (mask & (1u << i))
                knob[i].move(target[i], rate);
    }
    static constexpr unsigned kAll = (1u << kNumKnobs) - 1;

    // True when every selected knob, moved twice towards its target, comes
    // back to its present value bit for bit (the offset is back after two
    // moves): knobs at rest, which from here on only alternate between the
    // present values and `next`, the values after one move.
    template <unsigned mask>
    inline bool resting(const float (&target)[kNumKnobs], float rate, double (&next)[kNumKnobs]) const noexcept
    {
        for (int i = 0; i < kNumKnobs; ++i)
        {
            if (!(mask & (1u << i)))
                continue;
            OnePole p = knob[i];
            next[i] = p.move(target[i], rate);
            p.move(target[i], rate);
            if (!sameBits(p.y, knob[i].y))
                return false;
        }
        return true;
    }

    // The state after `count` moves of knobs that resting() found at rest.
    template <unsigned mask>
    inline void skipResting(const double (&next)[kNumKnobs], int count) noexcept
    {
        if ((count & 1) == 0)
            return;
        for (int i = 0; i < kNumKnobs; ++i)
            if (mask & (1u << i))
            {
                knob[i].y = next[i];
                knob[i].offset = -knob[i].offset;
            }
    }
};

// The VCA noise source: a 32-bit linear congruential generator mapped to a
// roughly uniform value in -1..1.
struct VcaNoise
{
    std::uint32_t state = 22222;

    float next()
    {
        state = state * 196314165u + 907633515u;
        const double u = state / 4294967296.0;
        return static_cast<float>((6.0 * u * 10923.0 - 3.0 * 10922.0) / 32767.0);
    }
};

}
