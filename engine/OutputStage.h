#pragma once
#include "engine/DspBlocks.h"

namespace kov3 {

// The stage after the voice: it shapes the whole block once the render
// loop has filled the left channel, then makes the right channel a copy of
// the left. Volume and the output limiter are in place; bass and treble
// correction, high-pass, drive, distortion and the noise floor are not yet.
struct OutputStage
{
    // Inputs written once per block by the parameter synchronisation.
    float drive = 0.0f;
    float distortion = 0.0f;
    float highpass = 0.0f;
    int highpassSwitch = 0;
    int distortionMode = 0;
    double rateFactor = 1.0;
    float volume = 0.75f;
    int outputClipping = 1;

    OnePole smoothedVolume;

    void process(float* left, float* right, int numSamples);
};

}
