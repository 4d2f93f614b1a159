// The classic models beyond engine mode 2 (engine modes 7, 3, 0, 8, 6 and 1),
// each checked against the same behaviours: pitch, accent, slide,
// resonance, stability across rates, segment-size independence and step
// timing. The model-specific edge cases follow the table-driven ones.
#include "engine/Synth303.h"
#include "tests/engine/VoicePassage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kov3 {
namespace {

using kov3test::Event;
using kov3test::firstDifference;
using kov3test::peakOf;
using kov3test::rmsOf;
using kov3test::brightness;

const int kNewModes[] = { 7, 3, 0, 8, 6, 1 };

bool addsToChannel(int mode) { return mode == 0 || mode == 8; }

std::unique_ptr<Synth303> makeSynth(double rate)
{
    auto s = std::make_unique<Synth303>();
    s->initialize();
    s->setSampleRate(rate);
    s->vcoMode = 1; // a wavetable oscillator in every model
    s->cutoff = 0.5f;
    s->resonance = 0.5f;
    s->envMod = 0.5f;
    s->decay = 0.5f;
    s->accentLevel = 1.0f;
    return s;
}

// Modes 0 and 8 add to the channel, so every render starts from silence.
std::vector<float> render(Synth303& s, int mode, int count)
{
    return kov3test::renderSamples(s, mode, count);
}



// Fundamental from the normalised autocorrelation between 40 and 400 Hz:
// the shortest lag whose local peak comes within 10 % of the strongest one
// (so a multiple of the period is not taken for it).
double pitchOf(const std::vector<float>& v, size_t from, size_t to, double rate)
{
    const int minLag = static_cast<int>(rate / 400.0), maxLag = static_cast<int>(rate / 40.0);
    std::vector<double> corr(static_cast<size_t>(maxLag + 2), 0.0);
    double best = 0.0;
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i + static_cast<size_t>(lag) < to; ++i)
        {
            xy += static_cast<double>(v[i]) * v[i + lag];
            xx += static_cast<double>(v[i]) * v[i];
            yy += static_cast<double>(v[i + lag]) * v[i + lag];
        }
        if (lag <= maxLag + 1 && lag >= 0 && static_cast<size_t>(lag) < corr.size())
            corr[static_cast<size_t>(lag)] = xy / std::sqrt(xx * yy + 1e-30);
        if (lag >= minLag && lag <= maxLag)
            best = std::max(best, corr[static_cast<size_t>(lag)]);
    }
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double c = corr[static_cast<size_t>(lag)];
        if (c >= 0.9 * best && c >= corr[static_cast<size_t>(lag - 1)] && c >= corr[static_cast<size_t>(lag + 1)])
            return rate / lag;
    }
    return 0.0;
}

std::string modeName(int mode) { return "mode " + std::to_string(mode); }

TEST(ClassicModels, NoteAt110HzSoundsAtThatPitch)
{
    for (int mode : kNewModes)
        for (double rate : { 44100.0, 48000.0 })
        {
            auto s = makeSynth(rate);
            s->NoteOn(45, 90); // A2, 110 Hz
            const std::vector<float> v = render(*s, mode, static_cast<int>(0.3 * rate));
            ASSERT_GT(peakOf(v), 0.01f) << modeName(mode);
            const double f = pitchOf(v, static_cast<size_t>(0.1 * rate), v.size(), rate);
            EXPECT_NEAR(f, 110.0, 2.0) << modeName(mode) << " at " << rate;
        }
}

// Below 44.1 kHz engine mode 6's cutoff mapping divides by a smaller half
// rate; with cutoff and envelope open the coefficient must stay where the
// ladder is defined, or the voice turns to NaN on the first sample.
TEST(ClassicModels, Mode6WithTheFilterOpenKeepsItsPitchBelow44k)
{
    for (double rate : { 24000.0, 32000.0, 40000.0 })
    {
        auto s = makeSynth(rate);
        s->cutoff = 1.0f;
        s->envMod = 1.0f;
        s->settleKnobs(); // as the processor does: the knobs are there from the first sample
        s->NoteOn(45, 127); // A2, 110 Hz, accented
        const std::vector<float> v = render(*s, 6, static_cast<int>(0.4 * rate));
        ASSERT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); })) << rate;
        ASSERT_GT(peakOf(v), 0.01f) << rate;
        EXPECT_NEAR(pitchOf(v, static_cast<size_t>(0.1 * rate), v.size(), rate), 110.0, 2.0) << rate;
    }
}

TEST(ClassicModels, AccentedNoteIsLouderAndBrighter)
{
    for (int mode : kNewModes)
    {
        const double rate = 44100.0;
        std::vector<float> out[2];
        for (int accented : { 0, 1 })
        {
            auto s = makeSynth(rate);
            s->cutoff = 0.3f;
            s->settleKnobs();  // as loading a patch does, so slow smoothing blurs nothing
            s->NoteOn(36, accented ? 127 : 90);
            out[accented] = render(*s, mode, static_cast<int>(0.12 * rate));
        }
        const size_t from = static_cast<size_t>(0.005 * rate), to = out[0].size();
        EXPECT_GT(rmsOf(out[1], from, to), 1.2 * rmsOf(out[0], from, to)) << modeName(mode);
        EXPECT_GT(brightness(out[1], from, to), 1.1 * brightness(out[0], from, to)) << modeName(mode);
    }
}

TEST(ClassicModels, SlideGlidesToTheNewPitchWithoutRetriggering)
{
    for (int mode : kNewModes)
    {
        const double rate = 44100.0;
        auto s = makeSynth(rate);
        s->NoteOn(45, 90);
        render(*s, mode, static_cast<int>(0.15 * rate));
        const double envBefore = addsToChannel(mode) ? s->mode2.decayEnv.y : s->voice.filterEnv.y;
        s->NoteOn(57, 90); // a second held key slides an octave up
        EXPECT_EQ(s->trigger, 0) << modeName(mode);
        render(*s, mode, static_cast<int>(0.01 * rate));
        const double midGlide = addsToChannel(mode) ? s->mode08.classicGlide.y : s->voice.glideFrequency.y;
        EXPECT_GT(midGlide, 112.0) << modeName(mode);
        EXPECT_LT(midGlide, 218.0) << modeName(mode);
        const double envAfter = addsToChannel(mode) ? s->mode2.decayEnv.y : s->voice.filterEnv.y;
        EXPECT_LT(envAfter, envBefore) << modeName(mode) << ": the envelope restarted";
        const std::vector<float> v = render(*s, mode, static_cast<int>(0.3 * rate));
        EXPECT_NEAR(pitchOf(v, static_cast<size_t>(0.1 * rate), v.size(), rate), 220.0, 4.0) << modeName(mode);
    }
}

TEST(ClassicModels, ResonanceKeepsTheFilterRingingAfterTheOscillatorStops)
{
    for (int mode : kNewModes)
    {
        const double rate = 44100.0;
        double ringing[2] = {};
        for (int resonant : { 0, 1 })
        {
            auto s = makeSynth(rate);
            s->resonance = resonant ? 1.0f : 0.0f;
            s->cutoff = 0.4f;
            s->envMod = 0.0f;
            s->decay = 1.0f;
            // Engine mode 3's bass lift keeps feeding the filter after the
            // oscillator stops; it is not what this test looks at.
            s->bassBoost = 0.0f;
            s->smoothed.bassBoost = 0.0f;
            s->settleKnobs();  // as loading a patch does, so slow smoothing blurs nothing
            s->NoteOn(36, 90);
            const std::vector<float> sounding = render(*s, mode, static_cast<int>(0.3 * rate));
            s->vcoMode = 999; // no such oscillator: silence into a still open VCA
            const std::vector<float> after = render(*s, mode, static_cast<int>(0.05 * rate));
            ringing[resonant] = rmsOf(after, static_cast<size_t>(0.005 * rate), static_cast<size_t>(0.02 * rate))
                                / rmsOf(sounding, static_cast<size_t>(0.2 * rate), sounding.size());
        }
        EXPECT_GT(ringing[1], 3.0 * ringing[0]) << modeName(mode) << ": " << ringing[1] << " vs " << ringing[0];
    }
}

TEST(ClassicModels, FullResonanceAndCutoffStayFiniteFrom22kTo192k)
{
    for (int mode : kNewModes)
        for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            auto s = makeSynth(rate);
            s->resonance = 1.0f;
            s->cutoff = 1.0f;
            s->envMod = 1.0f;
            s->NoteOn(24, 127);
            std::vector<float> v = render(*s, mode, static_cast<int>(0.2 * rate));
            s->NoteOn(60, 127);
            const std::vector<float> w = render(*s, mode, static_cast<int>(0.2 * rate));
            v.insert(v.end(), w.begin(), w.end());
            const bool finite = std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
            EXPECT_TRUE(finite) << modeName(mode) << " at " << rate;
            EXPECT_LT(peakOf(v), 50.0f) << modeName(mode) << " at " << rate;
            EXPECT_GT(peakOf(v), 0.01f) << modeName(mode) << " at " << rate;
        }
}

std::vector<Event> busyPassage()
{
    return {
        { 0.0, [](Synth303& s) { s.NoteOn(36, 90); } },
        { 120.0, [](Synth303& s) { s.NoteOff(); } },
        { 150.0, [](Synth303& s) { s.NoteOn(40, 127); } },
        { 220.0, [](Synth303& s) { s.NoteOn(52, 100); } },
        { 300.0, [](Synth303& s) { s.cutoff = 0.9f; s.resonance = 0.2f; s.envMod = 1.0f; s.waveform = 1.0f; } },
        { 380.0, [](Synth303& s) { s.NoteOff(); } },
        { 420.0, [](Synth303& s) { s.NoteOn(45, 110); s.decay = 1.0f; s.vcaNoise = 1; } },
        { 500.0, [](Synth303& s) { s.pitchBendIndex = 10000; s.resonance = 1.0f; s.bassBoost = 0.9f; } },
        { 600.0, [](Synth303& s) { s.NoteOff(); } },
        { 640.0, [](Synth303& s) { s.NoteOn(33, 60); s.cutoff = 0.0f; s.decay = 0.0f; s.outputClipping = 1; } },
    };
}

TEST(ClassicModels, SameInputGivesSameBitsWhateverTheSegmentSizeAndOnARerun)
{
    for (int mode : kNewModes)
        for (double rate : { 44100.0, 96000.0 })
        {
            std::vector<float> reference;
            for (int segment : { 4096, 1, 64, 512, 4096 })
            {
                auto s = makeSynth(rate);
                const std::vector<float> v = kov3test::renderPassage(*s, mode, busyPassage(), segment, rate);
                if (reference.empty())
                {
                    ASSERT_GT(peakOf(v), 0.05f) << modeName(mode);
                    reference = v;
                    continue;
                }
                EXPECT_EQ(firstDifference(v, reference), -1) << modeName(mode) << " at " << rate << ", segments of " << segment;
            }
        }
}

// Samples at which a step begins, as a render loop sees them.
std::vector<int> stepOnsets(Synth303& s, int mode, int samples)
{
    std::vector<int> onsets;
    float y = 0.0f;
    for (int n = 0; n < samples; ++n)
    {
        y = 0.0f;
        s.renderSegment(mode, &y, 1);
        if (s.samplesInStep == 1)
            onsets.push_back(n);
    }
    return onsets;
}

TEST(ClassicModels, PatternStepsStartAtThePredictedSampleInEveryMode)
{
    for (int mode : { 0, 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        auto s = makeSynth(44100.0);
        s->tempo = 123.0; // step boundaries never fall on whole samples
        s->samplesPerStep = 44100.0 / (123.0 / 60.0 * 4.0);
        const double sps = s->samplesPerStep;
        s->startSequencer();
        const std::vector<int> onsets = stepOnsets(*s, mode, static_cast<int>(17 * sps));
        ASSERT_GE(onsets.size(), 17u) << modeName(mode);
        for (int k = 0; k < 17; ++k)
            EXPECT_EQ(onsets[static_cast<size_t>(k)], static_cast<int>(std::ceil(k * sps))) << modeName(mode) << " step " << k;
    }
}

// Engine modes 7 and 3 stop computing the voice sleepLimit samples after the
// gate closes: from then on the channel keeps what it held, even though the
// filter may still ring; the next note wakes the voice.
TEST(ClassicModels, VoiceSleepsAfter88200GateOffSamplesAndWakesOnTheNextNote)
{
    for (int mode : { 7, 3 })
    {
        auto s = makeSynth(44100.0);
        s->NoteOn(36, 90);
        render(*s, mode, 4410);
        s->NoteOff();
        const float marker = 0.25f;
        std::vector<float> v(88200 + 500, marker);
        s->renderSegment(mode, v.data(), static_cast<int>(v.size()));
        EXPECT_NE(v[88198], marker) << modeName(mode) << ": the sample before the sleep is computed";
        for (size_t i = 88199; i < v.size(); ++i)
            ASSERT_EQ(v[i], marker) << modeName(mode) << " sample " << i;
        s->NoteOn(43, 90);
        std::vector<float> w(4410, marker);
        s->renderSegment(mode, w.data(), static_cast<int>(w.size()));
        EXPECT_EQ(std::count(w.begin(), w.end(), marker), 0) << modeName(mode);
        EXPECT_GT(peakOf(w), 0.01f) << modeName(mode);
    }
}

// While the sequencer runs, engine modes 7 and 3 record their output in
// probe channel 0 sample by sample, across segments of any size. A sleeping
// voice records the channel's untouched sample there and repeats its other
// channels, as the scope would otherwise show values nobody computed.
TEST(ClassicModels, ProbeRecordsTheOutputAndASleepingVoicesUntouchedChannel)
{
    for (int mode : { 7, 3 })
    {
        auto s = makeSynth(44100.0);
        kov3test::startAccentedLine(*s);
        float peak = 0.0f;
        ASSERT_EQ(kov3test::renderProbedSegments(*s, mode, peak), "") << modeName(mode);
        ASSERT_GT(peak, 0.01f) << modeName(mode);

        // Rests only from here: the gate stays closed and the voice falls
        // asleep 100 samples into the next segment.
        for (int i = 0; i < 16; ++i)
            s->current().steps[i] = 0;
        s->NoteOff();
        s->gateOffSamples = s->sleepLimit - 101;
        const int size = 300;
        std::vector<float> out(static_cast<size_t>(size));
        for (int n = 0; n < size; ++n)
            out[static_cast<size_t>(n)] = 0.001f * static_cast<float>(n + 1);
        s->renderSegment(mode, out.data(), size);
        EXPECT_NE(out[99], 0.001f * 100.0f) << modeName(mode) << ": the sample before the sleep is computed";
        for (int n = 100; n < size; ++n)
        {
            ASSERT_EQ(out[static_cast<size_t>(n)], 0.001f * static_cast<float>(n + 1)) << modeName(mode) << " " << n;
            ASSERT_EQ(s->probe.channel(0)[n], out[static_cast<size_t>(n)]) << modeName(mode) << " " << n;
            for (int c = 1; c < ProbeRecorder::numChannels; ++c)
                ASSERT_EQ(s->probe.channel(c)[n], s->probe.channel(c)[99]) << modeName(mode) << " channel " << c;
        }
        EXPECT_EQ(s->probe.channel(0)[99], out[99]) << modeName(mode);
        EXPECT_EQ(s->probe.writeCounter, size) << modeName(mode);
    }
}

// Pitch bend reaches neither the model without bend (engine mode 7) nor
// the Runge-Kutta model of engine modes 0 and 8.
TEST(ClassicModels, PitchBendLeavesTheModelsWithoutBendAtPitch)
{
    for (int mode : { 7, 0, 8 })
    {
        const double rate = 44100.0;
        auto s = makeSynth(rate);
        s->pitchBendIndex = 16383; // two octaves up where the bend applies
        s->NoteOn(45, 90);
        const std::vector<float> v = render(*s, mode, static_cast<int>(0.3 * rate));
        EXPECT_NEAR(pitchOf(v, static_cast<size_t>(0.1 * rate), v.size(), rate), 110.0, 2.0) << modeName(mode);
    }
}

// Engine modes 0 and 8 add 2.5 x the voice to what the channel holds (the
// host's input, in the plug-in) rather than overwriting it.
TEST(ClassicModels, Modes0And8AddTheVoiceToWhatTheChannelHolds)
{
    for (int mode : { 0, 8 })
    {
        const double rate = 44100.0;
        const int count = static_cast<int>(0.2 * rate);
        auto alone = makeSynth(rate);
        alone->NoteOn(40, 127);
        const std::vector<float> voiceOnly = render(*alone, mode, count);

        std::vector<float> held(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            held[static_cast<size_t>(i)] = 0.3f * static_cast<float>(std::sin(0.05 * i));
        std::vector<float> mixed = held;
        auto s = makeSynth(rate);
        s->NoteOn(40, 127);
        s->renderSegment(mode, mixed.data(), count);

        ASSERT_GT(peakOf(voiceOnly), 0.05f) << modeName(mode);
        for (size_t i = 0; i < held.size(); ++i)
            ASSERT_NEAR(mixed[i] - held[i], voiceOnly[i], 1e-6f) << modeName(mode) << " sample " << i;
    }
}

// The voice of engine modes 0 and 8 stops computing once the gate has been
// closed for sleepLimit samples, or while the volume is 0: the channel then
// keeps exactly what it held. A note (or the volume) wakes it, and a
// trigger that arrived while it slept starts the envelopes at the first
// computed sample.
TEST(ClassicModels, Modes0And8StopAtTheSleepLimitAndAtZeroVolumeAndWakeWithTheTrigger)
{
    struct Case { const char* name; bool byVolume; };
    for (const Case c : { Case{ "sleep", false }, Case{ "volume 0", true } })
        for (int mode : { 0, 8 })
        {
            auto s = makeSynth(44100.0);
            s->NoteOn(36, 90);
            render(*s, mode, 4410);
            const float marker = 0.25f;
            int stopAt = 0;
            if (c.byVolume)
            {
                s->volume = 0.0f;
            }
            else
            {
                s->NoteOff();
                stopAt = s->sleepLimit - 1; // the sample at which the gate has been closed sleepLimit samples
            }
            std::vector<float> v(static_cast<size_t>(stopAt + 500), marker);
            s->renderSegment(mode, v.data(), static_cast<int>(v.size()));
            if (stopAt > 0)
                EXPECT_NE(v[static_cast<size_t>(stopAt - 1)], marker) << c.name << ", " << modeName(mode);
            for (size_t i = static_cast<size_t>(stopAt); i < v.size(); ++i)
                ASSERT_EQ(v[i], marker) << c.name << ", " << modeName(mode) << " sample " << i;

            if (c.byVolume)
            {
                s->NoteOff();
                s->NoteOn(43, 90);
                render(*s, mode, 100); // the trigger waits while the voice is off
                EXPECT_EQ(s->trigger, 1) << c.name << ", " << modeName(mode);
                s->volume = 0.75f;
            }
            else
            {
                s->NoteOn(43, 90);
            }
            render(*s, mode, 1);
            EXPECT_EQ(s->trigger, 0) << c.name << ", " << modeName(mode);
            EXPECT_EQ(s->mode2.decayEnv.y, 1.0) << c.name << ", " << modeName(mode) << ": envelope restarted";
            const std::vector<float> w = render(*s, mode, 4410);
            EXPECT_GT(peakOf(w), 0.05f) << c.name << ", " << modeName(mode);
        }
}

// Frequency of a ringing filter over [from, to) from the first and last of
// its zero crossings (interpolated between samples); 0 with fewer than six.
double ringingFrequency(const std::vector<float>& v, size_t from, size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((v[i - 1] < 0.0f) != (v[i] < 0.0f))
        {
            const double t = static_cast<double>(i - 1) + v[i - 1] / (static_cast<double>(v[i - 1]) - v[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    return crossings < 6 ? 0.0 : 0.5 * (crossings - 1) * rate / (last - first);
}

// From 95999 Hz on, engine modes 0 and 8 scale their cutoff coefficient by
// 0.6 and raise the ladder's feedback to 4.1; the filter reads that value
// and a lower rate restores 3.985. The model does not read timeScale, which
// keeps matching the rate for the models that do.
TEST(ClassicModels, Modes0And8SwitchTheirFilterAt96kHz)
{
    for (int mode : { 0, 8 })
    {
        double ringHz[2] = {};
        const double rates[2] = { 95998.0, 95999.0 };
        for (int i = 0; i < 2; ++i)
        {
            const double rate = rates[i];
            auto s = makeSynth(rate);
            s->resonance = 1.0f;
            s->cutoff = 0.2f;
            s->envMod = 0.0f;
            s->settleKnobs();  // as loading a patch does, so slow smoothing blurs nothing
            s->NoteOn(36, 90);
            render(*s, mode, static_cast<int>(0.2 * rate));
            EXPECT_EQ(s->filter.resonanceScale, i == 1 ? 4.1f : 3.985f) << modeName(mode) << " at " << rate;
            EXPECT_EQ(s->timeScale, static_cast<float>(44100.0 / rate)) << modeName(mode);
            s->vcoMode = 999; // only the filter rings on
            const std::vector<float> after = render(*s, mode, static_cast<int>(0.05 * rate));
            ringHz[i] = ringingFrequency(after, static_cast<size_t>(0.0005 * rate), static_cast<size_t>(0.012 * rate), rate);
            ASSERT_GT(ringHz[i], 0.0) << modeName(mode) << " at " << rate << ": no ringing";

            s->setSampleRate(48000.0);
            render(*s, mode, 1);
            EXPECT_EQ(s->filter.resonanceScale, 3.985f) << modeName(mode) << " after " << rate;
        }
        EXPECT_NEAR(ringHz[1] / ringHz[0], 0.6, 0.05) << modeName(mode) << ": " << ringHz[1] << " Hz vs " << ringHz[0];
    }
}

// The sample counters stop at the end of the int range: a held note of
// engine modes 0 and 8 does not restart its envelopes, and a sleeping voice
// (engine modes 0, 8, 7 and 3) does not wake, after 2^31 samples.
TEST(ClassicModels, SampleCountersDoNotWrapAfterTwoToThe31Samples)
{
    for (int mode : { 0, 8 })
    {
        auto held = makeSynth(44100.0);
        held->NoteOn(36, 90);
        render(*held, mode, 4410);
        held->envRestartCount = INT_MAX - 5;
        const double before = held->mode2.decayEnv.y;
        render(*held, mode, 20);
        EXPECT_LT(held->mode2.decayEnv.y, before) << modeName(mode) << ": the held note restarted";
    }
    for (int mode : { 0, 8, 7, 3 })
    {
        auto asleep = makeSynth(44100.0);
        asleep->NoteOn(36, 90);
        render(*asleep, mode, 4410);
        asleep->NoteOff();
        asleep->gateOffSamples = INT_MAX - 5;
        std::vector<float> v(20, 0.25f);
        asleep->renderSegment(mode, v.data(), static_cast<int>(v.size()));
        EXPECT_EQ(std::count(v.begin(), v.end(), 0.25f), 20) << modeName(mode) << ": the voice woke";
    }
}

} // namespace
} // namespace kov3

// A stored state or setting can switch the model without a reset, so every
// model must start from what any other one leaves behind: smoothers that
// settled a hair below 0 with a knob at 0, filter states of another ladder.
namespace kov3 {
namespace {
TEST(ClassicModels, EveryModelStartsFromWhatAnyOtherLeftBehind)
{
    // The smoothers' offsets flip sign every sample: both parities.
    for (int fromLength : { 6000, 6001 })
    for (int from : { 0, 1, 2, 3, 4, 6, 7, 8 })
        for (int to : { 0, 1, 2, 3, 4, 6, 7, 8 })
        {
            auto s = makeSynth(48000.0);
            s->resonance = 0.0f;
            s->cutoff = 0.05f;
            s->pitchBendIndex = 10260;
            s->NoteOn(40, 120);
            render(*s, from, fromLength);
            s->NoteOn(52, 90);
            const std::vector<float> out = render(*s, to, 4000);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }))
                << "from " << modeName(from) << " (" << fromLength << " samples) to " << modeName(to);
        }
}
}
}
