// The 2013 voice model (engine modes 4 and 5): envelopes and accent circuit
// of Laws2013, the ladder filter twice per sample with half-band decimation,
// then the DC tracker, VCA, highpass and treble boost.
#include "engine/Synth303.h"
#include <algorithm>
#include <cmath>

namespace kov3 {

namespace {
const char* const model2013ProbeNames[ProbeRecorder::numChannels] = {
    "audio", "gate", "bSlide", "bAccent", "bTrigger", "Env", "accent", "s_accent",
    "env_accent", "vca_accent", "s_vca_accent2", nullptr /* channel 11 keeps what it held */,
    "N/A 12", "N/A 13", "N/A 14", "N/A 15"
};
}

void Model2013Rate::prepare(float ts) noexcept
{
    timeScale = ts;
    laws.prepare(ts);
    filter = FilterRateCoeffs::make(ts);
    const double t = ts;
    bassLowpass = 1.0 - std::pow(0.99, t);
    emphasis = 1.0 - std::pow(2.0, -t);
    trebleEmphasis = 1.0 - std::pow(2.0, -2.0 * t);
    highpassSmooth = 1.0 - std::pow(0.99, t);
    trebleBoost = 1.0 - std::pow(0.9, t);
}

void Synth303::blockProcess2013(float* out, int count, int /*flag: no variant selects on it*/)
{
    if (count <= 0)
        return;

    Model2013State& m = model2013;
    VoiceControls& v = voice;
    const FilterTables& tables = *filterTables;

    // The sequencer's step length follows the rate this loop runs at (twice
    // the host rate in engine mode 5). It is formed on every call because
    // engine mode 5 only borrows the doubled rate for the call: the
    // processor puts the host rate back after each chunk, so the engine
    // between blocks always holds the host rate. Keeping the doubled rate
    // across blocks instead would make the first block's step timing and
    // the noise fade-in depend on the host's block size.
    samplesPerStep = sampleRate / (tempo / 60.0 * 4.0);
    const float ts = timeScale;
    if (m.rate.timeScale != ts)
        m.rate.prepare(ts);
    m.rate.filter.rootByPow = m.rootByPow;

    // Block targets of the smoothed parameters.
    SmoothedParameters targets;
    targets.cutoff = cutoff;
    targets.resonance = resonance + 1e-4f;
    targets.envMod = envMod;
    targets.decay = std::sqrt(decay);
    targets.accent = accentTarget2013(accentLevel, reducedAccent != 0);
    targets.tuning = tuning;
    targets.waveform = waveform;
    targets.volume = volume;
    const double a = resonanceWeight2013(resonance);
    const double targetHighpass = highpass;
    const double bassLift = 2.0 * bassBoost; // the bass boost is not smoothed here

    osc.mode1Square = 0.0f;
    osc.mode1Saw = 0.0f;

    // Knobs at rest: with the targets held for the call, the smoothed
    // parameters only flip between two values (the alternating offset), so
    // their moves are skipped and each sample takes the values of its parity.
    SmoothedParameters smoothedNext;
    const bool resting =
        !m.recomputeEverySample
        && smoothed.resting<SmoothedParameters::kVoiceKnobs>(targets, 0.005f, static_cast<float>(m.denormalOffset),
                                                              static_cast<float>(-m.denormalOffset), smoothedNext);
    const SmoothedParameters smoothedNow = smoothed;
    // The laws' knob terms of the two values resting knobs flip between:
    // the even samples of the call see the present values, the odd ones the
    // next.
    KnobTerms2013 restingTerms[2];
    if (resting)
    {
        restingTerms[0] = knobTerms2013(smoothedNow, a);
        restingTerms[1] = knobTerms2013(smoothedNext, a);
    }

    // The highpass knob's smoother at rest flips between two values too, and
    // so does the highpass coefficient formed from it: the even samples of
    // the call take the first, the odd ones the second, both formed here.
    auto highpassCoefficient = [&](double h) {
        const double h4 = h * h * h * h;
        return 1.0 - m.highpassPow.pow(1.0 - (0.5 * h4 + 0.0001), static_cast<double>(ts));
    };
    OnePole highpassNext = m.highpassSmooth;
    highpassNext.move(targetHighpass, m.rate.highpassSmooth);
    OnePole highpassTwice = highpassNext;
    highpassTwice.move(targetHighpass, m.rate.highpassSmooth);
    const bool highpassResting = !m.recomputeEverySample && sameBits(highpassTwice.y, m.highpassSmooth.y);
    double highpassByParity[2] = { 0.0, 0.0 };
    if (highpassResting)
    {
        highpassByParity[0] = highpassCoefficient(highpassNext.y);
        highpassByParity[1] = highpassCoefficient(m.highpassSmooth.y);
    }

    // The voice runs in two passes over chunks of the call, as in engine
    // mode 2. The first pass forms every control value of each sample
    // (sequencer, oscillator, envelopes, accent, cutoff voltage, VCA level,
    // noise draws); the second runs the filter pair and everything after
    // it, and forms there what only it reads (the cutoff coefficient and the
    // filter's terms, the clicks, the highpass coefficient), which fills the
    // wait along the filter's long chain of dependent steps. Nothing in the
    // first pass reads what the second writes, and each pass keeps its order
    // of operations, so the output bits do not change.
    struct AudioInput
    {
        float fin, P, C, R;
        bool zeroStages;
        bool trigger;
        bool withNoise;
        bool probed;
        double offset;       // the engine's anti-denormal value of the sample
        double vcaGain, sustainLevel;
        double noise;        // VCA noise after the VCA
    };
    constexpr int kChunk = 64;
    AudioInput chunk[kChunk];
    const bool withClicks = vcaClicks != 0, withNoise = vcaNoise != 0;

    for (int start = 0; start < count; start += kChunk)
    {
        const int end = std::min(count, start + kChunk);
        for (int i = start; i < end; ++i)
        {
            if (m.recomputeEverySample)
            {
                m.rate.prepare(ts);
                m.rate.filter.rootByPow = m.rootByPow;
                m.envelopePow.forget();
                m.highpassPow.forget();
            }
            const Model2013Rate& k = m.rate;
            const Laws2013Rate& law = k.laws;
            AudioInput& ai = chunk[i - start];
            const double offset = m.denormalOffset;
            m.denormalOffset = -offset;
            ai.offset = offset;

            // 1. sequencer
            probe.writeCounter = i;
            RunSequencerRE();

            const float R = smoothed.resonance, C = smoothed.cutoff, A = smoothed.accent;
            KnobTerms2013 movingTerms;
            const KnobTerms2013* knob = &restingTerms[i & 1];
            if (!resting)
            {
                movingTerms = knobTerms2013(smoothed, a);
                knob = &movingTerms;
            }

            // 2. glide
            glide2013(v, targetFrequency * bendTable[pitchBendIndex], slide != 0, defectSlide != 0, law);

            // 3-4. vibrato, pitch and oscillator
            const OscInput in = oscillatorInput(v.glideFrequency.y);
            const OscPitch pitch = oscPitch(osc, in);
            const double x = static_cast<double>(oscEngine2013(osc, wavetables, in, pitch, vcaNoise != 0)) * vcoLevel;

            // 5. pre-filter: bass lift (less of it at high resonance) and emphasis
            m.bassLowpass.move(x, k.bassLowpass);
            const double a1 = x + (1.0 - 1.2 * R) * bassLift * m.bassLowpass.y;
            m.emphasisLowpass.move(a1, k.emphasis);
            double pre = a1 + R * (a1 - m.emphasisLowpass.y);

            // 6. envelopes
            // The powers along the envelopes' paths are kept from note to
            // note, unless the reference of the test hook is rendered.
            PathPowers* const sustainPows = m.recomputeEverySample ? nullptr : &sustainPows2013;
            PathPowers* const shapePows = m.recomputeEverySample ? nullptr : &shapePows2013;
            filterEnvelope2013(v, smoothed, accentStep != 0, law, m.envelopePow, sustainPows);
            const double gl = vcaEnvelope2013(v, gate != 0, vcaClicks != 0, R, gateTrim, law);
            if (vcaNoise)
                pre += vcaNoiseTerm2013(noiseBeforeFilter, v);

            // 7. trigger
            ai.zeroStages = trigger && trigger2013(v, vcaNoise != 0, gateTrim, osc.vibratoDepth);
            if (trigger)
            {
                sustainPows2013.restart(v.decayBend.offset > 0.0);
                shapePows2013.restart(v.filterEnv.offset > 0.0);
            }
            decayBendAndBumps2013(v, law);

            // 8. accent circuit, control voltage and cutoff coefficient
            const AccentShape shape = accentCircuit2013(v, A, accentStep != 0, accent != 0, defectAccent != 0,
                                                        samplesInStep, law, shapePows);
            const CutoffControl cv = cutoffControl2013(v, smoothed, *knob, shape, accentStep != 0, accent != 0, a,
                                                       osc.thresholdConstant, gl, vcfTrim);
            // The cutoff coefficient (its mapping and smoothing) and the
            // filter's control terms follow in the audio pass: only the filter
            // reads them, and there their exponential and powers run while
            // the filter's chain of dependent steps keeps the CPU waiting.

            // 9. filter input
            double fin = (pregain + 1.0) * pre;
            if (vcaNoise)
                fin = (pregain + 1.0) * (pre + (osc.mode1Square - osc.mode1Saw) * 0.005);

            ai.fin = static_cast<float>(fin);
            ai.P = cv.P;
            ai.C = C;
            ai.R = R;

            // 11. VCA accent and gain
            vcaLevel2013(v, smoothed, *knob, shape.ea, law);
            ai.vcaGain = v.vcaGain.y;
            ai.sustainLevel = v.sustainLevel.y;

            // 12. the clicks (drawn in the audio pass, in sample order: no
            // other part of the loop draws from the engine's generator)
            ai.trigger = trigger != 0;

            // 14. the VCA noise, drawn here in sample order
            ai.withNoise = withNoise;
            ai.noise = withNoise ? vcaNoiseTerm2013(noiseAfterVca, v) : 0.0;

            // 18. parameter smoothing (per sample at every rate, as tuned)
            if (resting)
                smoothed.take<SmoothedParameters::kVoiceKnobs>((i & 1) == 0 ? smoothedNext : smoothedNow);
            else
                smoothed.follow<SmoothedParameters::kVoiceKnobs>(targets, 0.005f, static_cast<float>(offset));

            // 19. probe; the output goes into channel 0 in the audio pass
            ai.probed = running != 0 && probe.recording;
            if (ai.probed)
            {
                const float values[ProbeRecorder::numChannels] = {
                    0.0f, static_cast<float>(v.vcaEnv.y), static_cast<float>(stepSlide),
                    static_cast<float>(accent), static_cast<float>(trigger), static_cast<float>(v.filterEnv.y),
                    static_cast<float>(shape.e), static_cast<float>(v.accentCap.y), static_cast<float>(cv.I),
                    static_cast<float>(shape.ea), static_cast<float>(v.vcaAccent2.y), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f
                };
                probe.recordSample(i, model2013ProbeNames, values);
            }
            else if (running)
            {
                probe.writeCounter = i + 1;
            }

            // 20. the trigger lasts one sample
            trigger = 0;
            ++samplesInStep;
            sustainPows2013.advance();
            shapePows2013.advance();
        }

        const Model2013Rate& k = m.rate;
        Ladder2013Pair ladder;
        ladder.load(filter, resoTrim, k.filter);

        // 8 (end). cutoff coefficient and the filter's terms, one sample
        // ahead of the filter pair: formed while the previous sample's pair
        // still runs, they are ready when the next pair starts instead of
        // holding it up for their exponential and powers.
        auto termsFor = [&](const AudioInput& ai, float& c) {
            c = static_cast<float>(smoothCutoff(filter, cutoffTarget(ai.P)));
            return vcf303_2013Terms(filter, tables, c, ai.R, k.filter);
        };
        float nextCutoff;
        Ladder2013Terms nextTerms = termsFor(chunk[0], nextCutoff);
        for (int i = start; i < end; ++i)
        {
            const AudioInput& ai = chunk[i - start];
            const float c = nextCutoff;
            const Ladder2013Terms terms = nextTerms;
            if (i + 1 < end)
                nextTerms = termsFor(chunk[i + 1 - start], nextCutoff);

            // 10. filter at twice the rate, decimated (the trigger's clearing
            // of the stages lands here, before the sample's filter)
            if (ai.zeroStages)
                ladder.zeroStages();
            double d = ladder.run(terms, decimator, ai.fin, c);

            // 12. clicks, treble emphasis
            if (withClicks)
                d += m.clicks.process(ai.trigger, k.laws, random);
            m.trebleEmphasis.move(d, k.trebleEmphasis);
            d = d + 3.0 * (d - m.trebleEmphasis.y);

            // 13. slow tracker: removes DC and slow drift before the VCA so
            // that the VCA's gain changes do not thump.
            m.outputTracker = static_cast<float>(
                m.outputTracker + std::tanh(d + ai.offset - m.outputTracker) * 0.012000000104308128 * ts);

            // 14. VCA
            double o = 2.0 * (d - m.outputTracker) * ai.vcaGain * ai.sustainLevel * (1.0 - 0.6 * ai.C);
            if (ai.withNoise)
                o += ai.noise;

            // 15. highpass, its coefficient from the smoothed knob
            const double highpassK = highpassResting
                                         ? highpassByParity[i & 1]
                                         : highpassCoefficient(m.highpassSmooth.move(targetHighpass, k.highpassSmooth));
            m.highpass.move(o, highpassK);
            o -= m.highpass.y;

            // 16. treble boost
            m.trebleBoost.move(o, k.trebleBoost);
            o += 2.0 * trebleBoost * (o - m.trebleBoost.y);

            // 17. output
            const float outSample = static_cast<float>(0.75 * o);
            out[i] = outSample;
            if (ai.probed)
                probe.channel(0)[i % ProbeRecorder::channelLength] = outSample;
        }
        ladder.store(filter);
    }
    // The resting smoother's state after the call's moves.
    if (highpassResting && (count & 1) != 0)
        m.highpassSmooth = highpassNext;
}

} // namespace kov3
