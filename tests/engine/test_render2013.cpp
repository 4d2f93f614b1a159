/*
 * Tests the 2013 render model of Synth303 by driving fresh engines through notes, knob changes and
 * rate switches, then comparing the rendered sample vectors. Helpers build an initialized synth at
 * a chosen rate, render a fixed count of samples with model 4, or play a scripted event passage
 * through the shared passage renderer in segments of a chosen maximum size. Several checks are
 * bit-exact, where two engines fed the same input must agree at every sample and firstDifference
 * returns -1. The rest check loudness, brightness, decay timing, and that no state blows up or
 * goes subnormal during a long silence.
 */
#include "engine/Synth303.h"
#include "tests/engine/VoicePassage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kov3 {
namespace {

// Model index used by every render call here, except the trigger test, which loops over modes 4
// and 5 itself.
constexpr int kModel2013 = 4;

// Each test builds its own engine, so no state carries from one case to the next; vcoMode 1 is
// only a default, and the audibility test overrides it.
std::unique_ptr<Synth303> makeSynth(double rate)
{
    auto s = std::make_unique<Synth303>();
    s->initialize();
    s->setSampleRate(rate);
    s->vcoMode = 1;
    return s;
}

std::vector<float> render(Synth303& s, int count)
{
    return kov3test::renderSamples(s, kModel2013, count);
}


// A single NaN or infinity fails the check; an empty vector passes.
bool allFinite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

using kov3test::Event;
using kov3test::firstDifference;
using kov3test::peakOf;
using kov3test::rmsOf;
using kov3test::brightness;
using kov3test::kPassageMs;

// Notes, accents, a legato slide, knob and option changes and a pitch bend.
std::vector<Event> busyPassage(bool withClicksAndNoise)
{
    // The note at 220 arrives while note 40 is still held, which gives the legato slide. The last
    // event pushes cutoff and decay to zero and sets defectAccent, so the passage reaches both
    // ends of the controls.
    std::vector<Event> ev = {
        { 0.0, [](Synth303& s) { s.cutoff = 0.3f; s.resonance = 0.8f; s.envMod = 0.6f; s.decay = 0.4f;
                                 s.accentLevel = 0.7f; s.NoteOn(36, 90); } },
        { 120.0, [](Synth303& s) { s.NoteOff(); } },
        { 150.0, [](Synth303& s) { s.NoteOn(40, 127); } },
        { 220.0, [](Synth303& s) { s.NoteOn(52, 100); } },
        { 300.0, [](Synth303& s) { s.cutoff = 0.9f; s.resonance = 0.2f; s.envMod = 1.0f; s.trebleBoost = 0.8f;
                                   s.highpass = 0.6f; } },
        { 380.0, [](Synth303& s) { s.NoteOff(); } },
        { 420.0, [](Synth303& s) { s.NoteOn(45, 110); s.decay = 1.0f; s.accentLevel = 1.0f; s.waveform = 1.0f; } },
        { 500.0, [](Synth303& s) { s.pitchBendIndex = 10000; s.resonance = 1.0f; s.bassBoost = 0.9f; } },
        { 600.0, [](Synth303& s) { s.NoteOff(); } },
        { 640.0, [](Synth303& s) { s.NoteOn(33, 60); s.cutoff = 0.0f; s.decay = 0.0f; s.defectAccent = 1; } },
    };
    // Only the cached-coefficient test asks for these extras, and it seeds both engines'
    // generators first.
    if (withClicksAndNoise)
        kov3test::addClickAndNoiseChanges(ev);
    return ev;
}

// The cached-coefficient test passes a switchRate of 0.0 for its cases with no second rate.
std::vector<float> renderPassage(Synth303& s, const std::vector<Event>& events, int maxSegment, double rate,
                                 double switchRate = 0.0)
{
    return kov3test::renderPassage(s, kModel2013, events, maxSegment, rate, switchRate);
}


// Separate overloads are needed because a subnormal float becomes a normal double once promoted.
// The float states and samples must therefore be classified as floats.
bool isSubnormal(double x) { return std::fpclassify(x) == FP_SUBNORMAL; }
bool isSubnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

// ------------------------------------------------------------------- tests

// A note after a quiet one restarts the ladders: the trigger clears the eight
// stage states, but the feedback values are the previous call's outputs and
// must reach the first sample of the new note unchanged. Three identical
// voices are brought to the trigger sample; two of them are cleared by hand
// beforehand, one keeping the feedback and one not. The voice left to its own
// trigger must match the first bit for bit and differ from the second.
TEST(Render2013, TriggerClearsTheStagesButKeepsTheFeedbackValues)
{
    for (int mode : { 4, 5 })
        for (double rate : { 44100.0, 96000.0 })
        {
            // The enumerators double as indices into the three per-preset arrays below.
            enum Preset { kNone, kStagesOnly, kStagesAndFeedback };
            std::vector<float> after[3];
            double stagesBefore[3][8] = {};
            float feedbackBefore[3][2] = {};
            for (int p : { kNone, kStagesOnly, kStagesAndFeedback })
            {
                auto s = makeSynth(rate);
                s->cutoff = 0.35f;
                s->resonance = 0.9f;
                s->NoteOn(36, 90);
                // Durations scale with the rate so each voice spends the same time in seconds, for
                // example 2646 samples at 44100 and 5760 at 96000.
                kov3test::renderSamples(*s, mode, static_cast<int>(0.06 * rate));
                s->NoteOff();
                // Quiet: the VCA has closed, so the trigger takes the reset branch.
                kov3test::renderSamples(*s, mode, static_cast<int>(0.03 * rate));
                // This is the precondition for the reset branch; if the VCA were still open, the
                // trigger would not clear the stages and the comparison would test nothing.
                ASSERT_LT(s->voice.vcaAccent.y, 0.05);
                feedbackBefore[p][0] = s->filter.feedbackSat;
                feedbackBefore[p][1] = s->filter.feedbackLin;
                for (int i = 0; i < 8; ++i)
                    stagesBefore[p][i] = s->filter.stage[i].y;
                // Clearing by hand happens before NoteOn, so the new note's own trigger then acts
                // on an already reset filter.
                if (p == kStagesOnly)
                    s->filter.zeroStages();
                if (p == kStagesAndFeedback)
                    s->filter.zeroStagesAndFeedback();
                s->NoteOn(43, 90);
                after[p] = kov3test::renderSamples(*s, mode, 64);
            }
            const std::string what = "mode " + std::to_string(mode) + " at " + std::to_string(rate);
            // Without these nonzero guards, a feedback or stage value that was already zero would
            // make both comparisons pass or fail trivially.
            ASSERT_NE(feedbackBefore[kNone][0], 0.0f) << what;
            ASSERT_NE(feedbackBefore[kNone][1], 0.0f) << what;
            ASSERT_NE(stagesBefore[kNone][0], 0.0) << what;
            EXPECT_EQ(firstDifference(after[kNone], after[kStagesOnly]), -1) << what;
            EXPECT_NE(firstDifference(after[kNone], after[kStagesAndFeedback]), -1) << what;
        }
}

TEST(Render2013, NoteIsAudibleAndFiniteAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int mode : { 0, 1, 2, 2000 })
        {
            auto s = makeSynth(rate);
            s->vcoMode = mode;
            s->NoteOn(45, 90);
            const std::vector<float> out = render(*s, static_cast<int>(rate * 0.3));
            const std::string what = "rate " + std::to_string(rate) + " vcoMode " + std::to_string(mode);
            EXPECT_TRUE(allFinite(out)) << what;
            // Audible well above the noise floor, and below the clip range.
            EXPECT_GT(rmsOf(out, out.size() / 10, out.size()), 0.01) << what;
            EXPECT_LT(peakOf(out), 4.0f) << what;
        }
}

TEST(Render2013, NothingIsRenderedForAnEmptyOrNegativeCount)
{
    auto s = makeSynth(44100.0);
    s->startSequencer();
    s->NoteOn(45, 90);
    float guard[2] = { 7.0f, 7.0f };
    // The counter is read after NoteOn, so only the two renderSegment calls could move it.
    const int counter = s->probe.writeCounter;
    // The guard values would be overwritten if either call wrote a sample.
    s->renderSegment(kModel2013, guard, 0);
    s->renderSegment(kModel2013, guard, -5);
    EXPECT_EQ(guard[0], 7.0f);
    EXPECT_EQ(s->trigger, 1); // no sample ran, so the pulse is still pending
    EXPECT_EQ(s->probe.writeCounter, counter);
}

TEST(Render2013, SameInputGivesSameBitsWhateverTheSegmentSize)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        const std::vector<Event> events = busyPassage(false);
        auto first = makeSynth(rate);
        // A maximum segment of 1 << 30 renders each stretch between events in one call, which
        // makes this run the reference.
        const std::vector<float> reference = renderPassage(*first, events, 1 << 30, rate);
        ASSERT_GT(peakOf(reference), 0.05f);
        ASSERT_TRUE(allFinite(reference));
        // Segment sizes of one sample, a typical block and a large block must all reproduce the
        // reference exactly.
        for (int size : { 1, 64, 4096 })
        {
            auto s = makeSynth(rate);
            EXPECT_EQ(firstDifference(renderPassage(*s, events, size, rate), reference), -1)
                << "rate " << rate << " segment " << size;
        }
    }
}

TEST(Render2013, CachedRateCoefficientsMatchPerSampleEvaluationBitForBit)
{
    struct Case
    {
        double rate, switchTo;
    };
    const Case cases[] = { { 44100.0, 0.0 }, { 48000.0, 0.0 }, { 96000.0, 0.0 }, { 44100.0, 96000.0 },
                           { 88200.0, 48000.0 } };
    for (bool extras : { false, true })
        for (const Case& c : cases)
        {
            const std::vector<Event> events = busyPassage(extras);
            auto cached = makeSynth(c.rate);
            auto reference = makeSynth(c.rate);
            // This engine evaluates its rate coefficients on every sample; the other uses its
            // cache, and both must give identical bits.
            reference->model2013.recomputeEverySample = true;
            // Clicks draw from the engine's generator: both start from one seed.
            cached->random.seed(1234);
            reference->random.seed(1234);
            // A segment size of 97 places segment edges at many different offsets relative to
            // events and the rate switch.
            const std::vector<float> a = renderPassage(*cached, events, 97, c.rate, c.switchTo);
            const std::vector<float> b = renderPassage(*reference, events, 97, c.rate, c.switchTo);
            const std::string what = "rate " + std::to_string(c.rate) + " -> " + std::to_string(c.switchTo)
                                     + (extras ? " with clicks and noise" : "");
            ASSERT_GT(peakOf(a), 0.05f) << what;
            EXPECT_EQ(firstDifference(a, b), -1) << what;
        }
}

TEST(Render2013, AccentedNoteIsLouderAndBrighter)
{
    const double rate = 44100.0;
    auto play = [rate](int velocity) {
        auto s = makeSynth(rate);
        s->accentLevel = 1.0f;
        // Each smoothed value is set to its target so neither run ramps, and velocity is the only
        // difference between the two notes.
        s->smoothed.accent = accentTarget2013(1.0f, false);
        s->cutoff = s->smoothed.cutoff = 0.3f;
        s->envMod = s->smoothed.envMod = 0.3f;
        s->NoteOn(45, velocity);
        return render(*s, static_cast<int>(rate * 0.15));
    };
    const std::vector<float> plain = play(90);
    const std::vector<float> accented = play(127);
    // The window runs from sample 200 to 4410, which is past the onset and within the first tenth
    // of a second.
    const size_t from = 200, to = static_cast<size_t>(rate * 0.1);
    EXPECT_GT(rmsOf(accented, from, to), 1.3 * rmsOf(plain, from, to));
    EXPECT_GT(brightness(accented, from, to), 1.2 * brightness(plain, from, to));
}

TEST(Render2013, LongSilenceAfterNoteOffStaysFiniteWithoutSubnormalStates)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        auto s = makeSynth(rate);
        s->resonance = 1.0f;
        s->highpass = 0.5f;
        s->trebleBoost = 1.0f;
        s->NoteOn(40, 127);
        render(*s, static_cast<int>(rate * 0.2));
        s->NoteOff();
        // Thirty seconds is 1,323,000 samples at 44100, which is long enough for decaying states
        // to reach the subnormal range unless the engine prevents it.
        const std::vector<float> tail = render(*s, static_cast<int>(rate * 30.0));
        EXPECT_TRUE(allFinite(tail)) << rate;
        // The last second is silent for the ear.
        EXPECT_LT(peakOf(tail, tail.size() - static_cast<size_t>(rate)), 1e-4f) << rate;

        const Model2013State& m = s->model2013;
        const VoiceControls& v = s->voice;
        // The list gathers the model's filter states, the voice envelopes, and the decimator
        // history in one place, so a single loop checks them all.
        const double states[] = {
            m.bassLowpass.y, m.emphasisLowpass.y, m.trebleEmphasis.y, m.highpassSmooth.y, m.highpass.y,
            m.trebleBoost.y, v.filterEnv.y, v.vcaEnv.y, v.gateLevel.y, v.decayBend.y, v.sustainEnv.y,
            v.sustainLevel.y, v.accentHold.y, v.accentCap.y, v.vcaAccent.y, v.vcaGain.y, s->filter.cutoff.y,
            s->filter.outputGain.y, s->decimator.history(0), s->decimator.history(1),
        };
        for (size_t i = 0; i < sizeof(states) / sizeof(states[0]); ++i)
        {
            EXPECT_TRUE(std::isfinite(states[i])) << "state " << i << " rate " << rate;
            EXPECT_FALSE(isSubnormal(states[i])) << "state " << i << " rate " << rate;
        }
        for (int k = 0; k < 8; ++k)
            EXPECT_FALSE(isSubnormal(s->filter.stage[k].y)) << "stage " << k << " rate " << rate;
        EXPECT_FALSE(isSubnormal(m.outputTracker)) << rate;
        EXPECT_FALSE(isSubnormal(s->filter.feedbackSat)) << rate;
        EXPECT_FALSE(isSubnormal(s->filter.feedbackLin)) << rate;
        // An ASSERT stops at the first subnormal sample instead of reporting up to a million
        // failures.
        for (float x : tail)
            ASSERT_FALSE(isSubnormal(x)) << rate;
    }
}

TEST(Render2013, DoubleRateKeepsTheDecayTime)
{
    // Engine mode 5 runs this loop at twice the host rate with timeScale
    // halved; the filter envelope must fall over the same time.
    auto envelopeAfter = [](double rate, double seconds) {
        auto s = makeSynth(rate);
        s->decay = 0.5f;
        s->smoothed.decay = std::sqrt(0.5f);
        s->NoteOn(45, 90);
        render(*s, static_cast<int>(rate * seconds));
        return s->voice.filterEnv.y;
    };
    // The same 0.2 s takes 8820 samples at 44100 and 17640 at 88200.
    const double single = envelopeAfter(44100.0, 0.2);
    const double twice = envelopeAfter(88200.0, 0.2);
    ASSERT_GT(single, 0.01);
    ASSERT_LT(single, 0.99);
    // A tolerance of 2 % of the single-rate value allows for the discrete envelope steps at the
    // two rates.
    EXPECT_NEAR(twice, single, 0.02 * single);
}

} // namespace
} // namespace kov3
