#pragma once
#include "engine/DspBlocks.h"

#include <cstddef>

namespace kov3 {

// Single-precision twin of OnePole, for states the engine keeps as floats.
struct FloatOnePole
{
    float y = 0.0f;
    float offset = 1e-5f;

    inline float move(float x, float k) noexcept
    {
        const float o = offset;
        offset = -o;
        y = y + (x + o - y) * k;
        return y;
    }
};

// Low-frequency pulse that the instrument's output gives when the VCA is
// opened or closed: a rectangular pulse through a slow rise, two low-cuts and
// a smoothing pole. Pulse lengths and coefficients are per sample and not
// rate-scaled (the bump was matched at 44.1 kHz; at higher rates it is
// shorter, which is heard as a slightly tighter bump, never as a pitch).
struct ThumpGenerator
{
    OnePole rise, lowCut1, lowCut2, smooth;
    double kRise = 0.0, kLowCut1 = 0.0, kLowCut2 = 0.0, kSmooth = 0.0; // frozen until the first restart
    double counter = 0.0;
    double pulseLength = 0.0;
    float gain = 0.0f;
    int armed = 1; // 1: a close of the VCA fires the short pulse; 0: an open fires the long one

    void restart(double length, float newGain) noexcept
    {
        pulseLength = length;
        gain = newGain;
        counter = 0.0;
        kRise = 5e-05;
        kLowCut1 = 0.0002;
        kLowCut2 = 0.0002;
        kSmooth = 0.01;
    }

    // The engine's power-on and audio-reset state.
    void reset() noexcept
    {
        gain = 0.0f;
        armed = 1;
    }
};

// The stage after the voice: it shapes the whole block once the render loop
// has filled the left channel, then makes the right channel a copy of the left.
//
// Order per sample: bass/treble correction, high-pass, drive and distortion
// (run at twice the rate and decimated), volume, the idle noise floor with the
// VCA thump, the output limiter.
struct OutputStage
{
    // ---- Inputs, written by the processor before every process() call.
    float drive = 0.0f;       // Drive knob, reached by a ramp across the block
    float distortion = 0.0f;  // Distort knob, ramped likewise; 0 bypasses the shaper
    float highpass = 0.0f;    // Highpass knob
    int highpassSwitch = 0;   // 1 only when Highpass is fully up; not read here, the curve already peaks there
    int distortionMode = 0;   // 0 = Saturate, 1 = Foldback
    double rateFactor = 1.0;  // 44100 / sample rate
    double sampleRate = 44100.0;
    float volume = 0.75f;     // Volume knob; applied squared
    int outputClipping = 1;   // limit to +-0.99
    int improvedEmulation = 1;
    float bassBoost = 0.5f;   // 0.5 is flat
    float trebleBoost = 0.5f; // 0.5 is flat
    int vcaNoise = 0;         // idle noise floor and thump on/off
    float vcaNoiseLevel = 0.2f;
    float engineVolume = 0.75f; // the engine's volume, which opens and closes the VCA

    // ---- State. Persists across blocks.
    float driveRamp = 0.0f;
    float distortRamp = 0.0f;
    OnePole smoothedVolume;
    OnePole smoothedBass, smoothedTreble, bassLowPass, trebleLowPass;
    OnePole highpassState;
    float shaperState = 0.0f;
    float shaperOffset = 1e-5f; // added then subtracted across the two sub-steps
    HalfBandDecimator decimator;
    // Noise floor; position and thump arming live as long as the engine.
    FloatOnePole smoothedEngineVolume;
    int noisePosition = 0;
    ThumpGenerator thump;

    OutputStage() noexcept;

    // Sets the rate inputs and clears the signal states (not the noise).
    void prepare(double newSampleRate) noexcept;
    // Clears the signal path: ramps, smoothers, filters, shaper, decimator.
    void reset() noexcept;
    // What the engine's audio reset does to the noise floor.
    void resetNoise() noexcept { thump.reset(); }

    // right may be null (mono output).
    void process(float* left, float* right, int numSamples) noexcept;

    // The idle-noise recording, decoded on the fly; length 0 if missing.
    int noiseLength() const noexcept { return noiseCount; }
    int noiseSample(int index) const noexcept
    {
        const unsigned char* p = noiseBytes + 2 * index;
        const int bits = p[0] | (p[1] << 8);
        return bits >= 32768 ? bits - 65536 : bits;
    }

private:
    double distortSample(double y, float d, float e) noexcept;
    double noiseFloor() noexcept;
    void updateRateCoefficients() noexcept;

    const unsigned char* noiseBytes = nullptr;
    int noiseCount = 0;

    // Rate-only coefficients, recomputed when rateFactor changes.
    double cachedRate = 0.0;
    double kBass = 0.0, kTreble = 0.0, kSaturate = 0.0;
    // Foldback's coefficient follows the drive ramp; cached while it holds still.
    float foldDrive = 0.0f;
    double kFold = 0.0;
    bool foldValid = false;
};

}
