// Engine mode 2, the default model: one pass of the voice per output
// sample, with the ladder filter running at the output rate.
#include "engine/Synth303.h"
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kov3 {

namespace {
constexpr double ln10 = 2.30258509299405; // decay to 10 % per time constant

const char* const mode2ProbeNames[ProbeRecorder::numChannels] = {
    "audio", "gate", "bSlide", "bAccent", "bTrigger", "Env", "accent", "s_accent",
    "accent_sum", "vca_accent", "s_vca_accent2", "d24", "Accent CV", "N/A 13", "N/A 14", "N/A 15"
};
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
    const float shortDecay = modelConstants.shortDecayTime, longDecay = modelConstants.longDecayTime,
                accentDecay = modelConstants.accentDecayTime;
    if (!m.rate.matches(ts, sampleRate, shortDecay, longDecay, accentDecay))
        m.rate.prepare(ts, sampleRate, shortDecay, longDecay, accentDecay);

    // Block values of the parameters (unsmoothed).
    const float r = resonance;
    const float pDecay = decay;
    const float pCutoff = cutoff;
    const float knobTargets[KnobSmoothers::kNumKnobs] = { tuning, cutoff, resonance, decay, envMod, accentLevel, distort, volume };
    SmoothedParameters targets;
    targets.tuning = tuning;
    targets.waveform = waveform;
    targets.volume = volume;
    targets.highpass = highpass;
    targets.bassBoost = bassBoost;
    const bool highRate = sampleRate >= 96000.0;
    // The model constants every sample stores for the accent; they hold for
    // the whole block (the weight reaches the control law in single
    // precision, as tuned).
    const float accentWeight = 0.255f * r + 0.57f * (1.0f - r);
    if (count > 0)
    {
        modelConstants.accentWeight = accentWeight;
        modelConstants.accentVcaGain = 2.4f;
    }

    // Knobs at rest: with their targets held for the block, the smoothers
    // only flip between two values (the alternating offset), so their moves
    // are skipped and each sample reads the value of its parity.
    constexpr unsigned kSmoothedFields = SmoothedParameters::kTuning | SmoothedParameters::kWaveform
                                         | SmoothedParameters::kVolume | SmoothedParameters::kHighpass
                                         | SmoothedParameters::kBassBoost;
    double knobNext[KnobSmoothers::kNumKnobs];
    SmoothedParameters smoothedNext;
    const bool resting = !m.recomputeEverySample
                         && knobSmooth.resting<KnobSmoothers::kAll>(knobTargets, knobRate, knobNext)
                         && smoothed.resting<kSmoothedFields>(targets, 0.005f, 0.0f, 0.0f, smoothedNext);
    const SmoothedParameters smoothedNow = smoothed;
    // The smoothed cutoff, resonance, envelope modulation, decay and accent
    // of even and odd samples while resting.
    float restingKnob[2][5];
    for (int parity = 0; parity < 2; ++parity)
    {
        const int order[5] = { KnobSmoothers::kCutoff, KnobSmoothers::kResonance, KnobSmoothers::kEnvMod,
                               KnobSmoothers::kDecay, KnobSmoothers::kAccent };
        for (int j = 0; j < 5; ++j)
            restingKnob[parity][j] = static_cast<float>(parity == 0 ? knobSmooth[order[j]].y : knobNext[order[j]]);
    }
    const double releaseStep = gateTrim * 0.0028 + 0.0001;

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
            if (resting)
            {
                const float (&knob)[5] = restingKnob[n & 1];
                smoothed.cutoff = knob[0];
                smoothed.resonance = knob[1];
                smoothed.envMod = knob[2];
                smoothed.decay = knob[3];
                smoothed.accent = knob[4];
            }
            else
            {
                smoothed.cutoff = static_cast<float>(knobSmooth[KnobSmoothers::kCutoff].y);
                smoothed.resonance = static_cast<float>(knobSmooth[KnobSmoothers::kResonance].y);
                smoothed.envMod = static_cast<float>(knobSmooth[KnobSmoothers::kEnvMod].y);
                smoothed.decay = static_cast<float>(knobSmooth[KnobSmoothers::kDecay].y);
                smoothed.accent = static_cast<float>(knobSmooth[KnobSmoothers::kAccent].y);
            }
            const float R = smoothed.resonance, C = smoothed.cutoff, E = smoothed.envMod, D = smoothed.decay;
            const float A = smoothed.accent;
            const double S = accentStep ? 1.0 : 0.0;

            // 3. glide
            glideClassic(v, targetFrequency * bendTable[pitchBendIndex], slide != 0, k.slide);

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
            filterEnvelopeMode2(v, m.envPow, R, D, accentStep != 0, k, ts, m.recomputeEverySample);

            // 7. VCA envelope and its shaped, smoothed form
            const double attack = vcaClicks ? R * 1.08 + (1.0 - R) * 1.0499999523162842 : 1.0199999809265137;
            vcaEnvelopeClassic(v, gate != 0, attack, releaseStep, ts);
            const double vShaped = shapedVca(v.vcaEnv.y);
            m.vcaShapedSmooth.move(vShaped, vcaClicks ? k.vcaShapeClicks : k.vcaShapeSmooth);

            // 8. filter input
            double fin = pre * (1.0 - 0.1 * R);
            if (vcaNoise)
                fin += noiseBeforeFilter.next() * 1e-4 * vShaped;

            // 9. gate level
            const double gl = gateLevelClassic(v, gate != 0, k.gateOpen, k.gateClosed);

            // 10. trigger
            if (trigger)
                triggerMode2(v, m.decayEnv, osc.vibratoDepth);

            // 11. decay envelope
            decayEnvelopeMode2(v, m.decayEnv, accentStep != 0, pDecay, k);

            // 12. accent shape and charge source
            const ClassicAccent shape = accentShapeClassic(v.filterEnv.y, accentStep != 0, A, vShaped != 0.0 ? 0.7 : 0.8);
            accentHoldClassic(v, shape.e, A, k.accentHoldRelease);
            if (accent)
                v.gateLevel.y = 0.0;

            // 13. accent capacitor
            accentCapacitorMode2(v, S, defectAccent != 0, samplesInStep, k);

            // 14. cutoff control voltage
            const Mode2Control cv = cutoffControlMode2(v, m.decayEnv.y, r, C, E, shape.ea, accent,
                                                       accentWeight, gl, pCutoff, vcfTrim);

            // 15. cutoff coefficient
            const Mode2Cutoff co = cutoffCoefficientMode2(cv.P, R, ts, highRate);

            AudioInput& ai = chunk[n - start];
            ai.fx = fin * (1.0 + pregain);
            ai.c = co.c;
            ai.Rf = co.Rf;
            ai.R = R;
            ai.C = C;

            // 17. VCA accent and gain
            const double va = vcaLevelMode2(v, m.vcaShapedSmooth.y, shape.ea, R, C, A, vcaClicks != 0, k, ts);

            // 18 and 19 follow in the audio pass; the VCA noise is drawn here,
            // in sample order.
            ai.vcaGain = v.vcaGain.y;
            ai.noise = withNoise ? noiseAfterVca.next() * 1e-4 * vShaped : 0.0;

            // 20. parameter smoothing
            if (resting)
            {
                smoothed.take<kSmoothedFields>((n & 1) == 0 ? smoothedNext : smoothedNow);
            }
            else
            {
                smoothed.follow<kSmoothedFields>(targets, 0.005f);
                knobSmooth.follow<KnobSmoothers::kAll>(knobTargets, knobRate);
            }

            // 21. probe; the output goes into channel 0 in the audio pass
            ai.probed = running != 0 && probe.recording;
            if (ai.probed)
            {
                const float values[ProbeRecorder::numChannels] = {
                    0.0f, static_cast<float>(vShaped), static_cast<float>(stepSlide), static_cast<float>(accent),
                    static_cast<float>(trigger), static_cast<float>(v.filterEnv.y), static_cast<float>(shape.e),
                    static_cast<float>(v.accentCap.y), static_cast<float>(cv.accentTerm), static_cast<float>(va),
                    static_cast<float>(v.vcaAccent2.y), static_cast<float>(v.accentHold.y),
                    static_cast<float>(accent * v.filterEnv.y), 0.0f, 0.0f, 0.0f
                };
                probe.recordSample(n, mode2ProbeNames, values);
            }
            else if (running)
            {
                probe.writeCounter = n + 1;
            }

            // 22. the trigger lasts one sample
            trigger = 0;
            ++samplesInStep;
        }

        const Mode2Rate& k = m.rate;
        auto audioPass = [&](auto singlePrecision) {
            constexpr bool useFloat = decltype(singlePrecision)::value;
            OutputRateLadderFloat ladder;
            if constexpr (useFloat)
                ladder.load(filter);
            // Local copies of the pass's states for the chunk: nothing else
            // reads them meanwhile, and the output and probe stores cannot
            // force them back to memory.
            OnePole outputGain = filter.outputGain;
            OnePole dcBlock = m.dcBlock, treble1 = m.trebleLowpass1, treble2 = m.trebleLowpass2;
            const double resonanceScale = filter.resonanceScale, trim = resoTrim;
            const float treble = trebleBoost;
            for (int n = start; n < end; ++n)
            {
                const AudioInput& ai = chunk[n - start];
                const double c = ai.c, Rf = ai.Rf;
                const float R = ai.R, C = ai.C;

                // 16. ladder at the output rate
                const FilterTables::Position position(256.0f * static_cast<float>(c));
                const double g = static_cast<double>(position.read(tables.septab)) * resonanceScale;
                const double amp = position.read(tables.amptab);
                double y;
                if constexpr (useFloat)
                {
                    ladder.run(ai.fx, c, Rf, g, trim);
                    y = ladderOutputMode2(outputGain, amp, c, Rf, ladder.y[2], ladder.y[3], ladder.y[6], ladder.y[7]);
                }
                else
                {
                    runOutputRateLadder(filter, ai.fx, c, Rf, g, trim);
                    y = ladderOutputMode2(outputGain, amp, c, Rf, filter.stage[2].y, filter.stage[3].y,
                                          filter.stage[6].y, filter.stage[7].y);
                }

                // 18. post-filters: DC block and treble shaping
                const double y3 = postFiltersMode2(dcBlock, treble1, treble2, y, treble, k);

                // 19. VCA and level
                double o = 2.0 * y3 * ai.vcaGain * (1.0 - 0.2 * C) * (0.5 + 0.5 * R);
                if (withNoise)
                    o += ai.noise;
                const float outSample = static_cast<float>(1.5 * o);
                out[n] = outSample;

                if (ai.probed)
                    probe.channel(0)[n % ProbeRecorder::channelLength] = outSample;
            }
            if constexpr (useFloat)
                ladder.store(filter);
            filter.outputGain = outputGain;
            m.dcBlock = dcBlock;
            m.trebleLowpass1 = treble1;
            m.trebleLowpass2 = treble2;
        };
        if (m.doubleLadder)
            audioPass(std::false_type {});
        else
            audioPass(std::true_type {});
    }
    if (resting)
        knobSmooth.skipResting<KnobSmoothers::kAll>(knobNext, count);
}

}
