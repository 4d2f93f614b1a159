#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

using kov3test::makeProcessor;
using kov3test::renderLeft;

namespace {
juce::MidiMessage on(int note, int vel = 100) { return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(vel)); }
juce::MidiMessage off(int note) { return juce::MidiMessage::noteOff(1, note); }
juce::MidiMessage cc(int controller, int value) { return juce::MidiMessage::controllerEvent(1, controller, value); }

// Handles events one block at a time, as a host would deliver them.
void send(PluginProcessor& p, std::initializer_list<juce::MidiMessage> messages, juce::MidiBuffer* out = nullptr)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m, 0);
    p.processBlock(buffer, midi);
    if (out != nullptr)
        *out = midi;
}
}

TEST(MidiInput, PatternModeKeysSelectAndStartPatternsWithHostStopped)
{
    auto p = makeProcessor();
    send(*p, { on(5) });
    EXPECT_EQ(p->synth->currentPattern, 5);
    EXPECT_EQ(p->synth->running, 1);
    send(*p, { on(9) });
    EXPECT_EQ(p->synth->currentPattern, 9);
    // Releasing the newer key returns to the older, still-held one.
    send(*p, { off(9) });
    EXPECT_EQ(p->synth->currentPattern, 5);
    EXPECT_EQ(p->synth->running, 1);
    send(*p, { off(5) });
    EXPECT_EQ(p->synth->running, 0);
    // A key far above the bank selects the last pattern.
    send(*p, { on(127) });
    EXPECT_EQ(p->synth->currentPattern, 127);
}

TEST(MidiInput, PatternLockKeepsTheCurrentPattern)
{
    auto p = makeProcessor();
    p->PatternLock = 1;
    p->synth->currentPattern = 3;
    send(*p, { on(7) });
    EXPECT_EQ(p->synth->currentPattern, 3);
    EXPECT_EQ(p->synth->running, 1);
}

TEST(MidiInput, NoteModePlaysLegatoAndReturnsToTheHeldKey)
{
    auto p = makeProcessor();
    p->MidiMode = 1;
    send(*p, { on(48) });
    EXPECT_EQ(p->synth->noteHeld, 1);
    EXPECT_EQ(p->synth->gate, 1);
    EXPECT_EQ(p->synth->slide, 0);
    send(*p, { on(52) });
    EXPECT_EQ(p->synth->slide, 1);
    EXPECT_FLOAT_EQ(p->synth->targetFrequency, static_cast<float>(p->synth->equalTemperedTable[52]));
    send(*p, { off(52) });
    EXPECT_FLOAT_EQ(p->synth->targetFrequency, static_cast<float>(p->synth->equalTemperedTable[48]));
    EXPECT_EQ(p->synth->gate, 1);
    send(*p, { off(48) });
    EXPECT_EQ(p->synth->gate, 0);
    EXPECT_EQ(p->synth->noteHeld, 0);
}

TEST(MidiInput, LearningRebindsAControl)
{
    auto p = makeProcessor();
    p->midiLearnActive = 1;
    p->midiLearnTarget = 1; // Cutoff
    send(*p, { cc(74, 127) });
    EXPECT_EQ(p->midiCCMap[74], 1);
    send(*p, { cc(71, 0) });
    EXPECT_EQ(p->midiCCMap[74], -1);
    EXPECT_EQ(p->midiCCMap[71], 1);
    EXPECT_EQ(p->midiLearnLastCC, 71);
    p->midiLearnActive = 0;
    send(*p, { cc(71, 127) });
    EXPECT_EQ(p->parameters.getParameter("kParameterCutoff")->getValue(), 1.0f);
    send(*p, { cc(74, 0) });
    EXPECT_EQ(p->parameters.getParameter("kParameterCutoff")->getValue(), 1.0f);
}

TEST(MidiInput, PatternLengthAndRandomizerControls)
{
    auto p = makeProcessor();
    p->handleMidiCC(100, 127);
    EXPECT_EQ(p->synth->current().length(), 64);
    p->handleMidiCC(100, 0);
    EXPECT_EQ(p->synth->current().length(), 1);
    p->LockToPresetLengths = 1;
    p->handleMidiCC(100, 64); // 0.504 * 6 -> entry 3
    EXPECT_EQ(p->synth->current().length(), 7);

    // CC 124 draws a new seed only at 127.
    const int seed = p->randomizerSettings.seed;
    p->patternChangedFlag = 0;
    p->handleMidiCC(124, 126);
    EXPECT_EQ(p->randomizerSettings.seed, seed);
    EXPECT_EQ(p->patternChangedFlag.load(), 0);
    std::srand(77);
    p->handleMidiCC(124, 127);
    EXPECT_EQ(p->patternChangedFlag.load(), 1);
    EXPECT_NE(p->randomizerSettings.seed, seed);
    // Every randomizer controller regenerates the pattern from the seed, so
    // the same message twice gives the same pattern.
    p->handleMidiCC(102, 127);
    const kov3::Ver303Pattern first = p->synth->current();
    p->handleMidiCC(102, 127);
    EXPECT_EQ(std::memcmp(&first, &p->synth->current(), sizeof first), 0);
    EXPECT_EQ(p->randomizerSettings.gateDensity, 100);
}

TEST(MidiInput, SustainPedalSwitchesStepRecording)
{
    auto p = makeProcessor();
    send(*p, { cc(64, 64) });
    EXPECT_EQ(p->synth->stepRecord, 1);
    EXPECT_EQ(p->synth->editStep, 0);
    send(*p, { cc(64, 63) });
    EXPECT_EQ(p->synth->stepRecord, 0);
}

TEST(MidiOutput, EachEndedNoteSendsOneNoteOffAtTheNextBlockStart)
{
    auto p = makeProcessor(44100.0, 512);
    p->MidiOutput = 1;
    p->synth->patterns[0].setLength(2);
    p->synth->patterns[0].steps[0] = 0x0100 | 12; // gated C, MIDI 48
    p->synth->patterns[0].steps[1] = 0;           // rest
    juce::MidiBuffer out;
    send(*p, { on(0) }, &out);
    int noteOns = 0;
    for (const auto m : out)
    {
        EXPECT_EQ(m.samplePosition, 0);
        if (m.getMessage().isNoteOn())
        {
            ++noteOns;
            EXPECT_EQ(m.getMessage().getNoteNumber(), 48);
            EXPECT_EQ(m.getMessage().getChannel(), 1);
        }
    }
    EXPECT_EQ(noteOns, 1);
    // Render until the rest step; exactly one note-off for note 48 appears.
    int noteOffs = 0;
    for (int block = 0; block < 200 && noteOffs == 0; ++block)
    {
        send(*p, {}, &out);
        for (const auto m : out)
            if (m.getMessage().isNoteOff())
            {
                ++noteOffs;
                EXPECT_EQ(m.getMessage().getNoteNumber(), 48);
                EXPECT_EQ(m.samplePosition, 0);
            }
    }
    EXPECT_EQ(noteOffs, 1);
}
