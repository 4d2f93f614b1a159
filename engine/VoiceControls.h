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
    OnePole vcaGain;          // smoothed VCA gain

    // Clears the accent path (engine reset) without touching envelopes.
    void resetAccent()
    {
        accentHold.y = 0.0;
        accentCap.y = 0.0;
        accentSweep = 0.0f;
        vcaAccent.y = 0.0;
    }
};

// Parameters after per-sample smoothing (floats, as the models read them).
struct SmoothedParameters
{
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
