#pragma once
#include "engine/DspBlocks.h"
#include <limits>

namespace kov3 {

// Coefficients of the engine-mode-2 loop that depend only on the sample
// rate. They are the same expressions the loop would evaluate every sample;
// computing them once per rate change leaves every output bit unchanged.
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
};

// Running states of the engine-mode-2 model beyond the shared voice states.
struct Mode2State
{
    // Knob smoothers: tuning, cutoff, resonance, decay, envelope modulation,
    // accent, distort, volume.
    enum { kTuning, kCutoff, kResonance, kDecay, kEnvMod, kAccent, kDistort, kVolume, kNumKnobs };
    OnePole knobSmooth[kNumKnobs];
    OnePole bassLowpass, emphasisLowpass;
    OnePole decayEnv;
    OnePole vcaShapedSmooth;
    OnePole dcBlock, trebleLowpass1, trebleLowpass2;
    float vcaAccent2 = 0.0f;
    Mode2Rate rate;
    // (1 - d)^timeScale of the filter envelope for the d and rate it was last
    // formed for; NaN forces the first evaluation.
    double envPowBase = std::numeric_limits<double>::quiet_NaN();
    float envPowRate = 0.0f;
    double envPow = 0.0;
    // Test hook: evaluate the rate coefficients and the envelope power every
    // sample, as a reference for the cached forms.
    bool recomputeEverySample = false;
};

}
