#pragma once
// The resonant four-pole low-pass of the voice: two four-stage ladders run
// side by side, one saturating and one linear, each fed back from its own
// last stage, and blended by resonance and cutoff. The classic models call
// vcf303, the 2013 model vcf303_2013; both are meant to be called twice per
// output sample (double rate) and decimated with HalfBandDecimator.

#include "engine/DspBlocks.h"

#include <algorithm>

namespace kov3 {

// Cutoff-dependent curves, indexed by 256 x cutoff coefficient.
struct FilterTables
{
    static constexpr int size = 512;

    float septab[size] = {}; // ladder feedback gain
    float amptab[size] = {}; // output level correction of the 2013 model

    // Copies both tables from the embedded data; false (tables untouched)
    // when either blob is missing or has the wrong size.
    bool loadEmbedded() noexcept;

    // Linear interpolation at a fractional position. The index is the
    // position truncated towards zero; a negative index reads entry 0 with
    // no fraction, and the upper neighbour is clamped to the last entry.
    // (A position just below zero, as the anti-denormal offset of a closed
    // cutoff produces, still truncates to 0 and extrapolates negligibly.)
    static inline float lookup(const float* table, float position) noexcept
    {
        return Position(position).read(table);
    }

    // The index pair and fraction of a position, for reading several tables
    // at one position.
    struct Position
    {
        int i, j;
        float f;

        explicit Position(float position) noexcept
        {
            // Keep the float-to-int conversion defined (NaN and huge values).
            if (position > float(size - 1))
                position = float(size - 1);
            else if (!(position > -1.0f))
                position = -1.0f;
            i = static_cast<int>(position);
            f = position - static_cast<float>(i);
            if (i < 0)
            {
                i = 0;
                f = 0.0f;
            }
            j = i + 1 < size ? i + 1 : size - 1;
        }

        float read(const float* table) const noexcept { return table[i] * (1.0f - f) + table[j] * f; }
    };
};

// The process-wide tables from the embedded data, loaded on first use.
// Call once off the audio thread (engine initialisation) before rendering.
const FilterTables& embeddedFilterTables() noexcept;

// Filter coefficients that depend only on the sample rate. Preparing them
// once per rate change gives results bit-identical to computing them per call.
struct FilterRateCoeffs
{
    float timeScale = 1.0f;       // 44100 / sample rate
    bool reduceResonance = false; // vcf303 tames resonance above ~71.1 kHz
    float positionScale = 1.0f;   // septab position per 256 x cutoff
    double gainSmoothing = 1.0 - 0.8999999985098839; // output gain one-pole coefficient
    // Test hook: the 2013 model's stage coefficient at half the time scale
    // from pow, as recorded, instead of sqrt (held within -120 dB of it).
    bool rootByPow = false;

    static FilterRateCoeffs make(float timeScale) noexcept;
};

// Persistent filter state. stage[0..3] are the saturating ladder (s1..s4),
// stage[4..7] the linear ladder (s5..s8).
struct FilterState
{
    OnePole stage[8];
    float feedbackSat = 0.0f;
    float feedbackLin = 0.0f;
    OnePole outputGain;
    OnePole cutoff; // smoothed cutoff coefficient of the models that smooth it
    float resonanceScale = 3.985f;

    // The control inputs a set of cached terms was formed from.
    struct CoeffInputs
    {
        bool valid = false;
        bool reduceResonance = false;
        float c = 0.0f, r = 0.0f, timeScale = 0.0f, positionScale = 0.0f, resonanceScale = 0.0f;
        const FilterTables* tables = nullptr;

        // True when the terms were formed from these inputs; otherwise
        // records them for the terms about to be formed.
        bool holds(float cutoff, float resonance, const FilterRateCoeffs& rc, float scale,
                   const FilterTables* t) noexcept
        {
            if (valid && c == cutoff && r == resonance && timeScale == rc.timeScale
                && positionScale == rc.positionScale && reduceResonance == rc.reduceResonance
                && resonanceScale == scale && tables == t)
                return true;
            valid = true;
            c = cutoff;
            r = resonance;
            timeScale = rc.timeScale;
            positionScale = rc.positionScale;
            reduceResonance = rc.reduceResonance;
            resonanceScale = scale;
            tables = t;
            return false;
        }
    };

    // Signal-independent terms of the last call and the inputs they were
    // computed from. Both calls of an output sample share their inputs, so
    // the second reuses these instead of repeating the pow evaluations.
    struct CallCoeffs
    {
        CoeffInputs inputs;
        bool model2013 = false;

        double k = 0.0;          // stage coefficient
        float g = 0.0f;          // ladder feedback gain
        float h = 0.0f;          // resonance term
        float d = 0.0f;          // saturator drive
        float gainTarget = 0.0f; // output gain target
        float outputScale = 0.0f;
    } coeffs;

    // What vcf303Twice forms once per output sample from its control
    // inputs, kept while they rest (the pow of the stage coefficient is the
    // costly part). Separate from coeffs so the single-call path keeps its
    // own rounding.
    struct PairCoeffs
    {
        CoeffInputs inputs;

        double gain = 0.0;        // rk4Gain of the stage coefficient
        double gh = 0.0;          // feedback gain times resonance term
        float gainTarget = 0.0f;  // output gain target
        // Blend weights of s3, s4, s6 and s7 with the output scale folded in.
        double w3 = 0.0, w4 = 0.0, w6 = 0.0, w7 = 0.0;
    } pair;

    // What a note trigger clears: the eight stage states only. The two
    // feedback values are the ladders' outputs of the previous call, not
    // stages; keeping them lets the first sample of the new note see the
    // same loop gain the old one left behind.
    void zeroStages() noexcept;
    // What an engine reset clears: the stages and both feedback values. The
    // output gain stays, so the level does not have to ramp up again after
    // a model change.
    void zeroStagesAndFeedback() noexcept;
};

// The ladder of the models that run it once per output sample (engine modes
// 2, 0 and 8): the stage coefficient is the cutoff coefficient c itself, the
// saturators' drive grows with c, and all four stages of the saturating
// ladder saturate. feedbackGain is the resonance times the septab gain; the
// saturating ladder's feedback is raised a little more by the resonance
// trim. Each model blends the stages and applies its output gain itself.
inline void runOutputRateLadder(FilterState& f, double input, double c, double resonance, double septabGain,
                                double resoTrim) noexcept
{
    const double drive = std::clamp(2.3 * c + 0.01, 0.6, 1.2);
    // The saturating ladder feeds back on itself every sample, so its stages
    // are the longest dependency chain of the loop: fold every factor that
    // does not depend on the previous stage (feedback gain, 1 / drive) into
    // the stage update ahead of time.
    const double p = rk4Gain(c);
    const double invDrive = 1.0 / drive;
    OnePole* st = f.stage;
    st[0].rk4Towards(input, f.feedbackSat, -((1.0 + 0.05 * resoTrim) * resonance * septabGain), p);
    st[1].rk4Towards(0.0, saturate(static_cast<float>(drive * st[0].y)), invDrive, p);
    st[2].rk4Towards(0.0, saturate(static_cast<float>(drive * st[1].y)), invDrive, p);
    st[3].rk4Towards(0.0, saturate(static_cast<float>(drive * st[2].y)), invDrive, p);
    f.feedbackSat = static_cast<float>(st[3].y);
    st[4].rk4Towards(input, f.feedbackLin, -(resonance * septabGain), p);
    st[5].rk4Towards(0.0, st[4].y, 1.0, p);
    st[6].rk4Towards(0.0, st[5].y, 1.0, p);
    st[7].rk4Towards(0.0, st[6].y, 1.0, p);
    f.feedbackLin = static_cast<float>(st[7].y);
}

// runOutputRateLadder in single precision, on local copies of the stages
// for a loop over many samples: load, run() per sample, store. Engine mode
// 2 runs its ladders this way. The saturating ladder feeds back on itself
// every sample, so its stages are the longest chain of dependent steps in
// the loop; in single precision each step of that chain is shorter (no
// conversions around the saturators, a float division, the drive folded
// into the sample's constants). Against the double ladder the RMS
// difference in any 10 ms window stays below -120 dB of the render's peak
// (the mode-2 tolerance test; about -132 dB at worst on its passages).
// The offsets keep their double values in FilterState: each stage moves
// once per sample, so store() only needs to know whether an odd number of
// samples ran. Every filter moves all eight stages together, so their
// offsets are always equal; the ladder takes stage 0's for all of them.
struct OutputRateLadderFloat
{
    float y[8];
    float offset;
    float feedbackSat, feedbackLin;
    int samples;

    void load(const FilterState& f) noexcept
    {
        for (int i = 0; i < 8; ++i)
            y[i] = static_cast<float>(f.stage[i].y);
        offset = static_cast<float>(f.stage[0].offset);
        feedbackSat = f.feedbackSat;
        feedbackLin = f.feedbackLin;
        samples = 0;
    }

    void store(FilterState& f) const noexcept
    {
        for (int i = 0; i < 8; ++i)
        {
            f.stage[i].y = y[i];
            if (samples & 1)
                f.stage[i].offset = -f.stage[i].offset;
        }
        f.feedbackSat = feedbackSat;
        f.feedbackLin = feedbackLin;
    }

    // One sample; the arguments as runOutputRateLadder takes them. A
    // saturating stage adds p x sat(d x s) / d for its predecessor s, which
    // below the clipping point is s p / 9 + s (24 p / 9 d^2) / (s^2 + 3 / d^2):
    // the drive folds into constants of the sample, and the chain from one
    // stage to the next is a square, an add, a division and an add.
    inline void run(double input, double c, double resonance, double septabGain, double resoTrim) noexcept
    {
        const double drive = std::clamp(2.3 * c + 0.01, 0.6, 1.2);
        const double invDrive = 1.0 / drive;
        const double gain = rk4Gain(c);
        const float p = static_cast<float>(gain);
        const float linear = static_cast<float>(gain * (1.0 / 9.0));
        const float bend = static_cast<float>(gain * (24.0 / 9.0) * invDrive * invDrive);
        const float knee = static_cast<float>(3.0 * invDrive * invDrive);
        const float clipAt = static_cast<float>(3.0 * invDrive);
        const float clipped = static_cast<float>(gain * invDrive);
        const float x = static_cast<float>(input);
        const float satFeedback = static_cast<float>(-((1.0 + 0.05 * resoTrim) * resonance * septabGain) * gain);
        const float linFeedback = static_cast<float>(-(resonance * septabGain) * gain);
        const float o = offset;
        offset = -o;
        auto saturating = [&](int i, float s) {
            const float rest = y[i] + (o - y[i]) * p;
            if (s > clipAt)
                y[i] = rest + clipped;
            else if (s < -clipAt)
                y[i] = rest - clipped;
            else
                y[i] = (rest + s * linear) + (s * bend) / (s * s + knee);
        };
        auto plain = [&](int i, float fixed, float u, float scale) {
            const float rest = y[i] + (fixed + o - y[i]) * p;
            y[i] = rest + u * scale;
        };
        plain(0, x, feedbackSat, satFeedback);
        saturating(1, y[0]);
        saturating(2, y[1]);
        saturating(3, y[2]);
        feedbackSat = y[3];
        plain(4, x, feedbackLin, linFeedback);
        plain(5, 0.0f, y[4], p);
        plain(6, 0.0f, y[5], p);
        plain(7, 0.0f, y[6], p);
        feedbackLin = y[7];
        ++samples;
    }
};

// The output-rate ladder's blend: the saturating ladder's last stages by
// the square of the resonance, the rest from the linear ladder's tap,
// which each model takes from its own stages.
inline double outputRateLadderBlend(const FilterState& f, double c, double resonance, double linearTap) noexcept
{
    const double r2 = resonance * resonance;
    return r2 * ((1.0 - 0.5 * c) * f.stage[3].y + 0.5 * c * f.stage[2].y) + (1.0 - r2) * linearTap;
}

// Cutoff control voltage P -> cutoff coefficient target, 0..~0.9113.
float cutoffTarget(float controlVoltage) noexcept;

// Per-output-sample smoothing of the coefficient (0.1 at every rate);
// returns the new coefficient.
inline double smoothCutoff(FilterState& s, float target) noexcept
{
    return s.cutoff.move(target, 0.1);
}

// septab position of vcf303/vcf303_2013 for coefficient c.
inline float septabPosition(const FilterRateCoeffs& rc, float c) noexcept
{
    return rc.positionScale * c * 256.0f;
}

// Resonance as vcf303 uses it (reduced at high sample rates).
inline float vcf303Resonance(const FilterRateCoeffs& rc, float r, float c) noexcept
{
    return rc.reduceResonance ? r * (1.05f - 0.15f * c) : r;
}

float vcf303(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
             const FilterRateCoeffs& rc, double resoTrim) noexcept;
float vcf303(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
             float timeScale, double resoTrim) noexcept;

float vcf303_2013(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
                  const FilterRateCoeffs& rc, double resoTrim) noexcept;

// vcf303 at twice the sample rate: two calls with the same input, the pair
// decimated to one output sample (one sample of latency). The two calls share
// every signal-independent term, so they are formed once per output sample
// and the ladder runs in the folded form of runOutputRateLadder; the result
// equals two vcf303 calls to rounding.
double vcf303Twice(FilterState& s, const FilterTables& tables, HalfBandDecimator& decimator, double input,
                   float cutoff, float resonance, const FilterRateCoeffs& rc, double resoTrim) noexcept;
float vcf303_2013(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
                  float timeScale, double resoTrim) noexcept;

// What one vcf303_2013 call takes from its control inputs, formed once for
// both calls of an output sample (Runge-Kutta gain of the stage coefficient,
// feedback gain, resonance term, drive, output gain target and scale).
struct Ladder2013Terms
{
    double p = 0.0;
    float g = 0.0f, h = 0.0f, d = 0.0f, gainTarget = 0.0f, outputScale = 0.0f;
};

// The terms of vcf303_2013 for these inputs (and the state's resonance
// scale), as a call forms them.
Ladder2013Terms vcf303_2013Terms(const FilterState& s, const FilterTables& tables, float cutoff, float resonance,
                                 const FilterRateCoeffs& rc) noexcept;

// vcf303_2013 twice per output sample with the decimator, on local copies of
// the filter states, for a loop that runs many output samples: load, run()
// per output sample, store. run() is bit for bit two vcf303_2013 calls and
// the decimator's process(second, first). Every stage and the output gain
// move twice per output sample, so their offsets are back where they started
// after each pair: the first call adds the stored offsets, the second
// subtracts them, and nothing flips or goes to memory in between.
struct Ladder2013Pair
{
    double y[8];
    double offset[8];
    float feedbackSat, feedbackLin;
    double gain, gainOffset;
    double satScale;      // saturating ladder's feedback factor from the resonance trim
    double gainSmoothing; // output gain coefficient of the rate

    void load(const FilterState& s, double resoTrim, const FilterRateCoeffs& rc) noexcept
    {
        for (int i = 0; i < 8; ++i)
        {
            y[i] = s.stage[i].y;
            offset[i] = s.stage[i].offset;
        }
        feedbackSat = s.feedbackSat;
        feedbackLin = s.feedbackLin;
        gain = s.outputGain.y;
        gainOffset = s.outputGain.offset;
        satScale = 1.0 + 0.05 * resoTrim;
        gainSmoothing = rc.gainSmoothing;
    }

    void store(FilterState& s) const noexcept
    {
        for (int i = 0; i < 8; ++i)
            s.stage[i].y = y[i];
        s.feedbackSat = feedbackSat;
        s.feedbackLin = feedbackLin;
        s.outputGain.y = gain;
    }

    // FilterState::zeroStages on the local copy.
    void zeroStages() noexcept
    {
        for (double& v : y)
            v = 0.0;
    }

    inline double run(const Ladder2013Terms& t, HalfBandDecimator& decimator, float input, float cutoff) noexcept
    {
        const float first = call<false>(t, input, cutoff);
        const float second = call<true>(t, input, cutoff);
        return decimator.process(second, first);
    }

private:
    // One call, the arithmetic of vcf303_2013 step for step.
    template <bool secondCall>
    inline float call(const Ladder2013Terms& t, float x, float c) noexcept
    {
        const float g = t.g, h = t.h, d = t.d;
        const double p = t.p;
        auto stage = [&](int i, double in) {
            const double o = secondCall ? -offset[i] : offset[i];
            y[i] = y[i] + (in + o - y[i]) * p;
        };

        // Saturating ladder, fed back from its own fourth stage.
        stage(0, x - satScale * (feedbackSat * h * g));
        stage(1, saturate(d * static_cast<float>(y[0])) / d);
        stage(2, saturate(d * static_cast<float>(y[1])) / d);
        stage(3, saturate(d * static_cast<float>(y[2])) / d);
        feedbackSat = static_cast<float>(y[3]);

        // Linear ladder.
        stage(4, x - g * (feedbackLin * h));
        stage(5, static_cast<float>(y[4]));
        stage(6, static_cast<float>(y[5]));
        stage(7, static_cast<float>(y[6]));
        feedbackLin = static_cast<float>(y[7]);

        const double go = secondCall ? -gainOffset : gainOffset;
        gain = gain + (static_cast<double>(t.gainTarget) + go - gain) * gainSmoothing;

        const double h2 = h * h;
        const double blend = h2 * (c * (0.2 * y[3] + 0.8 * y[2]) + (1.0 - c) * y[3])
                             + (1.0 - h2) * (0.3 * y[7] + 0.7 * y[6]);
        return static_cast<float>(t.outputScale * blend * gain);
    }
};

} // namespace kov3
