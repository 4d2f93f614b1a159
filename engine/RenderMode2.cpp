// Engine mode 2, the default model: one pass of the voice per output
// sample, with the inline ladder filter running at the output rate.
#include "engine/Synth303.h"
#include <algorithm>
#include <cmath>

namespace kov3 {

namespace {
constexpr double ln10 = 2.30258509299405; // decay to 10 % per time constant

const char* const mode2ProbeNames[ProbeRecorder::numChannels] = {
    "audio", "gate", "bSlide", "bAccent", "bTrigger", "Env", "accent", "s_accent",
    "accent_sum", "vca_accent", "s_vca_accent2", "d24", "Accent CV", "N/A 13", "N/A 14", "N/A 15"
};

inline double clampLow(double v, double lo) { return v < lo ? lo : v; }

// The shaped VCA envelope at a fully open gate, (1 - e^-1) / 0.6321205496788025.
const double vcaShapeAtOne = (1.0 - std::exp(-1.0)) / 0.6321205496788025;
}

void Mode2Rate::prepare(float ts, double rate, float shortTime, float longTime, float accentTime)
{
    timeScale = ts;
    sampleRate = rate;
    shortDecay = shortTime;
    longDecay = longTime;
    accentDecayTime = accentTime;
    slide = ln10 / (rate * 0.0553);
    bassLowpass = 1.0 - std::pow(0.98, ts);
    emphasis = 1.0 - std::pow(2.0, -ts);
    sustain = 1.0 - std::pow(1.0 - 2e-5, ts);
    vcaShapeClicks = 1.0 - std::pow(2.0, -ts);
    vcaShapeSmooth = 1.0 - std::pow(0.9, ts);
    gateOpen = 1.0 - std::pow(0.9995, ts);
    gateClosed = 1.0 - std::pow(0.99988, ts);
    accentDecay = ln10 / (accentTime * rate);
    decayShort = ln10 / (shortTime * rate);
    decayLong = ln10 / (longTime * rate);
    accentHoldRelease = 1.0 - std::pow(0.9997570000123233, ts);
    accentChargeFast = 1.0 - std::pow(0.9993499999982305, ts);
    accentChargeSlow = 1.0 - std::pow(0.999447499983944, ts);
    vcaAccent = 1.0 - std::pow(0.9925000001676381, ts);
    dcBlock = 1.0 - std::pow(0.9879999998956919, ts);
    treble1 = 1.0 - std::pow(2.0, -2.0 * ts);
    treble2 = 1.0 - std::pow(0.9, ts);
}

void Synth303::renderMode2(float* out, int count)
{
    Mode2State& m = mode2;
    VoiceControls& v = voice;
    const FilterTables& tables = *filterTables;

    samplesPerStep = sampleRate / (tempo / 60.0 * 4.0);
    timeScale = static_cast<float>(44100.0 / sampleRate);
    const float ts = timeScale;
    const float shortDecay = modelConstants[6], longDecay = modelConstants[7], accentDecay = modelConstants[8];
    if (m.rate.timeScale != ts || m.rate.sampleRate != sampleRate || m.rate.shortDecay != shortDecay
        || m.rate.longDecay != longDecay || m.rate.accentDecayTime != accentDecay)
        m.rate.prepare(ts, sampleRate, shortDecay, longDecay, accentDecay);

    // Block values of the parameters (unsmoothed).
    const float r = resonance;
    const float r2 = r * r;
    const float pDecay = decay;
    const float pCutoff = cutoff;
    const float targets[Mode2State::kNumKnobs] = { tuning, cutoff, resonance, decay, envMod, accentLevel, distort, volume };
    const bool highRate = sampleRate >= 96000.0;

    // The voice runs in two passes over chunks of the block. The first
    // forms every control value of each sample (sequencer, oscillator,
    // envelopes, accent, cutoff); the second runs the ladder, post-filters
    // and VCA over the chunk. Nothing in the first pass depends on the
    // filter, so each pass keeps exactly its order of operations (the
    // output bits do not change), while the CPU gets two short loops whose
    // iterations it can overlap far better than those of one long loop.
    struct AudioInput
    {
        double fx, c, Rf, vcaGain, noise;
        float R, C;
        bool probed;
    };
    constexpr int kChunk = 64;
    AudioInput chunk[kChunk];
    const bool withNoise = vcaNoise != 0;

    for (int start = 0; start < count; start += kChunk)
    {
        const int end = std::min(count, start + kChunk);
        for (int n = start; n < end; ++n)
        {
            if (m.recomputeEverySample)
                m.rate.prepare(ts, sampleRate, shortDecay, longDecay, accentDecay);
            const Mode2Rate& k = m.rate;

            // 1. sequencer
            probe.writeCounter = n;
            RunSequencerRE();

            // 2. smoothed knobs
            smoothed.cutoff = static_cast<float>(m.knobSmooth[Mode2State::kCutoff].y);
            smoothed.resonance = static_cast<float>(m.knobSmooth[Mode2State::kResonance].y);
            smoothed.envMod = static_cast<float>(m.knobSmooth[Mode2State::kEnvMod].y);
            smoothed.decay = static_cast<float>(m.knobSmooth[Mode2State::kDecay].y);
            smoothed.accent = static_cast<float>(m.knobSmooth[Mode2State::kAccent].y);
            const float R = smoothed.resonance, C = smoothed.cutoff, E = smoothed.envMod, D = smoothed.decay;
            const float A = smoothed.accent;
            const double S = accentStep ? 1.0 : 0.0;

            // 3. glide
            v.glideFrequency.move(targetFrequency * bendTable[pitchBendIndex], slide ? k.slide : 0.1);

            // 4. vibrato, pitch and oscillator
            const OscInput in = oscillatorInput(v.glideFrequency.y);
            const OscPitch pitch = oscPitch(osc, in);
            const double x = static_cast<double>(oscEngine2(osc, wavetables, in, pitch)) * vcoLevel;

            // 5. pre-filter stage: bass lift and resonance-dependent emphasis
            m.bassLowpass.move(x, k.bassLowpass);
            const double a = x + m.bassLowpass.y * 2.0 * smoothed.bassBoost * 0.5 * (1.0 - R);
            m.emphasisLowpass.move(a, k.emphasis);
            const double pre = a + (a - m.emphasisLowpass.y) * (1.0 + 2.0 * R);

            // 6. filter envelope and sustain
            const double base = R * 0.00027 + (1.0 - R) * 0.00029;
            const double d = accentStep ? base : D * 1.7e-05 + (1.0 - D) * base;
            // pow(x, 1) is exactly x, so 44.1 kHz needs no call; at other rates
            // d only changes with the knobs or the accent, so the last power
            // is kept until it does.
            if (d != m.envPowBase || ts != m.envPowRate || m.recomputeEverySample)
            {
                m.envPowBase = d;
                m.envPowRate = ts;
                m.envPow = ts == 1.0f ? 1.0 - d : std::pow(1.0 - d, static_cast<double>(ts));
            }
            v.filterEnv.move(0.0, 1.0 - m.envPow);
            v.filterEnv.y = clampLow(v.filterEnv.y, 0.0);
            v.sustainEnv.move(0.0, k.sustain);
            v.sustainEnv.y = clampLow(v.sustainEnv.y - 1e-7 * ts, 0.0);

            // 7. VCA envelope and its shaped, smoothed form
            if (gate)
            {
                const double mul = vcaClicks ? R * 1.08 + (1.0 - R) * 1.0499999523162842 : 1.0199999809265137;
                v.vcaEnv.y = std::min(v.vcaEnv.y * mul + 0.001 * ts, 1.0);
            }
            else
            {
                v.vcaEnv.y = clampLow(v.vcaEnv.y - (gateTrim * 0.0028 + 0.0001) * ts, 0.0);
            }
            // The envelope sits at exactly 0 between notes and 1 while a note
            // holds, so the shape at those two points is taken from constants.
            const double vShaped = v.vcaEnv.y == 0.0 ? 0.0
                                   : v.vcaEnv.y == 1.0 ? vcaShapeAtOne
                                                       : (1.0 - std::exp(-v.vcaEnv.y)) / 0.6321205496788025;
            m.vcaShapedSmooth.move(vShaped, vcaClicks ? k.vcaShapeClicks : k.vcaShapeSmooth);

            // 8. filter input
            double fin = pre * (1.0 - 0.1 * R);
            if (vcaNoise)
                fin += noiseBeforeFilter.next() * 1e-4 * vShaped;

            // 9. gate level
            v.gateLevel.move(gate ? 1.0 : 0.0, gate ? k.gateOpen : k.gateClosed);
            const double gl = 0.1 * v.gateLevel.y + 0.9;

            // 10. trigger
            if (trigger)
            {
                osc.vibratoDepth = 0.0;
                v.accentSweep = static_cast<float>(v.accentCap.y);
                v.filterEnv.y = 1.0;
                v.sustainEnv.y = 1.0;
                m.decayEnv.y = 1.0;
            }

            // 11. decay envelope
            double decayRate;
            if (accentStep)
            {
                decayRate = k.accentDecay;
                v.gateLevel.y = 0.0;
            }
            else
            {
                decayRate = (1.0 - pDecay) * k.decayShort + pDecay * k.decayLong;
            }
            m.decayEnv.rk4(0.0, decayRate);

            // 12. accent shape and charge source
            double e = 2.3 * v.filterEnv.y;
            if (e > 1.15)
                e = (e - 1.15) * 2.0 + 1.15;
            e = std::max(0.0, e * S * A);
            const double ea = e > 0.0 ? std::pow(e, vShaped != 0.0 ? 0.7 : 0.8) : 0.0;
            if (e > 0.0)
                v.accentHold.y = std::max(0.0, A - 0.5) * 2.0 * e;
            else
                v.accentHold.move(0.0, k.accentHoldRelease);
            v.accentHold.y = clampLow(v.accentHold.y, 0.0);
            if (accent)
                v.gateLevel.y = 0.0;

            // 13. accent capacitor
            if (defectAccent)
                v.accentCap.move(v.accentHold.y * 1.2 + v.accentSweep * 0.2, k.accentChargeFast);
            else
                v.accentCap.move(v.accentHold.y * 1.2 + 0.25 * S + v.accentSweep * 0.04,
                                 samplesInStep < 1000 ? k.accentChargeFast : k.accentChargeSlow);
            v.accentCap.y = clampLow(v.accentCap.y, 0.0);

            // 14. cutoff control voltage
            const double m1 = 0.665 * r2 + 0.64 * (1.0 - r2);
            const double m2 = 0.32 * r2 + 0.22 * (1.0 - r2);
            const double mix = m2 + (m1 - m2) * C;
            const double depth = 39.0 / (130.0 - 100.0 * E) - 0.3;
            modelConstants[4] = 0.255f * r + 0.57f * (1.0f - r);
            modelConstants[5] = 2.4f;
            const double w = modelConstants[4];
            const double accentTerm = 0.32 * w * (v.accentCap.y * r2 + (1.0 - r2) * (ea + v.accentCap.y * (1 - accent)));
            double P = (0.51 * depth + 0.14) * (m.decayEnv.y - 0.45 / gl - 0.05) - 0.05 * (1.0 - r) + mix + accentTerm
                       + 0.1 * depth * (1.0 - pCutoff) + (vcfTrim - 0.5) * 0.2;
            P = std::clamp(P, 0.0, 1.4);

            // 15. cutoff coefficient
            double c = 0.014 * std::exp(4.0 * 1.2 * (P - 0.12 * R));
            // Below 44.1 kHz the rate factor would push the stages past the
            // point where the Runge-Kutta update stays stable.
            c = std::min(std::min(1.4 * c, 1.96) * ts, 1.96);
            double Rf = R;
            if (highRate)
            {
                Rf = 1.025 * R;
                c = std::min(c, 0.999);
            }

            AudioInput& ai = chunk[n - start];
            ai.fx = fin * (1.0 + pregain);
            ai.c = c;
            ai.Rf = Rf;
            ai.R = R;
            ai.C = C;

            // 17. VCA accent and gain
            const double va = ea * (R + (1.0 - R) * (0.9 + 1.1 * C));
            v.vcaAccent.move(va, k.vcaAccent);
            v.vcaAccent.y = clampLow(v.vcaAccent.y - (0.0015 * ts + 0.0045 * ts * (1.0 - R) * C), 0.0);
            v.vcaGain.move((A * v.vcaAccent.y + m.vcaShapedSmooth.y) * v.sustainEnv.y, vcaClicks ? 0.2 : 0.05);

            // 18 and 19 follow in the audio pass; the VCA noise is drawn here,
            // in sample order.
            ai.vcaGain = v.vcaGain.y;
            ai.noise = withNoise ? noiseAfterVca.next() * 1e-4 * vShaped : 0.0;

            // 20. parameter smoothing
            smoothed.tuning += (tuning - smoothed.tuning) * 0.005f;
            smoothed.waveform += (waveform - smoothed.waveform) * 0.005f;
            smoothed.volume += (volume - smoothed.volume) * 0.005f;
            smoothed.highpass += (highpass - smoothed.highpass) * 0.005f;
            smoothed.bassBoost += (bassBoost - smoothed.bassBoost) * 0.005f;
            for (int i = 0; i < Mode2State::kNumKnobs; ++i)
                m.knobSmooth[i].move(targets[i], knobRate);

            // 21. probe
            ai.probed = running != 0;
            if (ai.probed)
            {
                const int pos = n % ProbeRecorder::channelLength;
                const float values[ProbeRecorder::numChannels] = {
                    0.0f, // the output, written by the audio pass
                    static_cast<float>(vShaped), static_cast<float>(stepSlide), static_cast<float>(accent),
                    static_cast<float>(trigger), static_cast<float>(v.filterEnv.y), static_cast<float>(e),
                    static_cast<float>(v.accentCap.y), static_cast<float>(accentTerm), static_cast<float>(va),
                    m.vcaAccent2, static_cast<float>(v.accentHold.y), static_cast<float>(accent * v.filterEnv.y),
                    0.0f, 0.0f, 0.0f
                };
                for (int ch = 0; ch < ProbeRecorder::numChannels; ++ch)
                {
                    probe.names[ch] = mode2ProbeNames[ch];
                    probe.channel(ch)[pos] = values[ch];
                }
                probe.writeCounter = n + 1;
            }

            // 22. the trigger lasts one sample
            trigger = 0;
            ++samplesInStep;
        }

        const Mode2Rate& k = m.rate;
        for (int n = start; n < end; ++n)
        {
            const AudioInput& ai = chunk[n - start];
            const double c = ai.c, Rf = ai.Rf;
            const float R = ai.R, C = ai.C;

            // 16. inline ladder filter at the output rate
            FilterState& f = filter;
            const float cf = static_cast<float>(c);
            const float position = 256.0f * cf;
            const double g = static_cast<double>(FilterTables::lookup(tables.septab, position)) * filter.resonanceScale;
            const double drive = std::clamp(2.3 * c + 0.01, 0.6, 1.2);
            const double fx = ai.fx;
            // The saturating ladder feeds back on itself every sample, so its
            // stages are the longest dependency chain of the loop: fold every
            // factor that does not depend on the previous stage (feedback gain,
            // 1 / drive) into the stage update ahead of time.
            const double p = rk4Gain(c);
            const double invDrive = 1.0 / drive;
            f.stage[0].rk4Towards(fx, f.feedbackSat, -((1.0 + 0.05 * resoTrim) * Rf * g), p);
            f.stage[1].rk4Towards(0.0, saturate(static_cast<float>(drive * f.stage[0].y)), invDrive, p);
            f.stage[2].rk4Towards(0.0, saturate(static_cast<float>(drive * f.stage[1].y)), invDrive, p);
            f.stage[3].rk4Towards(0.0, saturate(static_cast<float>(drive * f.stage[2].y)), invDrive, p);
            f.feedbackSat = static_cast<float>(f.stage[3].y);
            f.stage[4].rk4Towards(fx, f.feedbackLin, -(Rf * g), p);
            f.stage[5].rk4Towards(0.0, f.stage[4].y, 1.0, p);
            f.stage[6].rk4Towards(0.0, f.stage[5].y, 1.0, p);
            f.stage[7].rk4Towards(0.0, f.stage[6].y, 1.0, p);
            f.feedbackLin = static_cast<float>(f.stage[7].y);
            const double amp = FilterTables::lookup(tables.amptab, position);
            f.outputGain.move(1.1 * 0.8 * (amp * Rf + (1.0 - Rf)), 0.1);
            const double Rf2 = Rf * Rf;
            const double y = (Rf2 * ((1.0 - 0.5 * c) * f.stage[3].y + 0.5 * c * f.stage[2].y)
                              + (1.0 - Rf2) * 0.5 * (f.stage[7].y + f.stage[6].y))
                             * f.outputGain.y;

            // 18. post-filters: DC block and treble shaping
            m.dcBlock.move(y, k.dcBlock);
            const double y1 = y - m.dcBlock.y;
            m.trebleLowpass1.move(y1, k.treble1);
            const double y2 = y1 + 2.0 * (y1 - m.trebleLowpass1.y);
            m.trebleLowpass2.move(y2, k.treble2);
            const double y3 = y2 + 2.0 * (y2 - m.trebleLowpass2.y) * (trebleBoost - 0.5);

            // 19. VCA and level
            double o = 2.0 * y3 * ai.vcaGain * (1.0 - 0.2 * C) * (0.5 + 0.5 * R);
            if (withNoise)
                o += ai.noise;
            const float outSample = static_cast<float>(1.5 * o);
            out[n] = outSample;

            if (ai.probed)
                probe.channel(0)[n % ProbeRecorder::channelLength] = outSample;
        }
    }
}

}
