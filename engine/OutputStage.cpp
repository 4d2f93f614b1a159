#include "engine/OutputStage.h"

#include "engine/EmbeddedData.h"

#include <algorithm>
#include <cmath>

namespace kov3 {

namespace {

constexpr double noiseFullScale = 32767.0;

}

OutputStage::OutputStage() noexcept
{
    const EmbeddedBlob blob = findEmbeddedData("tb_dc_noise");
    if (blob.data != nullptr)
    {
        noiseBytes = blob.data;
        noiseCount = static_cast<int>(blob.size / 2);
    }
}

void OutputStage::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    rateFactor = 44100.0 / newSampleRate;
    reset();
}

void OutputStage::reset() noexcept
{
    driveRamp = 0.0f;
    distortRamp = 0.0f;
    smoothedVolume = OnePole();
    smoothedBass = OnePole();
    smoothedTreble = OnePole();
    bassLowPass = OnePole();
    trebleLowPass = OnePole();
    highpassState = OnePole();
    shaperState = 0.0f;
    decimator.reset();
    smoothedEngineVolume = FloatOnePole();
}

void OutputStage::updateRateCoefficients() noexcept
{
    if (rateFactor == cachedRate)
        return;
    cachedRate = rateFactor;
    kBass = 1.0 - std::pow(0.99, rateFactor);
    kTreble = 1.0 - std::pow(2.0, -rateFactor);
    kSaturate = 1.0 - std::pow(0.75, rateFactor);
    foldValid = false;
}

// Two sub-samples per sample: the input is interpolated towards y in two
// steps, shaped at the double rate and decimated, so the harmonics the shaper
// adds fold back far less. The offset alternates sign across the sub-steps to
// keep the interpolation out of subnormals during silence.
double OutputStage::distortSample(double y, float d, float e) noexcept
{
    double k;
    if (distortionMode == 0)
    {
        k = kSaturate;
    }
    else
    {
        if (!foldValid || d != foldDrive)
        {
            foldDrive = d;
            kFold = 1.0 - std::pow(1.0 - (1.0 - 0.5 * d) * 0.5, rateFactor);
            foldValid = true;
        }
        k = kFold;
    }

    const double s = shaperState, t = shaperOffset;
    const double u1 = s + (y + t - s) * k;
    const double u2 = u1 + (y - t - u1) * k;
    shaperState = static_cast<float>(u2);

    const double dry = 1.0 - e;
    double o1, o2;
    if (distortionMode == 0)
    {
        // Gain before the clipper rises from 0.05 to 100; the make-up
        // (8D + 1) / G keeps the loudness from collapsing at high drive.
        const double g = 100.0 * d + 0.05 * (1.0 - d);
        const double makeUp = 2.0 * (8.0 * d + 1.0) / g;
        o1 = y * dry + e * saturate(static_cast<float>(g * u1)) * makeUp;
        o2 = o1 * dry + e * saturate(static_cast<float>(g * u2)) * makeUp;
    }
    else
    {
        const double f = ((1.0 - d) * 0.1 + d) * 10.0;
        o1 = y * dry + 0.7 * e * std::sin(f * u1);
        o2 = o1 * dry + 0.7 * e * std::sin(f * u2);
    }

    const double v = decimator.process(o2, o1);
    // Over the first tenth of the knob the decimated path fades in, so turning
    // distortion up from zero does not jump by the decimator's one-sample delay.
    const double w = std::min(1.0, 10.0 * e);
    return w * v + (1.0 - w) * o2;
}

// One sample of the instrument's idle noise: the recording, following the VCA
// smoothly and faded in a quarter second after the VCA opens, plus the thump.
double OutputStage::noiseFloor() noexcept
{
    const float sv = smoothedEngineVolume.move(engineVolume, 0.1f);
    double recorded = 0.0;
    if (noiseCount > 0)
    {
        recorded = noiseSample(noisePosition) * static_cast<double>(vcaNoiseLevel) * 10.0 * sv * 0.2 / noiseFullScale;
        if (++noisePosition >= noiseCount)
            noisePosition = 0;
    }

    // The same threshold on both sides, so a volume hovering just above zero
    // cannot re-fire the pulse every sample.
    const bool closed = engineVolume <= 1e-8f;
    if (closed && thump.armed == 1)
    {
        thump.restart(50.0, 1.0f);
        thump.armed = 0;
    }
    else if (!closed && thump.armed == 0)
    {
        thump.restart(500.0, 0.5f);
        thump.armed = 1;
    }

    const double m = thump.counter;
    const double pulse = m < thump.pulseLength ? 1.0 : 0.0;
    const double a = thump.rise.move(pulse, thump.kRise);
    const double b = a - thump.lowCut1.move(a, thump.kLowCut1);
    const double c = b - thump.lowCut2.move(b, thump.kLowCut2);
    const double d = thump.smooth.move(c, thump.kSmooth);
    thump.counter = m + 1.0;
    const double bump = d * thump.gain;

    const double fade = std::clamp((m - 0.25 * sampleRate) * 18.0 / sampleRate, 0.0, 1.0);
    return fade * fade * recorded + 66.0 * vcaNoiseLevel * bump;
}

void OutputStage::process(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    updateRateCoefficients();

    const double bassTarget = bassBoost, trebleTarget = trebleBoost;
    const float driveStep = (drive - driveRamp) / static_cast<float>(numSamples);
    const float distortStep = (distortion - distortRamp) / static_cast<float>(numSamples);
    const bool distorting = distortion > 0.0f;

    // The knob's fourth power spreads the useful low end over most of its
    // travel; 0.0001 leaves a DC blocker even with the knob at zero.
    const double h = highpass;
    const double cut = 0.5 * h * h * h * h + 0.0001;
    const double kHigh = 1.0 - std::pow(1.0 - cut, rateFactor);

    // Knobs at rest: their smoothers only flip between two values, so the
    // moves are skipped and each sample takes the value of its parity (the
    // first sample the value after one move).
    double bassNext = 0.0, trebleNext = 0.0, volumeNext = 0.0;
    const bool resting = smoothedVolume.resting(volume, 0.1, volumeNext)
                         && (!improvedEmulation
                             || (smoothedBass.resting(bassTarget, 0.1, bassNext)
                                 && smoothedTreble.resting(trebleTarget, 0.1, trebleNext)));
    const double bassAt[2] = { bassNext, smoothedBass.y }, trebleAt[2] = { trebleNext, smoothedTreble.y },
                 volumeAt[2] = { volumeNext, smoothedVolume.y };

    for (int i = 0; i < numSamples; ++i)
    {
        float x = left[i];

        if (improvedEmulation)
        {
            // Shelving corrections that move the plain voice closer to the
            // instrument's measured response; 0.5 on both knobs is flat.
            const double sb = resting ? bassAt[i & 1] : smoothedBass.move(bassTarget, 0.1);
            const double st = resting ? trebleAt[i & 1] : smoothedTreble.move(trebleTarget, 0.1);
            const double low = bassLowPass.move(x, kBass);
            const double y = x + 4.0 * (sb - 0.5) * low;
            const double lowOfY = trebleLowPass.move(y, kTreble);
            x = static_cast<float>(y + 2.0 * (st - 0.5) * (y - lowOfY));
        }

        const double y = x - highpassState.move(x, kHigh);
        const float shaped = distorting ? static_cast<float>(distortSample(y, driveRamp, distortRamp))
                                        : static_cast<float>(y);
        driveRamp += driveStep;
        distortRamp += distortStep;

        // Squared volume: the knob's travel follows perceived loudness.
        const double v = resting ? volumeAt[i & 1] : smoothedVolume.move(volume, 0.1);
        double out = shaped * v * v;
        if (vcaNoise)
            out += noiseFloor();
        if (outputClipping)
            out = std::clamp(out, -0.99, 0.99);
        left[i] = static_cast<float>(out);
    }

    if (resting)
    {
        smoothedVolume.skipRestingMoves(volumeNext, numSamples);
        if (improvedEmulation)
        {
            smoothedBass.skipRestingMoves(bassNext, numSamples);
            smoothedTreble.skipRestingMoves(trebleNext, numSamples);
        }
    }

    // Float steps may leave the ramps a few ulps off; land exactly so the next
    // block starts from the value this one was asked for.
    driveRamp = drive;
    distortRamp = distortion;

    if (right != nullptr)
        std::copy(left, left + numSamples, right);
}

}
