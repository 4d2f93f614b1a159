/*
 * Each test drives a processor through its MIDI input, its MIDI output or its pattern-file
 * loading, then reads back the public state of the processor and its synth. The send helper
 * delivers a set of events as one 64-frame block at sample 0 and can hand back whatever the
 * processor left in the MIDI buffer. Pattern mode (MidiMode 0) lets keys select and start
 * patterns, while note mode (MidiMode 1) plays the held keys legato. Values set from the audio
 * thread reach the host parameter only after handleDeferredWork runs, so the tests call it between
 * blocks.
 */
#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

using kov3test::makeProcessor;
using kov3test::renderLeft;

namespace {
// The velocity is cast to juce::uint8 so that the noteOn overload taking a byte is chosen.
juce::MidiMessage on(int note, int vel = 100) { return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(vel)); }
juce::MidiMessage off(int note) { return juce::MidiMessage::noteOff(1, note); }
juce::MidiMessage cc(int controller, int value) { return juce::MidiMessage::controllerEvent(1, controller, value); }

// Handles events one block at a time, as a host would deliver them.
void send(PluginProcessor& p, std::initializer_list<juce::MidiMessage> messages, juce::MidiBuffer* out = nullptr)
{
    // The buffer is cleared so that each block starts from silence and rendered audio never builds
    // on stale samples.
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m, 0);
    // processBlock uses the same MidiBuffer for input and output, so after this call midi holds
    // the processor's outgoing events, and those are what out receives.
    p.processBlock(buffer, midi);
    if (out != nullptr)
        *out = midi;
}
}

TEST(MidiInput, PatternModeKeysSelectAndStartPatternsWithHostStopped)
{
    auto p = makeProcessor();
    // No play head is set, so the key both selects pattern 5 and starts the sequencer itself.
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
    // With the lock on, a key still starts the sequencer but does not change the selected pattern.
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
    // A second key while the first is held is played legato: slide is set and the pitch target
    // moves to the table entry for 52.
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
    // While learning, the first controller moved is bound to the target; moving a second one moves
    // the binding and unbinds the first (-1).
    send(*p, { cc(74, 127) });
    EXPECT_EQ(p->midiCCMap[74], 1);
    send(*p, { cc(71, 0) });
    EXPECT_EQ(p->midiCCMap[74], -1);
    EXPECT_EQ(p->midiCCMap[71], 1);
    EXPECT_EQ(p->midiLearnLastCC, 71);
    p->midiLearnActive = 0;
    p->handleDeferredWork();
    send(*p, { cc(71, 127) });
    // The audio thread never calls the host: the parameter follows when the
    // message thread passes the value on, but the sound has it at once.
    EXPECT_EQ(p->parameters.getParameter("kParameterCutoff")->getValue(), 0.0f);
    send(*p, {});
    EXPECT_FLOAT_EQ(p->synth->cutoff, 1.0f);
    p->handleDeferredWork();
    EXPECT_EQ(p->parameters.getParameter("kParameterCutoff")->getValue(), 1.0f);
    // CC 74 was unbound by relearning, so it must leave the cutoff parameter at 1.
    send(*p, { cc(74, 0) });
    p->handleDeferredWork();
    EXPECT_EQ(p->parameters.getParameter("kParameterCutoff")->getValue(), 1.0f);
}

TEST(MidiInput, PatternLengthAndRandomizerControls)
{
    auto p = makeProcessor();
    // Value 127 gives the longest length, 64, and value 0 gives the shortest, 1.
    p->handleMidiCC(100, 127);
    EXPECT_EQ(p->synth->current().length(), 64);
    p->handleMidiCC(100, 0);
    EXPECT_EQ(p->synth->current().length(), 1);
    p->LockToPresetLengths = 1;
    p->handleMidiCC(100, 64); // 0.504 * 6 -> entry 3
    EXPECT_EQ(p->synth->current().length(), 7);

    // CC 124 draws a new seed only at 127.
    const int seed = p->randomizerSettings.seed;
    kov3::ChangeReader views;
    // This first call records the current generation, so the later checks see only changes made by
    // the controllers.
    views.changed(p->changeGeneration);
    p->handleMidiCC(124, 126);
    EXPECT_EQ(p->randomizerSettings.seed, seed);
    EXPECT_FALSE(views.changed(p->changeGeneration));
    // Seeding the C generator makes the drawn seed reproducible; the test only needs it to differ
    // from the old one.
    std::srand(77);
    p->handleMidiCC(124, 127);
    EXPECT_TRUE(views.changed(p->changeGeneration));
    EXPECT_NE(p->randomizerSettings.seed, seed);
    // Every randomizer controller regenerates the pattern from the seed, so
    // the same message twice gives the same pattern.
    p->handleMidiCC(102, 127);
    const kov3::Ver303Pattern first = p->synth->current();
    p->handleMidiCC(102, 127);
    // memcmp compares the whole pattern, including the steps beyond its length, so a regeneration
    // must reproduce every byte.
    EXPECT_EQ(std::memcmp(&first, &p->synth->current(), sizeof first), 0);
    EXPECT_EQ(p->randomizerSettings.gateDensity, 100);
}

TEST(MidiInput, SustainPedalSwitchesStepRecording)
{
    auto p = makeProcessor();
    // A pedal value of 64 or more turns step recording on and resets the edit step to 0, while 63
    // turns it off.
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
    // Pitch 12 is an octave above pitch 0, which sounds as MIDI 36.
    p->synth->patterns[0].steps[0] = 0x0100 | 12; // gated C, MIDI 48
    p->synth->patterns[0].steps[1] = 0;           // rest
    juce::MidiBuffer out;
    // In pattern mode, key 0 selects and starts pattern 0, so this first block emits the note-on
    // for step 0.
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
    // There are at most 200 blocks of 64 frames (12800 samples), and the loop stops after the
    // first block that carries a note-off.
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

TEST(MidiInput, PatternModeWithTheHostPlayingOnlySelects)
{
    auto p = makeProcessor();
    kov3::SimulatedTransport transport(120.0, 44100.0);
    p->setPlayHead(&transport);
    send(*p, {});
    // With a play head attached, the first block starts the sequencer from the host's transport
    // without any key.
    ASSERT_EQ(p->synth->running, 1); // the host drives the clock
    send(*p, { on(12) });
    EXPECT_EQ(p->synth->currentPattern, 12);
    send(*p, { off(12) });
    // Releasing every key does not stop a host-driven sequencer.
    EXPECT_EQ(p->synth->running, 1);
    transport.playing = false;
    send(*p, {});
    EXPECT_EQ(p->synth->running, 0);
    // The play head is detached before the transport on the stack goes out of scope.
    p->setPlayHead(nullptr);
}

TEST(PatternFiles, LoadPatchAppliesMetaTagsUnlessLockedAndNeverTheVolume)
{
    // createTempFile yields an unused name, which is then made into a directory holding the .pat
    // file and its .param companion of the same base name.
    const juce::File dir = juce::File::createTempFile("kov3x-patch");
    dir.createDirectory();
    const juce::File pat = dir.getChildFile("line.pat");
    pat.replaceWithText("; KOV3 Meta tag: 4\n; Cutoff: 0.250000 Waveform: 1.000000 Shuffle: 9.000000 Triplet: 1.000000 \n"
                        "0 0 0 1 0 1\n3 0 1 0 1 1\n5 0 0 0 0 0\n7 1 0 0 0 1\n");
    dir.getChildFile("line.param").replaceWithText("\"Volume\" = 0.1\n\"Resonance\" = 0.75\n\"Nonsense\" = 0.3\n");

    for (int lock : { 0, 1 })
    {
        auto p = makeProcessor();
        p->PatternLock = lock;
        p->loadPatch(5, pat);
        const auto& pattern = p->synth->patterns[5];
        EXPECT_EQ(pattern.length(), 4);
        EXPECT_EQ(pattern.shuffle(), 9);
        EXPECT_TRUE(pattern.triplet());
        // The second row must come back as pitch 3 with bits 0x0100, 0x0200 and 0x0800 set; the
        // 0x1fff mask ignores any higher bits.
        EXPECT_EQ(pattern.steps[1] & 0x1fff, 0x0100 | 0x0200 | 0x0800 | 3);
        EXPECT_EQ(p->patternNames[5], pat.getFullPathName());
        const float cutoff = p->parameters.getParameter("kParameterCutoff")->getValue();
        const float waveform = p->parameters.getParameter("kParameterWaveform")->getValue();
        // Under the lock the meta tag's cutoff and waveform are not applied, yet shuffle and
        // triplet are checked in both cases.
        if (lock)
        {
            EXPECT_EQ(cutoff, 0.0f);
            EXPECT_EQ(waveform, 0.0f);
        }
        else
        {
            EXPECT_FLOAT_EQ(cutoff, 0.25f);
            EXPECT_EQ(waveform, 1.0f);
        }
        // The companion file applies whatever the lock, except the volume.
        EXPECT_FLOAT_EQ(p->parameters.getParameter("kParameterResonance")->getValue(), 0.75f);
        // The .param file asks for 0.1 but the volume keeps 0.75.
        EXPECT_FLOAT_EQ(p->parameters.getParameter("kParameterVolume")->getValue(), 0.75f);
    }

    // A file that cannot be read leaves the slot and its name alone.
    auto p = makeProcessor();
    const kov3::Ver303Pattern before = p->synth->patterns[6];
    p->loadPatch(6, dir.getChildFile("missing.pat"));
    // The slot is compared byte for byte against the copy taken before the failed load.
    EXPECT_EQ(std::memcmp(&before, &p->synth->patterns[6], sizeof before), 0);
    EXPECT_TRUE(p->patternNames[6].isEmpty());
    dir.deleteRecursively();
}
