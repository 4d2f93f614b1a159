#include "engine/Synth303.h"
#include "sequencer/HostSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kov3 {
namespace {

std::unique_ptr<Synth303> makeEngine()
{
    auto s = std::make_unique<Synth303>();
    s->initialize();
    s->detune = 0.5;
    return s;
}

// What the render loops see of the clock, sample by sample.
struct Trace
{
    std::vector<int> onsetSample;  // samples that raised the trigger
    std::vector<int> onsetStep;    // step each onset started
    std::vector<int> gate;         // gate after the clock tick
};

Trace run(Synth303& s, int samples)
{
    Trace t;
    t.gate.reserve(static_cast<size_t>(samples));
    for (int n = 0; n < samples; ++n)
    {
        const int starting = (s.triggerCountdown == 0 && s.running) ? s.playStep.load() : -1;
        s.RunSequencerRE();
        if (s.trigger)
        {
            t.onsetSample.push_back(n);
            t.onsetStep.push_back(starting);
        }
        t.gate.push_back(s.gate);
        s.trigger = 0;  // the render loop's end-of-sample clear
    }
    return t;
}

int gateOpenSamples(const Trace& t, int from, int to)
{
    int open = 0;
    for (int n = from; n < to; ++n)
        open += t.gate[static_cast<size_t>(n)];
    return open;
}

HostTransport hostAt(double ppq, double bpm, bool playing)
{
    HostTransport h;
    h.hasPosition = true;
    h.ppqPosition = ppq;
    h.bpm = bpm;
    h.isPlaying = playing;
    return h;
}

TEST(SequencerClock, WithoutAHostPositionTheCallersTempoSetsTheStepLength)
{
    auto s = makeEngine();
    HostSyncState st;
    double ownTempo = 150.0;
    runHostSync(*s, st, HostTransport {}, 1, &ownTempo);
    EXPECT_EQ(s->tempo, 150.0);
    EXPECT_DOUBLE_EQ(s->samplesPerStep, 44100.0 / (150.0 / 60.0 * 4.0));
    EXPECT_EQ(ownTempo, 150.0);
    // A host position takes over again.
    runHostSync(*s, st, hostAt(0.0, 100.0, false), 1, &ownTempo);
    EXPECT_EQ(s->tempo, 100.0);
    EXPECT_EQ(ownTempo, 100.0);
}

TEST(SequencerClock, HostTempoSetsStepLengthAndSixteenStepsLoopIn88200Samples)
{
    auto s = makeEngine();
    HostSyncState st;
    double hostTempo = 0.0;
    runHostSync(*s, st, hostAt(0.0, 120.0, false), 1, &hostTempo);
    EXPECT_EQ(s->samplesPerStep, 5512.5);
    EXPECT_EQ(s->tempo, 120.0);
    EXPECT_EQ(hostTempo, 120.0);

    s->startSequencer();
    const Trace t = run(*s, 50 * 88200 + 10);
    std::vector<int> loopStarts;
    for (size_t i = 0; i < t.onsetSample.size(); ++i)
        if (t.onsetStep[i] == 0)
            loopStarts.push_back(t.onsetSample[i]);
    ASSERT_EQ(loopStarts.size(), 51u);
    // Step boundaries at 120 bpm fall on whole samples every other step, so
    // rounding of the phase sum decides whether the first wrap lands on the
    // boundary sample or the one after; from then on the loop neither drifts
    // nor jitters.
    EXPECT_EQ(loopStarts[0], 0);
    EXPECT_NEAR(loopStarts[1], 88200, 1);
    for (size_t i = 2; i < loopStarts.size(); ++i)
        EXPECT_EQ(loopStarts[i] - loopStarts[i - 1], 88200) << "loop " << i;
    EXPECT_EQ(t.onsetSample.size(), 50u * 16u + 1u);
}

TEST(SequencerClock, StepOnsetsLandOnThePredictedSample)
{
    // 123 bpm keeps every multiple of the step length off whole samples, so
    // the first sample at or after k steps is unambiguous.
    auto s = makeEngine();
    HostSyncState st;
    runHostSync(*s, st, hostAt(0.0, 123.0, false), 1, nullptr);
    const double sps = s->samplesPerStep;
    s->startSequencer();
    const Trace t = run(*s, static_cast<int>(33 * sps));
    ASSERT_GE(t.onsetSample.size(), 33u);
    for (int k = 0; k < 33; ++k)
    {
        EXPECT_EQ(t.onsetSample[static_cast<size_t>(k)], static_cast<int>(std::ceil(k * sps))) << "step " << k;
        EXPECT_EQ(t.onsetStep[static_cast<size_t>(k)], k % 16);
    }
}

TEST(SequencerClock, GateClosesHalfWayThroughAnUnslidStep)
{
    auto s = makeEngine();
    s->startSequencer();
    const Trace t = run(*s, 5513);
    // Open while the phase is at most 0.5: samples 0..2755 (phase 2756/5512.5
    // is just under 0.5), closed from the sample that passes it.
    EXPECT_EQ(gateOpenSamples(t, 0, 5513), 2756);
    EXPECT_EQ(t.gate[2755], 1);
    EXPECT_EQ(t.gate[2756], 0);
}

TEST(SequencerClock, ShuffleDelaysOddStepsAndShortensTheirGate)
{
    auto straight = makeEngine();
    straight->startSequencer();
    const Trace base = run(*straight, 4 * 5513);
    ASSERT_GE(base.onsetSample.size(), 4u);
    const int baseGate = gateOpenSamples(base, base.onsetSample[1], base.onsetSample[2]);

    struct Case { int shuffle; int delay; };
    // Delay = integer part of 5512.5 x shuffle/127 (single precision ratio);
    // the full amount is one step less than a sample.
    const Case cases[] = { { 0, 0 }, { 32, 1388 }, { 127, 5512 } };
    for (const Case& c : cases)
    {
        auto s = makeEngine();
        s->current().setShuffle(c.shuffle);
        s->startSequencer();
        const Trace t = run(*s, 4 * 5513);
        ASSERT_GE(t.onsetSample.size(), 4u) << c.shuffle;
        EXPECT_EQ(t.onsetStep[1], 1);
        EXPECT_EQ(t.onsetSample[1], base.onsetSample[1] + c.delay) << "odd step, shuffle " << c.shuffle;
        EXPECT_EQ(t.onsetSample[2], base.onsetSample[2]) << "even step, shuffle " << c.shuffle;
        EXPECT_EQ(t.onsetSample[3], base.onsetSample[3] + c.delay) << "next odd step, shuffle " << c.shuffle;

        // The odd note still closes at half a step, so it is shorter by the delay.
        const int oddGate = gateOpenSamples(t, t.onsetSample[1], t.onsetSample[2]);
        EXPECT_EQ(oddGate, c.shuffle == 127 ? 1 : baseGate - c.delay) << c.shuffle;
        EXPECT_EQ(gateOpenSamples(t, 0, t.onsetSample[1]), gateOpenSamples(base, 0, base.onsetSample[1]));
    }
}

TEST(SequencerClock, SlideIntoARestKeepsTheGateOpenUntilHalfWay)
{
    auto s = makeEngine();
    Ver303Pattern& p = s->current();
    p.steps[0] = StepBits::gate | StepBits::slide | StepBits::accent | 12;
    p.steps[1] = 0;  // rest
    p.steps[2] = StepBits::gate;
    s->startSequencer();
    const Trace t = run(*s, 3 * 5512);

    // Only steps 0 and 2 trigger; the slide keeps step 0 open to step 1.
    ASSERT_EQ(t.onsetSample.size(), 2u);
    EXPECT_EQ(t.onsetStep[1], 2);
    EXPECT_EQ(gateOpenSamples(t, 0, 5513), 5513);
    EXPECT_EQ(t.gate[5513], 1);
    // Step 1 does not slide on, so the gate closes once the clock passes 1.5
    // steps: the first sample n with n + 1 > 8268.75.
    EXPECT_EQ(gateOpenSamples(t, 5513, t.onsetSample[1]), 8268 - 5513);
    EXPECT_EQ(t.gate[8267], 1);
    EXPECT_EQ(t.gate[8268], 0);
}

TEST(SequencerClock, AccentCarriesThroughSlidNotesOnly)
{
    auto s = makeEngine();
    Ver303Pattern& p = s->current();
    p.steps[0] = StepBits::gate | StepBits::slide | StepBits::accent;
    p.steps[1] = StepBits::gate | 5;  // slid into, not accented
    p.steps[2] = StepBits::gate | 7;  // fresh note
    s->startSequencer();

    run(*s, 1);
    EXPECT_EQ(s->accent, 1);
    EXPECT_EQ(s->accentStep, 1);
    EXPECT_EQ(s->soundingNotes[36], 127);

    run(*s, 5513);  // through the start of step 1
    EXPECT_EQ(s->playStep, 1);
    EXPECT_EQ(s->slide, 1);
    EXPECT_EQ(s->accent, 1);
    EXPECT_EQ(s->accentStep, 0);

    run(*s, 5513);  // through the start of step 2
    EXPECT_EQ(s->playStep, 2);
    EXPECT_EQ(s->slide, 0);
    EXPECT_EQ(s->accent, 0);
    EXPECT_EQ(s->soundingNotes[43], s->accentThreshold - 1);
}

TEST(SequencerClock, StepPitchFollowsOctaveFlagsAndTuning)
{
    struct Case { std::uint16_t word; int note; };
    const Case cases[] = {
        { StepBits::gate | 0, 36 },
        { StepBits::gate | StepBits::up | 9, 57 },
        { StepBits::gate | StepBits::down | 12, 36 },
        { StepBits::gate | StepBits::up | StepBits::down | 4, 40 },  // both cancel
    };
    for (const Case& c : cases)
    {
        auto s = makeEngine();
        s->current().steps[0] = c.word;
        s->startSequencer();
        run(*s, 1);
        const double expected = 6.875 * std::pow(2.0, (c.note + 3) / 12.0);
        EXPECT_NEAR(s->targetFrequency, expected, expected * 1e-5) << c.note;
        EXPECT_EQ(s->soundingNotes[c.note], s->accentThreshold - 1) << c.note;
        run(*s, 2760);
        EXPECT_EQ(s->soundingNotes[c.note], 0) << "cleared when the gate closes";
    }
}

TEST(SequencerClock, TiedStepsHoldOneNoteAcrossTheSpan)
{
    auto s = makeEngine();
    Ver303Pattern& p = s->current();
    p.setLength(4);
    p.steps[0] = StepBits::gate | 3;
    p.steps[1] = StepBits::tie;
    p.steps[2] = StepBits::gate | 5;
    p.steps[3] = StepBits::gate | 7;
    s->startSequencer();
    const Trace t = run(*s, 4 * 5512);

    ASSERT_EQ(t.onsetSample.size(), 3u);
    EXPECT_EQ(t.onsetStep[1], 2);
    EXPECT_NEAR(t.onsetSample[1], 11025, 1);
    EXPECT_EQ(t.onsetStep[2], 3);
    EXPECT_EQ(t.onsetSample[2], 16538);
    // Open until half a step before the span of two steps ends (1.5 steps).
    EXPECT_EQ(gateOpenSamples(t, 0, 11025), 8268);
    EXPECT_EQ(t.gate[8267], 1);
}

TEST(SequencerClock, TripletPatternRunsAtThreeQuarterRate)
{
    auto s = makeEngine();
    s->samplesPerStep = 44100.0 / (123.0 / 60.0 * 4.0);
    s->current().setTriplet(true);
    s->startSequencer();
    EXPECT_EQ(s->RunSequencerRE(), 0.75);
    s->startSequencer();
    const double samplesPerTripletStep = s->samplesPerStep / 0.75;
    const Trace t = run(*s, static_cast<int>(5 * samplesPerTripletStep));
    ASSERT_EQ(t.onsetSample.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(t.onsetSample[static_cast<size_t>(k)], static_cast<int>(std::ceil(k * samplesPerTripletStep))) << k;
}

TEST(SequencerClock, StoppedClockDoesNotAdvance)
{
    auto s = makeEngine();
    const Trace t = run(*s, 20000);
    EXPECT_TRUE(t.onsetSample.empty());
    EXPECT_EQ(s->playStep, 0);
    EXPECT_EQ(s->stepPhase, 0.0);
}

TEST(SequencerClock, StartStopAndToggleKeepBothRunFlagsInStep)
{
    auto s = makeEngine();
    s->startSequencer();
    run(*s, 12000);
    EXPECT_EQ(s->playStep, 2);
    s->noteHeld = 1;
    s->stopSequencer();
    EXPECT_EQ(s->running, 0);
    EXPECT_EQ(s->runningEcho, 0);
    EXPECT_EQ(s->gate, 0);
    EXPECT_EQ(s->noteHeld, 0);
    s->startSequencer();
    EXPECT_EQ(s->playStep, 0);
    EXPECT_EQ(s->stepPhase, 0.0);
    EXPECT_EQ(s->running, 1);
    EXPECT_EQ(s->runningEcho, 1);
}

// ---------------------------------------------------------------- host half

TEST(HostSync, TripletPatternMapsQuarterOneToStepThree)
{
    auto s = makeEngine();
    s->current().setTriplet(true);
    s->playStep = 9;
    s->stepPhase = 0.4;
    HostSyncState st;
    st.stepFraction = 0.8;  // the previous block was late in step 2
    st.stepBlockCounter = 5;
    EXPECT_EQ(runHostSync(*s, st, hostAt(1.0, 120.0, true), 1, nullptr), 1);
    EXPECT_EQ(s->playStep, 3);
    EXPECT_EQ(s->stepPhase, 0.0);
    EXPECT_EQ(st.stepFraction, 0.0);
    EXPECT_EQ(s->triggerCountdown, 0) << "the fraction wrapped, so the block counter restarted";
}

TEST(HostSync, CorrectsPhaseOnlyBeyondTheTolerance)
{
    struct Case { double clockPhase; bool corrected; };
    // Host at 0.999 of step 2.
    const Case cases[] = { { 0.9995, false }, { 0.9985, false }, { 0.997, true }, { 0.5, true } };
    for (const Case& c : cases)
    {
        auto s = makeEngine();
        s->playStep = 2;
        s->stepPhase = c.clockPhase;
        s->triggerCountdown = 700;
        HostSyncState st;
        st.stepFraction = 0.9;  // previous block was earlier in the same step
        st.stepBlockCounter = 3;
        runHostSync(*s, st, hostAt(2.999 / 4.0, 120.0, true), 1, nullptr);
        EXPECT_NEAR(st.stepFraction, 0.999, 1e-9);
        if (c.corrected)
        {
            EXPECT_NEAR(s->stepPhase, 0.999, 1e-9) << c.clockPhase;
            EXPECT_EQ(s->triggerCountdown, 3) << c.clockPhase;
        }
        else
        {
            EXPECT_EQ(s->stepPhase, c.clockPhase);
            EXPECT_EQ(s->triggerCountdown, 700);
        }
        EXPECT_EQ(s->playStep, 2);
    }
}

TEST(HostSync, HostStartRestartsAtStepZeroThenLocksToTheHost)
{
    auto s = makeEngine();
    HostSyncState st;
    int playing = runHostSync(*s, st, hostAt(2.5, 120.0, true), 1, nullptr);
    s->mergeRunning(playing);
    // The merge sees the clock start and resets it ...
    EXPECT_EQ(s->running, 1);
    EXPECT_EQ(s->playStep, 0);
    EXPECT_EQ(s->stepPhase, 0.0);
    // ... and the next block moves it to the host: quarter 2.625 is step 10.5.
    playing = runHostSync(*s, st, hostAt(2.625, 120.0, true), 1, nullptr);
    s->mergeRunning(playing);
    EXPECT_EQ(s->playStep, 10);
    EXPECT_NEAR(s->stepPhase, 0.5, 1e-12);
    EXPECT_EQ(s->hostPlaying, 1);
}

TEST(HostSync, StopAndLocateRules)
{
    // A MIDI-started pattern survives a stopped host that stays put.
    {
        auto s = makeEngine();
        HostSyncState st;
        runHostSync(*s, st, hostAt(4.0, 120.0, false), 1, nullptr);
        s->startSequencer();
        for (int block = 0; block < 3; ++block)
        {
            const int playing = runHostSync(*s, st, hostAt(4.0, 120.0, false), 1, nullptr);
            s->mergeRunning(playing);
        }
        EXPECT_EQ(s->running, 1);
        // Moving the stopped host stops it.
        const int playing = runHostSync(*s, st, hostAt(8.0, 120.0, false), 1, nullptr);
        s->mergeRunning(playing);
        EXPECT_EQ(s->running, 0);
        EXPECT_EQ(s->runningEcho, 0);
    }
    // The host stopping after playing stops the clock.
    {
        auto s = makeEngine();
        HostSyncState st;
        s->mergeRunning(runHostSync(*s, st, hostAt(0.0, 120.0, true), 1, nullptr));
        EXPECT_EQ(s->running, 1);
        s->gate = 1;
        s->mergeRunning(runHostSync(*s, st, hostAt(0.0, 120.0, false), 1, nullptr));
        EXPECT_EQ(s->running, 0);
        EXPECT_EQ(s->gate, 0);
        EXPECT_EQ(st.hostWasPlaying, 0);
    }
    // A play head that stops answering also stops a host-started clock.
    {
        auto s = makeEngine();
        HostSyncState st;
        s->mergeRunning(runHostSync(*s, st, hostAt(1.0, 120.0, true), 1, nullptr));
        s->mergeRunning(runHostSync(*s, st, HostTransport {}, 1, nullptr));
        EXPECT_EQ(s->running, 0);
    }
    // Without sync the host's transport neither starts nor moves the clock.
    {
        auto s = makeEngine();
        HostSyncState st;
        const int playing = runHostSync(*s, st, hostAt(3.0, 140.0, true), 0, nullptr);
        s->mergeRunning(playing);
        EXPECT_EQ(playing, 0);
        EXPECT_EQ(s->running, 0);
        EXPECT_EQ(s->tempo, 140.0) << "the tempo still follows the host";
    }
}

TEST(HostSync, PreRollWrapsIntoThePatternAndReachesStepZeroAtPositionZero)
{
    struct Case { double ppq; int step; double phase; };
    const Case cases[] = {
        { -0.25, 15, 0.0 },    // one step before bar 1
        { -0.125, 15, 0.5 },
        { -4.0, 0, 0.0 },      // a whole bar of pre-roll
        { -4.0625, 15, 0.75 },
    };
    for (const Case& c : cases)
    {
        auto s = makeEngine();
        HostSyncState st;
        s->playStep = 4;
        runHostSync(*s, st, hostAt(c.ppq, 120.0, true), 1, nullptr);
        EXPECT_EQ(s->playStep, c.step) << c.ppq;
        EXPECT_NEAR(s->stepPhase, c.phase, 1e-12) << c.ppq;
        EXPECT_GE(st.stepFraction, 0.0);
        EXPECT_LT(st.stepFraction, 1.0);
    }

    // Half a step before position 0 the next step start is step 0, a half
    // step later.
    auto s = makeEngine();
    HostSyncState st;
    s->startSequencer();
    runHostSync(*s, st, hostAt(-0.125, 120.0, true), 1, nullptr);
    s->triggerCountdown = 1;  // mid-step: no restart of step 15
    const Trace t = run(*s, 3000);
    ASSERT_EQ(t.onsetSample.size(), 1u);
    EXPECT_EQ(t.onsetStep[0], 0);
    EXPECT_EQ(t.onsetSample[0], 2757);
}

TEST(HostSync, NonsensePositionsAndTemposStaySafe)
{
    auto s = makeEngine();
    HostSyncState st;
    const double positions[] = { 1e300, -1e300, NAN, INFINITY };
    for (double ppq : positions)
    {
        runHostSync(*s, st, hostAt(ppq, 0.0, true), 1, nullptr);
        EXPECT_GE(s->playStep, 0);
        EXPECT_LT(s->playStep, 16);
        EXPECT_GT(s->samplesPerStep, 0.0);
    }
    // Zero bpm gives an enormous step; the shuffle delay must still fit.
    s->current().setShuffle(127);
    s->playStep = 0;
    s->stepPhase = 1.0;  // ends the step on the next tick
    s->triggerCountdown = 5;
    s->running = 1;
    run(*s, 10);
    EXPECT_EQ(s->playStep, 1);
    EXPECT_LT(s->triggerCountdown, -1000000);
}

}
}

namespace kov3 {
namespace {

HostReport reportAt(double ppq, double bpm, bool playing)
{
    HostReport r;
    r.hasPosition = r.hasPpq = r.hasBpm = true;
    r.ppqPosition = ppq;
    r.bpm = bpm;
    r.isPlaying = playing;
    return r;
}

TEST(TransportFollower, RunsTheLastReportOnUntilTheHostSaysOtherwise)
{
    TransportFollower f;
    EXPECT_FALSE(f.next(HostReport {}, 48000.0).hasPosition) << "a host that never reports has no position";

    // Rolling at 120 bpm from beat 1; then three silent blocks of 24000
    // samples (a quarter note each).
    HostTransport t = f.next(reportAt(1.0, 120.0, true), 48000.0);
    EXPECT_TRUE(t.hasPosition && t.isPlaying);
    for (int block = 1; block <= 3; ++block)
    {
        f.advance(24000);
        t = f.next(HostReport {}, 48000.0);
        EXPECT_TRUE(t.hasPosition && t.isPlaying);
        EXPECT_DOUBLE_EQ(t.ppqPosition, 1.0 + block) << "block " << block;
        EXPECT_DOUBLE_EQ(t.bpm, 120.0);
    }

    // A reported stop holds the position where the host puts it.
    f.advance(24000);
    t = f.next(reportAt(4.5, 120.0, false), 48000.0);
    EXPECT_FALSE(t.isPlaying);
    f.advance(24000);
    t = f.next(HostReport {}, 48000.0);
    EXPECT_TRUE(t.hasPosition);
    EXPECT_FALSE(t.isPlaying);
    EXPECT_DOUBLE_EQ(t.ppqPosition, 4.5);
}

TEST(TransportFollower, FillsWhatTheHostLeavesOut)
{
    struct Case { const char* what; HostReport report; double ppq; double bpm; };
    HostReport frameOnly;  // jalv without a tempo master: frame and speed
    frameOnly.hasPosition = frameOnly.hasTimeInSamples = true;
    frameOnly.timeInSamples = 96000;
    frameOnly.isPlaying = true;
    HostReport frameAndTempo = frameOnly;  // with a master: bar, beat and tempo
    frameAndTempo.hasBpm = true;
    frameAndTempo.bpm = 140.0;
    HostReport speedOnly;
    speedOnly.hasPosition = true;
    speedOnly.isPlaying = true;
    const Case cases[] = {
        { "frame only, last tempo 90", frameOnly, 96000.0 / 48000.0 * 1.5, 90.0 },
        { "frame and tempo", frameAndTempo, 96000.0 / 48000.0 * 140.0 / 60.0, 140.0 },
        { "speed only keeps the stopped position", speedOnly, 3.0, 90.0 },
    };
    for (const Case& c : cases)
    {
        TransportFollower f;
        f.next(reportAt(3.0, 90.0, false), 48000.0);
        f.advance(480);
        const HostTransport t = f.next(c.report, 48000.0);
        EXPECT_TRUE(t.hasPosition && t.isPlaying) << c.what;
        EXPECT_DOUBLE_EQ(t.ppqPosition, c.ppq) << c.what;
        EXPECT_DOUBLE_EQ(t.bpm, c.bpm) << c.what;
    }
    TransportFollower fresh;
    EXPECT_DOUBLE_EQ(fresh.next(frameOnly, 48000.0).bpm, 120.0) << "no tempo ever reported";
}


TEST(TransportFollower, APlayHeadThatOnlyCountsSamplesIsNoTransport)
{
    // JUCE's standalone player: a time in samples that moves, never a beat,
    // a tempo or playing. The panel's pattern must keep running at the
    // panel's tempo under it.
    TransportFollower f;
    auto owner = makeEngine();
    Synth303& synth = *owner;
    synth.sampleRate = 48000.0;
    HostSyncState state;
    synth.startSequencer();
    for (int block = 0; block < 4; ++block)
    {
        HostReport counting;
        counting.hasPosition = counting.hasTimeInSamples = true;
        counting.timeInSamples = block * 512;
        const HostTransport t = f.next(counting, 48000.0);
        EXPECT_FALSE(t.hasPosition) << block;
        double tempo = 97.0;
        runHostSync(synth, state, t, 1, &tempo);
        EXPECT_EQ(synth.running, 1) << "block " << block;
        EXPECT_DOUBLE_EQ(synth.tempo, 97.0);
        f.advance(512);
    }
    // The same head once it rolls is a host from then on, stopped or not.
    HostReport rolling;
    rolling.hasPosition = rolling.hasTimeInSamples = rolling.isPlaying = true;
    rolling.timeInSamples = 4096;
    EXPECT_TRUE(f.next(rolling, 48000.0).hasPosition);
    HostReport stopped = rolling;
    stopped.isPlaying = false;
    EXPECT_TRUE(f.next(stopped, 48000.0).hasPosition);
}
}
}
