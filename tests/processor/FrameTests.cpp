/*
 * Drives processBlock with sample-positioned MIDI and checks the processor's frame. It covers
 * identity, programs and buses, construction defaults, where events inside a block take effect,
 * independence from block size, edge cases of engine, channel count and tempo source,
 * once-per-block parameter sync, and scope recording. Most tests render through renderLeft with a
 * block size and timed events. They then judge the left channel with firstAudible and peak against
 * the audible level.
 */
#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <cmath>

using kov3test::makeProcessor;
using kov3test::renderLeft;
using kov3test::TimedMidi;

namespace {
// Channel-1 note messages, at velocity 100 unless one is given.
juce::MidiMessage on(int note, int vel = 100) { return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(vel)); }
juce::MidiMessage off(int note) { return juce::MidiMessage::noteOff(1, note); }

// The idle voice is not bit-silent (anti-denormal offsets keep tiny values
// moving), so "sound" means above this level.
constexpr float audible = 1e-4f;

// Index of the first sample above audible, or -1 if there is none.
int firstAudible(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) > audible)
            return static_cast<int>(i);
    return -1;
}

// Largest absolute sample, or 0 for an empty vector.
float peak(const std::vector<float>& v)
{
    float m = 0.0f;
    for (float x : v)
        m = std::max(m, std::abs(x));
    return m;
}
}

TEST(ProcessorFrame, IdentityNamesProgramsAndBuses)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "KOV3x");
    // "Default" and the factory lines (tests/processor/ProgramTests.cpp).
    EXPECT_GT(p->getNumPrograms(), 1);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->getProgramName(0), "Default");
    EXPECT_EQ(p->getOutputChannelName(0), "1");
    EXPECT_EQ(p->getInputChannelName(1), "2");
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_TRUE(p->producesMidi());
    EXPECT_FALSE(p->silenceInProducesSilenceOut());
    EXPECT_EQ(p->getTailLengthSeconds(), 0.0);
    ASSERT_EQ(p->getBusCount(true), 1);
    ASSERT_EQ(p->getBusCount(false), 1);
    EXPECT_EQ(p->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(p->getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST(ProcessorFrame, ConstructionDefaults)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->EmulationEngine, 2);
    EXPECT_EQ(p->SyncMode, 1);
    EXPECT_EQ(p->MidiMode, 0);
    EXPECT_EQ(p->VCAClicks, 1);
    EXPECT_EQ(p->VCOMode, 1);
    EXPECT_EQ(p->OutputClipping, 1);
    EXPECT_EQ(p->ImprovedEmulation, 1);
    EXPECT_EQ(p->Tempo, 120.0);
    EXPECT_EQ(p->midiCCMap[74], -1);
    EXPECT_EQ(p->midiKeyMap[0], -1);
    EXPECT_EQ(p->lastMidiData1, -1);
    // Construction overrides the Pregain default of 0.5 with 0.
    EXPECT_EQ(p->parameters.getParameter("kParameterPregain")->getValue(), 0.0f);
    EXPECT_NEAR(p->tuningFrequencies[69], 440.0, 440.0 * 1e-9);
    EXPECT_EQ(p->legacyDefaults[13], 1.0);
    EXPECT_EQ(p->legacyDefaults[19], 0.5);
    EXPECT_EQ(p->legacyValues[6], 0.75);
    EXPECT_NE(std::string(p->dataFolder).find("Quorvane/KOV3x/"), std::string::npos);
}

// The note at sample 1000 falls at a different place for each size: block 1000 at size 1, offset
// 40 of block 15 at 64, and inside the only block at 4096. The onset must lie in [1000, 1040)
// every time.
TEST(ProcessorFrame, NoteOnStartsTheVoiceAtItsSamplePosition)
{
    for (int block : { 1, 64, 4096 })
    {
        auto p = makeProcessor(44100.0, block);
        p->MidiMode = 1;
        const int k = 1000;
        const auto left = renderLeft(*p, 3000, block, { { k, on(48) } });
        const int onset = firstAudible(left);
        // The VCA needs a few samples to rise above the idle level.
        EXPECT_GE(onset, k) << "block " << block;
        EXPECT_LT(onset, k + 40) << "block " << block;
    }
}

// The first size renders the reference, and every other size must match it exactly, float for
// float, with VCA clicks off. The events land at different block offsets per size; 900, for
// example, is offset 4 of block 14 at size 64.
TEST(ProcessorFrame, OutputDoesNotDependOnBlockSize)
{
    std::vector<TimedMidi> events { { 100, on(36) }, { 900, on(48, 120) }, { 1500, off(36) },
                                    { 1500, off(48) }, { 2000, on(43) }, { 3999, off(43) } };
    std::vector<float> reference;
    for (int block : { 1, 64, 512, 4096 })
    {
        auto p = makeProcessor(44100.0, block);
        p->MidiMode = 1;
        p->VCAClicks = 0;
        const auto left = renderLeft(*p, 5000, block, events);
        if (reference.empty())
            reference = left;
        else
            ASSERT_EQ(left, reference) << "block " << block;
    }
}

// Position 256 is one past the last sample of a 256-sample block.
TEST(ProcessorFrame, EventsOutsideTheBlockAreNeverHandled)
{
    auto p = makeProcessor(44100.0, 256);
    p->MidiMode = 1;
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.addEvent(on(48), 256);   // at the block end: ignored
    midi.addEvent(on(50), 1000);  // far after: ignored
    buffer.clear();
    p->processBlock(buffer, midi);
    EXPECT_EQ(p->synth->noteHeld, 0);
    EXPECT_LT(buffer.getMagnitude(0, 0, 256), audible);
    // Nothing carries over into the next block either.
    buffer.clear();
    midi.clear();
    p->processBlock(buffer, midi);
    EXPECT_LT(buffer.getMagnitude(0, 0, 256), audible);
    EXPECT_EQ(p->synth->gate, 0);
}

// Both events at 300 are handled in order with no samples rendered between them. lastMidiData1
// then holds their note, 48.
TEST(ProcessorFrame, EventsAtOnePositionAreHandledWithNothingRenderedBetween)
{
    auto p = makeProcessor(44100.0, 512);
    p->MidiMode = 1;
    // Key down and up at the same sample: the gate never opens for a rendered sample.
    const auto left = renderLeft(*p, 1024, 512, { { 300, on(48) }, { 300, off(48) } });
    EXPECT_LT(peak(left), audible);
    EXPECT_EQ(p->synth->noteHeld, 0);
    EXPECT_EQ(p->lastMidiData1, 48);
}

// Engine 9 is above eight, so the left channel's 0.25 input goes only through the output stage.
TEST(ProcessorFrame, EngineAboveEightRendersNothingButTheOutputStageRuns)
{
    auto p = makeProcessor(44100.0, 128);
    p->EmulationEngine = 9;
    p->MidiMode = 1;
    juce::AudioBuffer<float> buffer(2, 128);
    buffer.clear();
    for (int i = 0; i < 128; ++i)
        buffer.setSample(0, i, 0.25f);
    juce::MidiBuffer midi;
    midi.addEvent(on(48), 0);
    p->processBlock(buffer, midi);
    // The voice leaves the host's input in place; the output stage shapes
    // it exactly as it would shape the voice and copies it to the right.
    auto q = makeProcessor(44100.0, 128);
    // A fresh processor with synchronised parameters gives its output stage the same settings.
    // Running that stage on 128 samples of 0.25 yields the exact expected left channel.
    q->synchroniseParameters();
    std::vector<float> expected(128, 0.25f);
    q->outputStage->process(expected.data(), nullptr, 128);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ(buffer.getSample(1, i), buffer.getSample(0, i));
        ASSERT_EQ(buffer.getSample(0, i), expected[static_cast<size_t>(i)]) << i;
    }
}

// With a single channel, the note must still sound in channel 0.
TEST(ProcessorFrame, MonoBufferWritesOnlyTheLeftChannel)
{
    auto p = makeProcessor(44100.0, 256);
    p->MidiMode = 1;
    juce::AudioBuffer<float> buffer(1, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(on(48), 0);
    p->processBlock(buffer, midi);
    EXPECT_GT(buffer.getMagnitude(0, 0, 256), audible);
}

// Engine 5 with 64-sample blocks against blocks of 30000 and 50000 in a 60000-sample render. Each
// size must give identical, finite channels and leave the engine at 44100 Hz.
TEST(ProcessorFrame, DoubleRateEngineSplitsLongBlocksAndFeedsBothChannels)
{
    for (int block : { 64, 30000, 50000 })
    {
        auto p = makeProcessor(44100.0, block);
        p->MidiMode = 1;
        p->EmulationEngine = 5;
        std::vector<float> right;
        const auto left = renderLeft(*p, 60000, block, { { 10, on(48) }, { 40000, off(48) } }, &right);
        ASSERT_EQ(left, right) << "block " << block;
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v));
        // The host rate is restored after each double-rate pass.
        EXPECT_EQ(p->synth->sampleRate, 44100.0);
    }
}

TEST(ProcessorFrame, NoteModeDoesNotReadTheHostTempo)
{
    // Always reports 90 bpm, playing, at beat 0.
    struct FixedHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(90.0);
            info.setIsPlaying(true);
            info.setPpqPosition(0.0);
            return info;
        }
    } head;
    auto p = makeProcessor();
    p->setPlayHead(&head);
    p->MidiMode = 1;
    renderLeft(*p, 512, 512);
    EXPECT_EQ(p->Tempo, 120.0);
    p->MidiMode = 0;
    renderLeft(*p, 512, 512);
    EXPECT_EQ(p->Tempo, 90.0);
    // Four steps per beat: 90 bpm is 6 steps a second, and 44100 / 6 is 7350 samples per step.
    EXPECT_DOUBLE_EQ(p->synth->samplesPerStep, 44100.0 / (90.0 / 60.0 * 4.0));
    p->setPlayHead(nullptr);
}

// Parameters and switches set before rendering must reach the synth and output stage after a
// single 64-sample block.
TEST(ProcessorFrame, ParametersReachTheEngineOncePerBlock)
{
    auto p = makeProcessor(48000.0, 64);
    p->parameters.getParameter("kParameterCutoff")->setValueNotifyingHost(0.7f);
    p->parameters.getParameter("kParameterWaveform")->setValueNotifyingHost(1.0f);
    p->parameters.getParameter("kParameterHighpass")->setValueNotifyingHost(1.0f);
    p->VCOMode = 2;
    p->DefectSlide = 1;
    renderLeft(*p, 64, 64);
    EXPECT_FLOAT_EQ(p->synth->cutoff, 0.7f);
    EXPECT_EQ(p->synth->waveform, 1.0f);
    EXPECT_EQ(p->synth->vcoMode, 2);
    EXPECT_EQ(p->synth->defectSlide, 1);
    // 0.91875 equals 44100 / 48000, and the value must come back after the engine reset below.
    EXPECT_FLOAT_EQ(p->synth->timeScale, 0.91875f);
    EXPECT_EQ(p->outputStage->highpassSwitch, 1);
    // After an engine reset the next block restores the host rate.
    p->synth->ResetAudioEngine();
    EXPECT_EQ(p->synth->sampleRate, 44100.0);
    renderLeft(*p, 64, 64);
    EXPECT_FLOAT_EQ(p->synth->timeScale, 0.91875f);
}

// The probe recorder, and with it the scope's copy, runs only while the
// editor says the scope is visible; the sound is the same either way.
TEST(ProcessorFrame, ProbeAndScopeRecordOnlyWhileTheScopeIsVisible)
{
    // Both processors run their sequencer with SyncMode 0 and VCA clicks off, and render one
    // second in 256-sample blocks. Only the shown one should fill scopeBuffer.
    auto hidden = makeProcessor(44100.0, 256);
    auto shown = makeProcessor(44100.0, 256);
    shown->scopeVisible = 1;
    for (auto* p : { hidden.get(), shown.get() })
    {
        p->SyncMode = 0;
        p->VCAClicks = 0;
        p->synth->startSequencer();
    }
    const std::vector<float> a = renderLeft(*hidden, 44100, 256);
    const std::vector<float> b = renderLeft(*shown, 44100, 256);
    EXPECT_EQ(a, b);
    ASSERT_EQ((int) shown->synth->running, 1);

    // Counts non-zero scope entries over the first 44100. Above 1000 means the shown scope
    // recorded; the hidden one must have none.
    int scopeHidden = 0, scopeShown = 0;
    for (int i = 0; i < 44100; ++i)
    {
        scopeHidden += (float) hidden->scopeBuffer[(size_t) i] != 0.0f ? 1 : 0;
        scopeShown += (float) shown->scopeBuffer[(size_t) i] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(scopeHidden, 0);
    EXPECT_EQ((int) hidden->scopeWriteIndex, 0);
    EXPECT_EQ(hidden->synth->probe.names[0], nullptr);
    EXPECT_GT(scopeShown, 1000);
    EXPECT_GT((int) shown->scopeWriteIndex, 0);

    // Shown later, the scope starts recording from the next block.
    hidden->scopeVisible = 1;
    // Ten blocks after it becomes visible, the scope is writing and the probe's first channel is
    // named audio.
    renderLeft(*hidden, 2560, 256);
    EXPECT_GT((int) hidden->scopeWriteIndex, 0);
    EXPECT_STREQ(hidden->synth->probe.names[0], "audio");
}
