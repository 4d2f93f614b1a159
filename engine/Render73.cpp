// Engine mode 7, the classic model offered as "KOV3.2", and its sibling,
// engine mode 3: vcf303 twice per sample with half-band decimation, a voice
// that sleeps two seconds (88200 samples) after the gate closes, and the
// knobs smoothed slowly (0.0005 per sample).
#include "engine/Laws73.h"
#include "engine/Synth303.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kov3 {

namespace {
constexpr double ln10 = 2.30258509299405;

const char* const classicProbeNames[ProbeRecorder::numChannels] = {
    "audio", "gate", "bSlide", "bAccent", "bTrigger", "Env", "accent", "s_accent",
    "env_accent", "vca_accent", "s_vca_accent2", "d24", "N/A 12", "N/A 13", "N/A 14", "N/A 15"
};
}

void ClassicRate::prepare(float ts) noexcept
{
    timeScale = ts;
    filter = FilterRateCoeffs::make(ts);
    const double t = ts;
    follow99 = 1.0 - std::pow(0.99, t);
    follow2 = 1.0 - std::pow(2.0, -t);
    follow4 = 1.0 - std::pow(2.0, -2.0 * t);
    gateOpen = 1.0 - std::pow(0.9995, t);
    gateClosed = 1.0 - std::pow(0.99988, t);
    accentHoldRelease = 1.0 - std::pow(0.9997570000123233, t);
    accentCap7 = 1.0 - std::pow(0.99925, t);
    accentCap6 = 1.0 - std::pow(0.99915, t);
    accentCap1 = 1.0 - std::pow(0.9993499999982305, t);
    sweepDecay = std::pow(0.999975, t);
    dcBlock = 1.0 - std::pow(0.988, t);
    bassCut3 = 1.0 - std::pow(0.99975, t);
    postA3 = 1.0 - std::pow(0.58, t);
    postB3 = 1.0 - std::pow(0.98, t);
    postC3 = 1.0 - std::pow(0.95, t);
    vcaAccent6 = 1.0 - std::pow(0.9925, t);
    follow90 = 1.0 - std::pow(0.9, t);
    sustain1 = 1.0 - std::pow(0.99998, t);
    bassLift1 = 1.0 - std::pow(0.995, t);
    highRateRatio = (t - 0.459375) / 0.540625;
}

const ClassicRate& Synth303::beginClassicSegment()
{
    samplesPerStep = sampleRate / (tempo / 60.0 * 4.0);
    timeScale = static_cast<float>(44100.0 / sampleRate);
    if (classic.rate.timeScale != timeScale)
        classic.rate.prepare(timeScale);
    return classic.rate;
}

SmoothedParameters Synth303::blockTargets() const
{
    SmoothedParameters t;
    t.tuning = tuning;
    t.cutoff = cutoff;
    t.resonance = resonance;
    t.envMod = envMod;
    t.decay = decay;
    t.accent = accentLevel;
    t.waveform = waveform;
    t.volume = volume;
    t.highpass = highpass;
    t.bassBoost = bassBoost;
    return t;
}

template <bool sibling>
void Synth303::renderClassic73(float* out, int count)
{
    ClassicState& st = classic;
    VoiceControls& v = voice;
    const FilterTables& tables = *filterTables;

    // Segment start.
    const ClassicRate& k = beginClassicSegment();
    const float ts = timeScale;
    const double kSlide = ln10 / (sampleRate * 0.0553);
    SmoothedParameters targets = blockTargets();
    targets.resonance = sibling ? resonance + 0.0001f : std::clamp(resonance + 0.001f, 0.0f, 1.0f);
    targets.decay = std::sqrt(decay);
    const float r = resonance;
    const double highpassRate = 1.0 - std::pow(1.0 - 0.5 * std::pow(static_cast<double>(highpass), 4.0), ts);
    // At 22.05 kHz and below the double-rate ladder would run past its
    // stable range; engine mode 7 then leaves the filter out.
    const bool filterBypassed = !sibling && sampleRate <= 22050.0;
    const bool withNoise = vcaNoise != 0;

    // Two passes over chunks of the segment, as in engine mode 2: the first
    // forms every control value of each sample, the second runs the ladder
    // pair, post-filters and VCA. Nothing of the first pass reads the
    // filter or the post-filters (a trigger's clearing of the stages is
    // handed on and done in the second pass before that sample's filter),
    // so the output is the same, while the ladder's long serial chain no
    // longer sits between the control work of consecutive samples.
    struct AudioInput
    {
        double fin, vcaGain, sustain, tilt, noise;
        float R, C, c, filterResonance;
        bool awake, clearStages, dip, probed;
    };
    constexpr int kChunk = 64;
    AudioInput chunk[kChunk];

    for (int start = 0; start < count; start += kChunk)
    {
        const int end = std::min(count, start + kChunk);
        for (int n = start; n < end; ++n)
        {
            AudioInput& ai = chunk[n - start];

            // 1. sequencer
            probe.writeCounter = n;
            RunSequencerRE();

            // The smoothed resonance can sit a hair below 0 after another model's
            // smoother (its anti-denormal offset); its roots would be NaN.
            const float R = std::max(0.0f, smoothed.resonance), C = smoothed.cutoff, E = smoothed.envMod,
                        A = smoothed.accent;
            const float D = smoothed.decay;

            // 2. resonance weights, kept while the smoothed resonance rests
            if (R != st.powersOf)
            {
                st.powersOf = R;
                if (sibling)
                {
                    st.accentWeight = std::pow(static_cast<double>(R), 1.4);
                    st.filterResonance = std::pow(R + 0.0001, 1.2);
                }
                else
                {
                    st.accentWeight = R < 0.0f ? 0.0 : std::pow(std::min(static_cast<double>(R), 1.0), 1.4);
                    st.filterResonance = std::pow(std::clamp(static_cast<double>(R), 0.0, 1.0) + 0.0001, 1.2);
                }
                st.vcaResonance = std::pow(R + 1e-07, 0.2);
                st.bassCutWeight = 1.0 - std::sqrt(std::sqrt(static_cast<double>(R)));
            }

            // 3. the voice sleeps once the gate has been closed for sleepLimit
            // samples: nothing of it runs and the channel keeps its sample
            if (gate)
                gateOffSamples = 0;
            else
                countSample(gateOffSamples);
            ai.awake = gateOffSamples < sleepLimit;
            if (ai.awake)
            {
                // 4. glide (only the sibling follows the pitch bend)
                const double bend = sibling ? bendTable[pitchBendIndex] : 1.0;
                glideClassic(v, sibling ? targetFrequency * bend : targetFrequency, slide != 0, kSlide);

                // 5-6. vibrato, pitch and oscillator
                const OscInput in = oscillatorInput(v.glideFrequency.y);
                const OscPitch pitch = oscPitch(osc, in, OscillatorState::kVibratoDepthRise * ts);
                const double x = static_cast<double>(sibling ? oscEngine3(osc, wavetables, in, pitch)
                                                             : oscEngine7(osc, wavetables, in, pitch))
                                 * vcoLevel;

                // 7. pre-filter stage
                double pre;
                if (sibling)
                {
                    st.emphasisLowpass.move(x, k.follow2);
                    pre = x + R * (x - st.emphasisLowpass.y);
                }
                else
                {
                    st.bassLowpass.move(x, k.follow99);
                    const double x1 = x + (1.0 - R) * st.bassLowpass.y;
                    st.emphasisLowpass.move(x1, k.follow2);
                    pre = x1 + R * (x1 - st.emphasisLowpass.y);
                }

                // 8-9. filter envelope and sustain
                envelopes73(v, st, R, D, accentStep != 0, sibling, ts);

                // 10. VCA envelope
                vcaEnvelope73(v, gate != 0, vcaClicks != 0, R, gateTrim, sibling, ts);
                const double vShaped = shapedVca(v.vcaEnv.y);

                // 11. filter input
                double fin = pre;
                if (withNoise)
                    fin += noiseBeforeFilter.next() * 1e-4 * vShaped;

                // 12. gate level
                const double gl = gateLevelClassic(v, gate != 0, k.gateOpen, k.gateClosed);

                // 13. trigger
                ai.clearStages = trigger && trigger73(v, osc.vibratoDepth, gateTrim, sibling);

                // 14. accent circuit
                const ClassicAccentStart ac = accentStartClassic(v, vShaped, C, A, accentStep != 0, accent != 0,
                                                                 osc.thresholdConstant, gl, k.accentHoldRelease,
                                                                 sibling);
                const ClassicAccent& shape = ac.shape;
                // The sweep's lift at a high cutoff follows the smoothed cutoff of
                // this sample, not of the segment start, so the output does not
                // depend on where the host cuts its blocks.
                const KnobTerms& knobs = knobTerms73(st, C, E, sibling);
                accentCapacitor73(v, k, knobs.g16, sibling, ts);

                // 15. cutoff control and coefficient
                const Control73 cv = cutoffControl73(v, knobs, A, shape.ea, st.accentWeight, ac.t, sibling);
                double P;
                if (sibling)
                {
                    // The sibling lifts the bass into the filter as the cutoff closes.
                    st.bassLowpass.move(fin, k.bassCut3);
                    fin += st.bassLowpass.y * 320.0 * smoothed.bassBoost * st.bassCutWeight * (1.0 - cv.P0);
                    P = std::clamp(cv.P0 + (vcfTrim - 0.5) * 0.1, 0.0, 1.4);
                }
                else
                {
                    P = std::clamp(cv.P0 + (vcfTrim - 0.5) * 0.2, 0.0, 1.4);
                }
                const float target = cutoffTarget(static_cast<float>(P));
                ai.c = sibling ? static_cast<float>(smoothCutoff(filter, target)) : target;

                // 17. VCA accent and gain
                const double va = vcaLevel73(v, st, k, shape.ea, st.vcaResonance, cv.VF, vShaped, R, C, A,
                                             stepGate != 0, vcaClicks != 0, sibling, ts);

                // 16 and 18 follow in the second pass; the VCA noise is drawn
                // here, in sample order.
                ai.fin = fin;
                ai.filterResonance = static_cast<float>(st.filterResonance);
                ai.vcaGain = v.vcaGain.y;
                ai.sustain = v.sustainEnv.y;
                ai.tilt = knobs.tilt;
                ai.noise = withNoise ? noiseAfterVca.next() * 1e-4 * vShaped : 0.0;
                ai.R = R;
                ai.C = C;
                ai.dip = !sibling && outputClipping && smoothed.waveform > 0.5f;

                const float probeValues[ProbeRecorder::numChannels] = {
                    0.0f, static_cast<float>(vShaped), static_cast<float>(stepSlide), static_cast<float>(accent),
                    static_cast<float>(trigger), static_cast<float>(v.filterEnv.y), static_cast<float>(shape.e),
                    static_cast<float>(v.accentCap.y), static_cast<float>(cv.I), static_cast<float>(va),
                    static_cast<float>(v.vcaAccent2.y), static_cast<float>(v.accentHold.y), 0.0f, 0.0f, 0.0f, 0.0f
                };
                std::copy(std::begin(probeValues), std::end(probeValues), st.lastProbe);
            }

            // 19. smoothing
            if (sibling)
                smoothed.follow<SmoothedParameters::kVoiceKnobs | SmoothedParameters::kHighpass
                                | SmoothedParameters::kBassBoost>(targets, 0.0005f);
            else
                smoothed.follow<SmoothedParameters::kVoiceKnobs>(targets, 0.0005f);

            // 20. probe; a sleeping voice shows the channel's untouched sample
            // and repeats the rest. An awake voice's sample goes into
            // channel 0 in the second pass.
            ai.probed = running != 0 && probe.recording;
            if (ai.probed)
            {
                st.lastProbe[0] = ai.awake ? 0.0f : out[n];
                probe.recordSample(n, classicProbeNames, st.lastProbe);
            }
            else if (running)
            {
                probe.writeCounter = n + 1;
            }

            // 21. the trigger lasts one sample
            trigger = 0;
            ++samplesInStep;
        }

        for (int n = start; n < end; ++n)
        {
            const AudioInput& ai = chunk[n - start];
            if (!ai.awake)
                continue;

            // 16. filter at twice the rate, decimated
            if (ai.clearStages)
                filter.zeroStages();
            double dv = ai.fin;
            if (!filterBypassed)
                dv = vcf303Twice(filter, tables, decimator, ai.fin, ai.c, ai.filterResonance, k.filter, resoTrim);

            // 18. post-filters and VCA
            st.dcBlock.move(dv, k.dcBlock);
            double y = dv - st.dcBlock.y;
            double o;
            if (sibling)
            {
                o = postFilters3(st, k, y, ai.R, r, resoTrim, ai.vcaGain, ai.sustain);
            }
            else
            {
                if (highpass > 0.0f)
                {
                    st.postLowpassB.move(y, highpassRate);
                    y -= st.postLowpassB.y;
                }
                if (ai.dip)
                    y = squareDip7(st, y, ai.R, ts);
                o = 2.0 * y * ai.vcaGain * ai.sustain;
            }
            o = 0.7 * o * ai.tilt;
            if (distort > 0.0f)
                o = (1.0 - distort) * o + distort * std::sin(o);
            if (withNoise)
                o += ai.noise;
            float sample;
            if (sibling)
            {
                o *= 0.35;
                if (outputClipping)
                    o = std::clamp(o, -0.5, 0.8);
                sample = static_cast<float>(1.5 * o);
            }
            else
            {
                sample = static_cast<float>(1.5 * 0.6 * o);
            }
            out[n] = sample;
            if (ai.probed)
                probe.channel(0)[n % ProbeRecorder::channelLength] = sample;
        }
    }
}

template void Synth303::renderClassic73<false>(float*, int);
template void Synth303::renderClassic73<true>(float*, int);

} // namespace kov3
