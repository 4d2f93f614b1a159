#pragma once

namespace kov3 {

// The stage after the voice: it shapes the whole block once the render
// loop has filled the left channel, then makes the right channel a copy of
// the left.
struct OutputStage
{
    // Inputs written once per block by the parameter synchronisation.
    float drive = 0.0f;
    float distortion = 0.0f;
    float highpass = 0.0f;
    int highpassSwitch = 0;
    int distortionMode = 0;
    double rateFactor = 1.0;

    void process(float* left, float* right, int numSamples);
};

}
