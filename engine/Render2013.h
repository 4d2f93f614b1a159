#pragma once
// States of the 2013 voice model beyond the shared voice states, and the
// coefficients of its render loop that depend only on the sample rate.
#include "engine/DspBlocks.h"
#include "engine/Filter303.h"
#include "engine/Laws2013.h"

namespace kov3 {

// Rate-only coefficients of the 2013 loop. Every member equals the
// expression in its comment evaluated at timeScale, so preparing them once
// per rate change leaves every output bit unchanged.
struct Model2013Rate
{
    float timeScale = -1.0f;     // rate the values belong to (-1: never prepared)
    Laws2013Rate laws;           // envelopes, glide, accent, VCA, clicks
    FilterRateCoeffs filter;     // vcf303_2013
    double bassLowpass = 0.0;    // 1 - 0.99^ts
    double emphasis = 0.0;       // 1 - 2^-ts
    double trebleEmphasis = 0.0; // 1 - 2^(-2 ts)
    double highpassSmooth = 0.0; // 1 - 0.99^ts
    double trebleBoost = 0.0;    // 1 - 0.9^ts

    void prepare(float timeScale) noexcept;
};

struct Model2013State
{
    OnePole bassLowpass, emphasisLowpass;  // pre-filter bass lift and emphasis
    OnePole trebleEmphasis;                // after the decimator
    float outputTracker = 0.0f;            // slow DC tracker of the filter output
    OnePole highpassSmooth;                // smoothed highpass knob
    OnePole highpass;                      // the highpass one-pole itself
    OnePole trebleBoost;
    ClickGenerator clicks;
    // The engine's tiny anti-denormal value; it flips sign every sample.
    double denormalOffset = 1e-15;
    Model2013Rate rate;
    // The filter envelope's and the highpass's powers of timeScale: both
    // bases follow smoothed knobs, which rest most of the time.
    PowerCache envelopePow, highpassPow;
    // Test hook: evaluate the rate coefficients and the powers every
    // sample (the path powers of Synth303 unused), as a reference for the
    // cached forms.
    bool recomputeEverySample = false;
    // Test hook: the filter's square roots from pow (FilterRateCoeffs).
    bool rootByPow = false;
};

} // namespace kov3
