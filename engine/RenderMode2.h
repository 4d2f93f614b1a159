#pragma once
#include "engine/DspBlocks.h"
#include "engine/LawsMode2.h"

namespace kov3 {

// Running states of the engine-mode-2 model beyond the shared voice states.
struct Mode2State
{
    OnePole bassLowpass, emphasisLowpass;
    OnePole decayEnv;
    OnePole vcaShapedSmooth;
    OnePole dcBlock, trebleLowpass1, trebleLowpass2;
    Mode2Rate rate;
    EnvelopePower envPow;
    // Test hook: evaluate the rate coefficients and the envelope power every
    // sample, as a reference for the cached forms.
    bool recomputeEverySample = false;
    // Test hook: run the ladders in double precision, the reference that
    // the single-precision ladders are held to.
    bool doubleLadder = false;
};

}
