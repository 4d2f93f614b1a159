// Engine mode 0, the classic model of the earlier product generation
// offered as "KOV2", and engine mode 8, which renders the same model: its
// envelopes, accent circuit and glide are Runge-Kutta integrated with time
// constants in seconds, the ladder runs once per sample through cutoffTable,
// and the voice is added to what the channel already holds.
#include "engine/Laws08.h"
#include "engine/Synth303.h"

#include <algorithm>
#include <cmath>

namespace kov3 {

namespace {
const char* const classic08ProbeNames[ProbeRecorder::numChannels] = {
    "audio", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
};

constexpr unsigned kSmoothedKnobs = (1u << KnobSmoothers::kTuning) | (1u << KnobSmoothers::kCutoff)
                                    | (1u << KnobSmoothers::kResonance) | (1u << KnobSmoothers::kEnvMod)
                                    | (1u << KnobSmoothers::kDistort);
}

template <bool sibling>
void Synth303::renderClassic08(float* out, int count)
{
    Mode08State& st = mode08;
    VoiceControls& v = voice;
    OnePole& decayEnv = mode2.decayEnv;
    const FilterTables& tables = *filterTables;

    // Segment start. timeScale is left as the rate gives it: this model
    // does not read it, and a later segment of another model in the same
    // block must still find it matching sampleRate.
    const double sr = sampleRate;
    samplesPerStep = sr / (tempo / 60.0 * 4.0);
    modelConstants.vcaAttack = vcaClicks ? 0.08f : modelConstants.vcaAttackPlain;
    const Mode08Segment k = Mode08Segment::make(sr, resonance, modelConstants);
    // At 96 kHz and above the ladder's feedback was tuned a little higher.
    // Lower classes store the usual value, so the filter does not keep the
    // high-rate feedback after the host returns to a lower rate.
    filter.resonanceScale = k.rateClass == 2 ? 4.1f : 3.985f;

    const float knobTargets[KnobSmoothers::kNumKnobs] = { tuning, cutoff, resonance, decay, envMod, accentLevel, distort, volume };
    const float r = resonance;
    const bool clicks = vcaClicks != 0;

    for (int n = 0; n < count; ++n)
    {
        // 1. sequencer (it runs in Note mode as well, so a pattern started
        // there never stops with its gate held open)
        RunSequencerRE();

        // 2. knob smoothing. The smoothers start at the knobs' values
        // (initialize), not at 0, so a load does not glide the first note
        // up from an octave below with the filter sweeping open.
        knobSmooth.follow<kSmoothedKnobs>(knobTargets, knobRate);
        const double R = knobSmooth[KnobSmoothers::kResonance].y, E = knobSmooth[KnobSmoothers::kEnvMod].y;
        const float C = static_cast<float>(knobSmooth[KnobSmoothers::kCutoff].y);
        const float C2 = C * C;

        // 3. accent level
        const double Acc = static_cast<double>(accentLevel) * accentLevel * 0.92;

        // 4. gate
        const double gl = gate08(v, gateOffSamples, gate != 0);

        // 5. the voice sleeps once the gate has been closed for sleepLimit
        // samples, and at zero volume: nothing of it runs, the channel keeps
        // its sample and a pending trigger waits for the first computed one
        double value = 0.0;
        const bool awake = gateOffSamples < sleepLimit && volume > 0.0f;
        if (awake)
        {
            // 6. VCA envelope
            vcaEnvelope08(v, st, gate != 0, clicks, k);

            // 7-9. trigger, main and slow envelope
            if (trigger)
            {
                v.accentSweep = static_cast<float>(modelConstants.accentSweepFactor * st.classicAccentCap.y);
                envRestartCount = 0;
            }
            envelopes08(v, st, decayEnv, envRestartCount, gate != 0, accent != 0, decay, k);

            // 10. accent circuit. Its capacitor has no step-start window, so a
        // played accent charges it exactly as a sequenced one does.
            const double Ta = accentCircuit08(v, st, decayEnv.y, Acc, r, gate != 0, accent != 0, accentStep != 0, k);

            // 11. glide and pitch
            const float f = glide08(st, targetFrequency, slide != 0,
                                    static_cast<float>(knobSmooth[KnobSmoothers::kTuning].y), k);
            const double w = f / sr;

            // 12. oscillator
            const double x = static_cast<double>(oscEngine08(osc, wavetables, vcoMode, waveform, wholePeriod(w),
                                                             k.periodScale, w, !sibling))
                             * vcoLevel;

            // 13. cutoff control
            const float r2 = r * r;
            modelConstants.mixLow = 0.32f * r2 + 0.22f * (1.0f - r2);
            modelConstants.mixHigh = 0.665f * r2 + 0.64f * (1.0f - r2);
            modelConstants.accentWeight = 0.255f * r + 0.27f * (1.0f - r);
            modelConstants.accentVcaGain = 2.4f;
            double P = cutoffControl08(decayEnv.y, st.classicAccentLag.y, Ta, E, C2, r, accent, gl, vcfTrim,
                                       modelConstants, modelConstant045);
            if (!clicks)
            {
                st.cutoffSmooth1.move(P, 0.1);
                P = st.cutoffSmooth2.move(st.cutoffSmooth1.y, 0.1);
            }

            // 14. cutoff coefficient, feedback and output gain target
            const Mode08Cutoff co = cutoffCoefficient08(cutoffTable, tables, P, R, k.rateClass, filter.resonanceScale);

            // 15. ladder, once per sample
            runOutputRateLadder(filter, x, co.c, R, co.feedback, resoTrim);
            filter.outputGain.move(1.1 * co.gainTarget, 0.1);
            double o = filter.outputGain.y * outputRateLadderBlend(filter, co.c, R, filter.stage[6].y);

            // 16. VCA
            o *= vca08(st, modelConstants.accentVcaGain, clicks);
            trigger = 0;

            // 17. output clipper
            value = outputClipping ? outputClip08(st, o) : o;
        }

        // 18. probe and output: the voice adds to the channel
        if (running)
        {
            const float values[ProbeRecorder::numChannels] = { static_cast<float>(value) };
            probe.recordSample(n, classic08ProbeNames, values);
        }
        if (awake)
            out[n] = static_cast<float>(out[n] + 2.5 * value);
        ++samplesInStep;
    }
}

template void Synth303::renderClassic08<false>(float*, int);
template void Synth303::renderClassic08<true>(float*, int);

} // namespace kov3
