// Engine mode 6 and its sibling, engine mode 1: classic models with vcf303
// twice per sample and half-band decimation that never let the voice sleep,
// follow the pitch bend, smooth the knobs by 0.005 per sample and record
// nothing into the probe channels.
#include "engine/Laws61.h"
#include "engine/Synth303.h"

#include <algorithm>
#include <cmath>

namespace kov3 {

namespace {
constexpr double ln10 = 2.30258509299405;
}

template <bool sibling>
void Synth303::renderClassic61(float* out, int count)
{
    ClassicState& st = classic;
    VoiceControls& v = voice;
    const FilterTables& tables = *filterTables;

    // Segment start.
    const ClassicRate& k = beginClassicSegment();
    const float ts = timeScale;
    const double kSlide = ln10 / (sampleRate * 0.0553);
    const float r = resonance;
    const double weight = sibling ? r : std::pow(static_cast<double>(r), 0.6);
    const SmoothedParameters targets = blockTargets();
    // At 22.05 kHz and below the double-rate ladder would run past its
    // stable range; engine mode 6 then leaves the filter out.
    const bool filterBypassed = !sibling && sampleRate <= 22050.0;
    const double releaseStep = sibling ? gateTrim * 0.0028 + 0.0001 : 0.0015;
    const bool withNoise = vcaNoise != 0;

    // Two passes over chunks of the segment, as in engine mode 2: the first
    // forms every control value of each sample, the second runs the ladder
    // pair, post-filters and VCA. Nothing of the first pass reads the
    // filter (a trigger's clearing of the stages is handed on and done in
    // the second pass before that sample's filter), so the output is the
    // same, while the ladder's long serial chain no longer sits between the
    // control work of consecutive samples.
    struct AudioInput
    {
        double fin, vcaGain, sustain, tilt, noise;
        float R, c, bassBoost;
        bool clearStages;
    };
    constexpr int kChunk = 64;
    AudioInput chunk[kChunk];

    for (int start = 0; start < count; start += kChunk)
    {
        const int end = std::min(count, start + kChunk);
        for (int n = start; n < end; ++n)
        {
            // 1. sequencer
            RunSequencerRE();

            // The smoothed resonance can sit a hair below 0 after another model's
            // smoother (its anti-denormal offset); its roots would be NaN.
            const float R = std::max(0.0f, smoothed.resonance), C = smoothed.cutoff, E = smoothed.envMod,
                        A = smoothed.accent;
            const float D = smoothed.decay;

            // 2. glide, with the pitch bend
            glideClassic(v, targetFrequency * bendTable[pitchBendIndex], slide != 0, kSlide);

            // 3-4. vibrato, pitch and oscillator
            const OscInput in = oscillatorInput(v.glideFrequency.y);
            const OscPitch pitch = oscPitch(osc, in);
            const double x = static_cast<double>(sibling ? oscEngine1(osc, wavetables, in, pitch)
                                                         : oscEngine6(osc, wavetables, in, pitch))
                             * vcoLevel;

            // 5. pre-filter stage (engine mode 6 only)
            double pre = x;
            if (!sibling)
            {
                st.bassLowpass.move(x, k.follow99);
                const double x1 = x + (1.0 - R) * st.bassLowpass.y;
                st.emphasisLowpass.move(x1, k.follow2);
                pre = x1 + R * (x1 - st.emphasisLowpass.y);
            }

            // 6-7. filter envelope and sustain
            envelopes61(v, st, k, R, D, accentStep != 0, sibling, ts);

            // 8. VCA envelope
            const double attack = vcaClicks ? 1.05 * (1.0 - R) + 1.08 * R : 1.0199999809265137;
            vcaEnvelopeClassic(v, gate != 0, attack, releaseStep, ts);
            const double vShaped = shapedVca(v.vcaEnv.y);

            // 9. filter input
            double fin = pre;
            if (withNoise)
                fin += noiseBeforeFilter.next() * 1e-4 * vShaped;

            // 10. gate level
            const double gl = gateLevelClassic(v, gate != 0, k.gateOpen, k.gateClosed);

            // 11. trigger
            AudioInput& ai = chunk[n - start];
            ai.clearStages = trigger && trigger61(v, osc.vibratoDepth, accent != 0, sibling);
            if (!sibling)
                v.decayBend.y = 1.0;

            // 12. accent circuit
            const ClassicAccentStart ac = accentStartClassic(v, vShaped, C, A, accentStep != 0, accent != 0,
                                                             osc.thresholdConstant, gl, k.accentHoldRelease, sibling);
            accentCapacitor61(v, k, accentStep != 0, defectAccent != 0, sibling, ts);

            // 13. cutoff control and coefficient
            const KnobTerms& knobs = knobTerms61(st, C, E, sibling);
            const Control61 cv = cutoffControl61(v, knobs, R, A, ac.shape.ea, weight, ac.t, accent, sibling);
            ai.c = sibling ? static_cast<float>(smoothCutoff(filter, cutoffTarget(static_cast<float>(cv.P))))
                           : cutoffCoefficient6(cv.P, sampleRate);

            // 15. VCA accent and gain
            vcaLevel61(v, st, k, ac.shape.ea, cv.VF, vShaped, R, C, A, vcaClicks != 0, sibling, ts);

            // 14 and 16 follow in the second pass; the VCA noise is drawn
            // here, in sample order.
            ai.fin = fin;
            ai.vcaGain = v.vcaGain.y;
            ai.sustain = sibling ? 1.0 : v.sustainEnv.y;
            ai.tilt = knobs.tilt;
            ai.noise = withNoise ? noiseAfterVca.next() * 1e-4 * vShaped : 0.0;
            ai.R = R;
            ai.bassBoost = smoothed.bassBoost;

            // 17. smoothing
            if (sibling)
                smoothed.follow<SmoothedParameters::kVoiceKnobs | SmoothedParameters::kHighpass
                                | SmoothedParameters::kBassBoost>(targets, 0.005f);
            else
                smoothed.follow<SmoothedParameters::kVoiceKnobs>(targets, 0.005f);

            // 18. the probe only counts; the trigger lasts one sample
            if (running)
                probe.writeCounter = n + 1;
            trigger = 0;
            ++samplesInStep;
        }

        for (int n = start; n < end; ++n)
        {
            const AudioInput& ai = chunk[n - start];
            // 14. filter at twice the rate, decimated
            if (ai.clearStages)
                filter.zeroStages();
            double dv = ai.fin;
            if (!filterBypassed)
                dv = vcf303Twice(filter, tables, decimator, ai.fin, ai.c, ai.R, k.filter, resoTrim);
            if (sibling)
                dv = postLift1(st, k, dv, ai.R, ai.bassBoost, ai.c);

            // 16. DC block and VCA
            st.dcBlock.move(dv, k.dcBlock);
            const double y = dv - st.dcBlock.y;
            double o = 2.0 * y * ai.vcaGain * ai.sustain * ai.tilt;
            if (withNoise)
                o += ai.noise;
            out[n] = static_cast<float>(sibling ? 0.25 * o : o);
        }
    }
}

template void Synth303::renderClassic61<false>(float*, int);
template void Synth303::renderClassic61<true>(float*, int);

} // namespace kov3
