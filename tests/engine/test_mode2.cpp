/*
 * Exercises the synth's model 2 render path. Each test builds a voice with makeSynth, sets its
 * knobs through setKnobs, then drives notes and parameter changes and renders either through the
 * shared passage helper or one sample at a time with renderOne. After rendering, the tests read
 * the output and the voice's internal state: filter stages and their offsets, envelopes, smoothers
 * and the probe. The passage tests compare whole renders bit for bit, against per-sample
 * coefficient evaluation and across segment sizes. The single-sample tests bound the filter
 * coefficient, time the decay, check glide and retrigger behaviour and check that long silences
 * stay free of subnormals.
 */
#include "engine/Synth303.h"
#include "tests/engine/VoicePassage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kov3 {
namespace {

// Model index passed to renderSegment and the shared render helpers. The offset test also steps
// through other indices and ends on this one.
constexpr int kMode2 = 2;

// Each test gets fresh, separately owned voices, so two voices fed the same events can be compared
// with no state in common.
std::unique_ptr<Synth303> makeSynth(double rate)
{
    auto s = std::make_unique<Synth303>();
    s->initialize();
    s->setSampleRate(rate);
    return s;
}

struct Knobs
{
    // Field order is cutoff, resonance, envMod, decay, accent, which is the order of the brace
    // lists used below. For example, { 0.3f, 0.8f, 0.6f, 0.4f, 0.7f } sets cutoff 0.3 and accent
    // 0.7.
    float cutoff = 0.5f, resonance = 0.0f, envMod = 0.2f, decay = 0.1f, accent = 0.0f;
};

// Sets the knobs and starts their smoothers at the new values (as loading a
// patch does), so a test sees the setting from the first sample on.
void setKnobs(Synth303& s, const Knobs& k)
{
    s.cutoff = k.cutoff;
    s.resonance = k.resonance;
    s.envMod = k.envMod;
    s.decay = k.decay;
    s.accentLevel = k.accent;
    KnobSmoothers& m = s.knobSmooth;
    m[KnobSmoothers::kCutoff].y = k.cutoff;
    m[KnobSmoothers::kResonance].y = k.resonance;
    m[KnobSmoothers::kEnvMod].y = k.envMod;
    m[KnobSmoothers::kDecay].y = k.decay;
    m[KnobSmoothers::kAccent].y = k.accent;
}

// Renders count samples of model 2 through the shared helper and returns them.
std::vector<float> render(Synth303& s, int count)
{
    return kov3test::renderSamples(s, kMode2, count);
}

// Advances the voice by exactly one sample, so a test can read internal state after every sample.
float renderOne(Synth303& s)
{
    float y = 0.0f;
    s.renderSegment(kMode2, &y, 1);
    return y;
}

// ---------------------------------------------------------------- passages

using kov3test::Event;
using kov3test::firstDifference;
using kov3test::peakOf;
using kov3test::kPassageMs;

// Notes, an accent, a legato slide, knob and option changes and a pitch bend.
std::vector<Event> busyPassage(bool withClicksAndNoise)
{
    // Events are in ascending time. The note at 220 arrives while 40 is still held, which makes
    // the legato slide. Only the first event goes through setKnobs; later knob writes change the
    // parameters alone and so pass through the smoothers.
    std::vector<Event> ev = {
        { 0.0, [](Synth303& s) { setKnobs(s, { 0.3f, 0.8f, 0.6f, 0.4f, 0.7f }); s.NoteOn(36, 90); } },
        { 120.0, [](Synth303& s) { s.NoteOff(); } },
        { 150.0, [](Synth303& s) { s.NoteOn(40, 127); } },
        { 220.0, [](Synth303& s) { s.NoteOn(52, 100); } },
        { 300.0, [](Synth303& s) { s.cutoff = 0.9f; s.resonance = 0.2f; s.envMod = 1.0f; s.trebleBoost = 0.8f; } },
        { 380.0, [](Synth303& s) { s.NoteOff(); } },
        { 420.0, [](Synth303& s) { s.NoteOn(45, 110); s.decay = 1.0f; s.accentLevel = 1.0f; } },
        { 500.0, [](Synth303& s) { s.pitchBendIndex = 10000; s.resonance = 1.0f; s.bassBoost = 0.9f; } },
        { 600.0, [](Synth303& s) { s.NoteOff(); } },
        { 640.0, [](Synth303& s) { s.NoteOn(33, 60); s.cutoff = 0.0f; s.decay = 0.0f; } },
    };
    // The optional extra changes widen the set of code paths the bit-for-bit comparisons cover.
    if (withClicksAndNoise)
        kov3test::addClickAndNoiseChanges(ev);
    return ev;
}

// Passes maxSegment and switchRate through unchanged. The default 0.0 is the value the cases
// without a second rate use.
std::vector<float> renderPassage(Synth303& s, const std::vector<Event>& events, int maxSegment, double rate,
                                 double switchRate = 0.0)
{
    return kov3test::renderPassage(s, kMode2, events, maxSegment, rate, switchRate);
}

// ------------------------------------------------------------------- tests

TEST(Mode2, CachedRateCoefficientsMatchPerSampleEvaluationBitForBit)
{
    // rate is the voice's starting sample rate. switchTo is handed to the passage renderer as its
    // second rate, and is 0.0 where a case has none.
    struct Case
    {
        double rate, switchTo;
    };
    const Case cases[] = { { 44100.0, 0.0 }, { 48000.0, 0.0 }, { 96000.0, 0.0 }, { 44100.0, 96000.0 }, { 96000.0, 48000.0 } };
    for (bool extras : { false, true })
        for (const Case& c : cases)
        {
            const std::vector<Event> events = busyPassage(extras);
            auto cached = makeSynth(c.rate);
            auto reference = makeSynth(c.rate);
            // The reference voice re-derives its coefficients on every sample. Any bit that
            // differs from the cached voice means a cached value fell behind a rate, knob or note
            // change.
            reference->mode2.recomputeEverySample = true;
            // A maximum segment of 97 samples makes segment boundaries fall at odd places through
            // the passage.
            const std::vector<float> a = renderPassage(*cached, events, 97, c.rate, c.switchTo);
            const std::vector<float> b = renderPassage(*reference, events, 97, c.rate, c.switchTo);
            const std::string what = "rate " + std::to_string(c.rate) + " -> " + std::to_string(c.switchTo)
                                     + (extras ? " with clicks and noise" : "");
            // Guards the comparison: two silent renders would match trivially.
            ASSERT_GT(peakOf(a), 0.05f) << what;
            // -1 is the no-difference result, so both outputs must agree on every sample.
            EXPECT_EQ(firstDifference(a, b), -1) << what;
        }
}

TEST(Mode2, SameInputGivesSameBitsWhateverTheSegmentSize)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        const std::vector<Event> events = busyPassage(false);
        auto first = makeSynth(rate);
        // 1 << 30 caps no segment in practice, so each stretch between events renders in one call,
        // as large as the helper makes it.
        const std::vector<float> reference = renderPassage(*first, events, 1 << 30, rate);
        ASSERT_GT(peakOf(reference), 0.05f);
        auto second = makeSynth(rate);
        // A second fresh voice must reproduce the reference exactly before segment size is varied,
        // so any later mismatch comes from segmentation alone.
        EXPECT_EQ(firstDifference(renderPassage(*second, events, 1 << 30, rate), reference), -1) << rate;
        // Sizes run from single samples to 4096. Exact equality requires that no per-segment
        // caching or smoothing depends on where a segment breaks.
        for (int size : { 1, 64, 512, 4096 })
        {
            auto s = makeSynth(rate);
            EXPECT_EQ(firstDifference(renderPassage(*s, events, size, rate), reference), -1)
                << "rate " << rate << " segment " << size;
        }
    }
}

// Fraction of the way one stage update moves a stage towards a held input.
// It grows with the coefficient up to about 1.596 (the turning point of the
// Runge-Kutta step), so below that a measured fraction bounds the coefficient.
double stepFraction(double coefficient)
{
    return rk4Stage(0.0, 1.0, coefficient);
}

TEST(Mode2, ExtremeSettingsKeepTheCoefficientLimitedAndTheFilterBounded)
{
    struct Case
    {
        double rate;
        bool checkCoefficient; // the limit lies where the stage step reveals it
    };
    const Case cases[] = { { 44100.0, false }, { 48000.0, false }, { 88200.0, true }, { 96000.0, true },
                           { 192000.0, true } };
    // The stage fraction is read from the double ladder's states; the
    // single-precision ladder (the default) is checked for its bounds.
    for (bool doubleLadder : { false, true })
    for (const Case& c : cases)
        for (float resonance : { 0.0f, 1.0f })
            for (double trim : { 0.5, 1.0 })
            {
                auto s = makeSynth(c.rate);
                s->mode2.doubleLadder = doubleLadder;
                const bool checkCoefficient = c.checkCoefficient && doubleLadder;
                // Cutoff, envMod, decay and accent are all at maximum, with resonance at 0 or 1.
                // The trims scale both the cutoff and resonance paths by 0.5 or 1.0.
                setKnobs(*s, { 1.0f, resonance, 1.0f, 1.0f, 1.0f });
                s->vcfTrim = trim;
                s->resoTrim = trim;
                const double ts = 44100.0 / c.rate;
                // Worked values: at 96000 ts is 0.459375 and the limit is 0.9004; at 88200 it is
                // 0.98; at 192000 it is 0.450. At 44100 and 48000, 1.96 * ts is above 0.999, so
                // the cap 0.999 applies.
                const double limit = std::min(1.96 * ts, 0.999);
                // The 1e-9 allows for rounding in the measured fraction.
                const double limitFraction = stepFraction(limit) + 1e-9;
                const std::string what = "rate " + std::to_string(c.rate) + " r " + std::to_string(resonance)
                                         + " trim " + std::to_string(trim) + (doubleLadder ? " double" : " float");
                double largestFraction = 0.0;
                float peak = 0.0f;
                // A new note every 0.1 s, cycling 36, 48, 60 through (n / notePeriod) % 3 * 12,
                // eight notes in 0.8 s. The NoteOff first makes each one a retrigger rather than a
                // slide.
                const int notePeriod = static_cast<int>(0.1 * c.rate);
                for (int n = 0; n < static_cast<int>(0.8 * c.rate); ++n)
                {
                    if (n % notePeriod == 0)
                    {
                        s->NoteOff();
                        s->NoteOn(36 + (n / notePeriod) % 3 * 12, 127);
                    }
                    // Stage 5's value and offset are read before the sample. After it, the input
                    // stage 5 moved towards is taken as stage 4's new output plus that offset.
                    const double before = s->filter.stage[5].y;
                    const double offset = s->filter.stage[5].offset;
                    const float y = renderOne(*s);
                    ASSERT_TRUE(std::isfinite(y)) << what << " n " << n;
                    peak = std::max(peak, std::fabs(y));
                    // Every one of the eight stages must stay within 20 on every sample, not just
                    // the output.
                    for (int i = 0; i < 8; ++i)
                        ASSERT_LT(std::fabs(s->filter.stage[i].y), 20.0) << what << " stage " << i << " n " << n;
                    const double input = s->filter.stage[4].y + offset;
                    // Gaps under 1e-3 are skipped, because there the ratio would be mostly
                    // rounding.
                    if (checkCoefficient && std::fabs(input - before) > 1e-3)
                    {
                        const double fraction = (s->filter.stage[5].y - before) / (input - before);
                        ASSERT_LE(fraction, limitFraction) << what << " n " << n;
                        largestFraction = std::max(largestFraction, fraction);
                    }
                }
                EXPECT_LT(peak, 20.0f) << what;
                EXPECT_GT(peak, 0.01f) << what;
                if (checkCoefficient) // the settings really drive the coefficient to its limit
                    EXPECT_GT(largestFraction, stepFraction(0.95 * limit)) << what;
            }
}

// The single-precision ladder keeps one offset for its eight stages, which
// holds because every model moves all eight stages together: whatever runs
// before, the stages' offsets stay equal, odd segment lengths included.
TEST(Mode2, EveryModelKeepsTheLadderStagesOffsetsEqual)
{
    auto s = makeSynth(48000.0);
    s->NoteOn(40, 127);
    // The sequence visits indices 0 to 8 in scrambled order and returns to 2, so each model starts
    // from state another model left behind.
    for (int mode : { 2, 4, 7, 1, 0, 5, 3, 6, 8, 2 })
        for (int size : { 1, 63, 500 })
        {
            std::vector<float> out(static_cast<size_t>(size), 0.0f);
            s->renderSegment(mode, out.data(), size);
            // Exact equality, not nearness: the offsets must be the same value in every stage.
            for (int i = 1; i < 8; ++i)
                ASSERT_EQ(s->filter.stage[i].offset, s->filter.stage[0].offset) << "mode " << mode << " stage " << i;
        }
}

TEST(Mode2, ResonanceRingsThroughANewNote)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto s = makeSynth(rate);
        auto resetCopy = makeSynth(rate); // the same voice, but with the ladders cleared at the new note
        for (Synth303* e : { s.get(), resetCopy.get() })
        {
            // A low cutoff and no envelope keep the one-sample step of every
            // stage small next to a reset.
            setKnobs(*e, { 0.1f, 1.0f, 0.0f, 0.6f, 0.0f });
            // A 0.15 s note and then 5 ms after release, so the resonant ladder is still ringing
            // when the next note arrives.
            e->NoteOn(36, 100);
            render(*e, static_cast<int>(0.15 * rate));
            e->NoteOff();
            render(*e, static_cast<int>(0.005 * rate));
        }
        double before[8], peakBefore = 0.0;
        for (int i = 0; i < 8; ++i)
        {
            before[i] = s->filter.stage[i].y;
            peakBefore = std::max(peakBefore, std::fabs(before[i]));
        }
        ASSERT_GT(peakBefore, 0.05) << rate; // still sounding

        s->NoteOn(43, 100);
        resetCopy->NoteOn(43, 100);
        // The old key was released, so the new note must retrigger rather than slide. This is what
        // makes a ladder reset possible at all.
        ASSERT_EQ(s->trigger, 1);
        // Clearing happens after NoteOn and before the first sample, so the copy's next sample
        // starts from empty ladders.
        resetCopy->filter.zeroStages();
        renderOne(*s);
        renderOne(*resetCopy);
        for (int i = 0; i < 8; ++i)
        {
            if (std::fabs(before[i]) < 0.3 * peakBefore)
                continue; // near a zero crossing, a small value says nothing
            const double kept = s->filter.stage[i].y, cleared = resetCopy->filter.stage[i].y;
            // The cleared copy shows where a reset would have put the stage.
            ASSERT_GT(std::fabs(cleared - before[i]), 0.7 * std::fabs(before[i])) << "rate " << rate << " stage " << i;
            // Example: before 0.4 and cleared 0.05 give a reset distance of 0.35, so the kept
            // stage must stay within 0.175 of 0.4.
            EXPECT_LT(std::fabs(kept - before[i]), 0.5 * std::fabs(cleared - before[i]))
                << "rate " << rate << " stage " << i << " before " << before[i] << " after " << kept
                << " reset would give " << cleared;
        }
    }
}

// Seconds until the state first falls to a tenth of its start value.
double secondsToTenth(Synth303& s, double rate, const double& state, int limitSamples)
{
    // state refers into the voice, so each read sees the value after the latest sample. The
    // threshold is the absolute 0.1, which is a tenth only when the state starts at 1. Returns -1
    // if limitSamples pass without reaching it.
    for (int n = 1; n <= limitSamples; ++n)
    {
        renderOne(s);
        if (state <= 0.1)
            return n / rate;
    }
    return -1.0;
}

TEST(Mode2, AccentedNoteDecaysAtTheFixedRateWhateverTheDecayKnob)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        const int samples = static_cast<int>(0.6 * rate);
        // Indexed by the decay knob setting, 0 or 1, and refilled for each velocity.
        std::vector<double> decayEnv[2], filterEnv[2];
        for (int velocity : { 127, 100 })
        {
            for (int knob = 0; knob < 2; ++knob)
            {
                auto s = makeSynth(rate);
                // Accent level 0.8 throughout. In this test velocity 127 is the accented note and
                // 100 the unaccented one.
                setKnobs(*s, { 0.5f, 0.5f, 0.5f, float(knob), 0.8f });
                s->NoteOn(36, velocity);
                decayEnv[knob].clear();
                filterEnv[knob].clear();
                for (int n = 0; n < samples; ++n)
                {
                    renderOne(*s);
                    decayEnv[knob].push_back(s->mode2.decayEnv.y);
                    filterEnv[knob].push_back(s->voice.filterEnv.y);
                }
            }
            if (velocity == 127)
            {
                // Whole-trace vector equality: with an accent, every sample must match exactly
                // whatever the decay knob.
                EXPECT_TRUE(decayEnv[0] == decayEnv[1]) << "accented decayEnv depends on the decay knob at " << rate;
                EXPECT_TRUE(filterEnv[0] == filterEnv[1]) << "accented filterEnv depends on the decay knob at " << rate;
            }
            else
            {
                EXPECT_FALSE(decayEnv[0] == decayEnv[1]) << rate;
                EXPECT_FALSE(filterEnv[0] == filterEnv[1]) << rate;
            }
        }

        // Times to fall to 10 %: accented 0.2 s; unaccented 0.19 s (knob 0) to 2.6 s (knob 1).
        struct Case
        {
            int velocity;
            float knob;
            double seconds;
        };
        for (const Case& c : { Case{ 127, 0.0f, 0.2 }, Case{ 127, 1.0f, 0.2 }, Case{ 100, 0.0f, 0.19 },
                               Case{ 100, 1.0f, 2.6 } })
        {
            auto s = makeSynth(rate);
            setKnobs(*s, { 0.5f, 0.5f, 0.5f, c.knob, 0.8f });
            s->NoteOn(36, c.velocity);
            // A 3 s limit leaves room beyond the longest expected time of 2.6 s.
            const double t = secondsToTenth(*s, rate, s->mode2.decayEnv.y, static_cast<int>(3.0 * rate));
            // Tolerance is 1% of the expected time, for example 2.6 s ± 0.026 s.
            EXPECT_NEAR(t, c.seconds, c.seconds * 0.01)
                << "rate " << rate << " velocity " << c.velocity << " knob " << c.knob;
        }
    }
}

// True for zero, normal values, infinities and NaN alike, which is why the checks pair it with
// isfinite.
bool notSubnormal(double v) { return std::fpclassify(v) != FP_SUBNORMAL; }

TEST(Mode2, MinuteOfSilenceAfterANoteStaysFiniteAndFreeOfSubnormals)
{
    for (float resonance : { 0.0f, 0.95f })
    {
        const double rate = 44100.0;
        auto s = makeSynth(rate);
        setKnobs(*s, { 0.5f, resonance, 0.7f, 0.5f, 1.0f });
        s->NoteOn(36, 127);
        render(*s, static_cast<int>(0.3 * rate));
        s->NoteOff();
        float lastSecondPeak = 0.0f;
        // Sixty seconds in 512-sample blocks. The min trims the final block to what remains.
        const int total = static_cast<int>(60 * rate), block = 512;
        for (int done = 0; done < total; done += block)
        {
            const std::vector<float> out = render(*s, std::min(block, total - done));
            for (float y : out)
            {
                ASSERT_TRUE(std::isfinite(y)) << "r " << resonance << " at sample " << done;
                ASSERT_TRUE(notSubnormal(y)) << "r " << resonance << " at sample " << done;
                // A block counts toward the last second if its start lies within the final rate
                // samples.
                if (done >= total - static_cast<int>(rate))
                    lastSecondPeak = std::max(lastSecondPeak, std::fabs(y));
            }
        }
        EXPECT_LT(lastSecondPeak, 1e-3f) << "r " << resonance;

        // The output can stay normal while a state decays into the subnormal range, so each state
        // is checked directly.
        const FilterState& f = s->filter;
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(std::isfinite(f.stage[i].y) && notSubnormal(f.stage[i].y)) << "stage " << i << " " << f.stage[i].y;
        EXPECT_TRUE(notSubnormal(f.feedbackSat) && notSubnormal(f.feedbackLin));
        EXPECT_TRUE(notSubnormal(f.outputGain.y));
        const VoiceControls& v = s->voice;
        const std::pair<const char*, double> voiceStates[] = {
            { "glideFrequency", v.glideFrequency.y }, { "filterEnv", v.filterEnv.y }, { "vcaEnv", v.vcaEnv.y },
            { "gateLevel", v.gateLevel.y },           { "sustainEnv", v.sustainEnv.y }, { "accentHold", v.accentHold.y },
            { "accentCap", v.accentCap.y },           { "accentSweep", v.accentSweep }, { "vcaAccent", v.vcaAccent.y },
            { "vcaGain", v.vcaGain.y },
        };
        for (const auto& st : voiceStates)
            EXPECT_TRUE(std::isfinite(st.second) && notSubnormal(st.second)) << st.first << " = " << st.second;
        const Mode2State& m = s->mode2;
        const std::pair<const char*, double> modelStates[] = {
            { "bassLowpass", m.bassLowpass.y },   { "emphasisLowpass", m.emphasisLowpass.y },
            { "decayEnv", m.decayEnv.y },         { "vcaShapedSmooth", m.vcaShapedSmooth.y },
            { "dcBlock", m.dcBlock.y },           { "trebleLowpass1", m.trebleLowpass1.y },
            { "trebleLowpass2", m.trebleLowpass2.y },
        };
        for (const auto& st : modelStates)
            EXPECT_TRUE(std::isfinite(st.second) && notSubnormal(st.second)) << st.first << " = " << st.second;
        // The knob smoothers are checked as well, even though no knob changes during the silence.
        for (int i = 0; i < KnobSmoothers::kNumKnobs; ++i)
            EXPECT_TRUE(notSubnormal(s->knobSmooth[i].y)) << "knob " << i;
    }
}

TEST(Mode2, SecondHeldKeyGlidesWithoutRetriggering)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto s = makeSynth(rate);
        setKnobs(*s, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f });
        s->NoteOn(36, 100);
        render(*s, static_cast<int>(0.1 * rate));
        const double start = s->voice.glideFrequency.y;
        // After 0.1 s the glide has settled at note 36's table frequency, giving a known start for
        // the slide.
        ASSERT_NEAR(start, s->equalTemperedTable[36], 1e-3);
        const double filterEnvBefore = s->voice.filterEnv.y, decayEnvBefore = s->mode2.decayEnv.y;
        const double vcaEnvBefore = s->voice.vcaEnv.y;
        // Both envelopes must already be below 0.99, so a retrigger jumping them back up would
        // show.
        ASSERT_LT(filterEnvBefore, 0.99);
        ASSERT_LT(decayEnvBefore, 0.99);

        // A second NoteOn with no NoteOff in between: the slide flag is set, the trigger is not,
        // and the gate stays open.
        s->NoteOn(48, 100);
        EXPECT_EQ(s->slide, 1);
        EXPECT_EQ(s->trigger, 0);
        EXPECT_EQ(s->gate, 1);
        const double target = s->equalTemperedTable[48];
        EXPECT_FLOAT_EQ(s->targetFrequency, float(target));

        int reached = -1;
        const int limit = static_cast<int>(0.2 * rate);
        for (int n = 1; n <= limit; ++n)
        {
            renderOne(*s);
            // Only the first sample after the second key is checked: the envelopes keep falling
            // and the VCA envelope does not drop.
            if (n == 1)
            {
                EXPECT_LT(s->voice.filterEnv.y, filterEnvBefore) << rate;
                EXPECT_LT(s->mode2.decayEnv.y, decayEnvBefore) << rate;
                EXPECT_GE(s->voice.vcaEnv.y, vcaEnvBefore) << rate;
            }
            // Reached once within 10% of the interval. For 36 to 48, an octave, target minus start
            // equals start, so the glide must come within 0.1 * start of target.
            if (reached < 0 && std::fabs(s->voice.glideFrequency.y - target) <= 0.1 * std::fabs(target - start))
                reached = n;
        }
        ASSERT_GT(reached, 0) << rate;
        const double ms = 1000.0 * reached / rate;
        // 50 to 60 ms is 2205 to 2646 samples at 44100.
        EXPECT_GE(ms, 50.0) << rate;
        EXPECT_LE(ms, 60.0) << rate;
        EXPECT_NEAR(s->voice.glideFrequency.y, target, 0.02 * target);
    }
}

TEST(Mode2, UnknownOscillatorModeIsSilentButEnvelopesRun)
{
    const double rate = 44100.0;
    auto audible = makeSynth(rate);
    auto silent = makeSynth(rate);
    // vcoMode 3 is the value the test name calls unknown. Both voices otherwise get identical
    // knobs and notes.
    silent->vcoMode = 3;
    float audiblePeak = 0.0f, silentPeak = 0.0f;
    for (Synth303* e : { audible.get(), silent.get() })
    {
        setKnobs(*e, { 0.6f, 0.7f, 0.6f, 0.5f, 0.8f });
        e->NoteOn(40, 127);
    }
    for (int n = 0; n < static_cast<int>(0.5 * rate); ++n)
    {
        if (n == static_cast<int>(0.3 * rate))
        {
            audible->NoteOff();
            silent->NoteOff();
        }
        audiblePeak = std::max(audiblePeak, std::fabs(renderOne(*audible)));
        silentPeak = std::max(silentPeak, std::fabs(renderOne(*silent)));
        const double a[] = { audible->mode2.decayEnv.y, audible->voice.filterEnv.y, audible->voice.vcaEnv.y,
                             audible->voice.sustainEnv.y, audible->voice.accentCap.y, audible->voice.vcaGain.y };
        const double b[] = { silent->mode2.decayEnv.y, silent->voice.filterEnv.y, silent->voice.vcaEnv.y,
                             silent->voice.sustainEnv.y, silent->voice.accentCap.y, silent->voice.vcaGain.y };
        // The six envelope states must match bit for bit on every sample, before and after the
        // release at 0.3 s.
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(a[i], b[i]) << "envelope " << i << " at sample " << n;
        // At 0.1 s the envelopes are confirmed active, so the equality is not between two idle
        // voices.
        if (n == static_cast<int>(0.1 * rate))
        {
            EXPECT_GT(silent->voice.vcaEnv.y, 0.9);
            EXPECT_GT(silent->voice.accentCap.y, 0.1);
            EXPECT_GT(silent->voice.vcaGain.y, 0.1);
        }
    }
    EXPECT_LT(silent->mode2.decayEnv.y, 0.1);
    EXPECT_GT(audiblePeak, 0.1f);
    // The silent voice must peak below a thousandth of the audible one.
    EXPECT_LT(silentPeak, 1e-3f * audiblePeak) << "silent peak " << silentPeak << " audible " << audiblePeak;
}

TEST(Mode2, ProbeRecordsTheOutputAndTheTriggerWhileTheSequencerRuns)
{
    auto s = makeSynth(44100.0);
    kov3test::startAccentedLine(*s);

    // Segments of odd sizes, so chunks and segments never line up.
    float peak = 0.0f;
    // The helper returns an empty string on success and a description of the failure otherwise.
    ASSERT_EQ(kov3test::renderProbedSegments(*s, kMode2, peak), "");
    EXPECT_STREQ(s->probe.names[0], "audio");
    EXPECT_STREQ(s->probe.names[4], "bTrigger");

    // The last segment crossed the start of the second step (sample 5088 at
    // 130 bpm): the trigger channel marks it, once.
    int triggers = 0;
    // 60 / 130 / 4 of a second is about 5088.5 samples at 44100, so the first 6000 samples of
    // channel 4 span one step boundary and no second.
    for (int n = 0; n < 6000; ++n)
        triggers += s->probe.channel(4)[n] == 1.0f ? 1 : 0;
    EXPECT_EQ(triggers, 1);

    // Stopped, the probe keeps what it has.
    s->running = 0;
    const float kept = s->probe.channel(0)[10];
    std::vector<float> out(500);
    s->renderSegment(kMode2, out.data(), 500);
    EXPECT_EQ(s->probe.channel(0)[10], kept);
    EXPECT_EQ(s->probe.writeCounter, 499); // the position of the last sample, not advanced
}

} // namespace
} // namespace kov3
