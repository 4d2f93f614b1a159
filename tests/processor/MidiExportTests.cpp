// The MIDI export read back by JUCE's own MIDI file reader, an independent
// parser of the Standard MIDI File format.
#include "files/PatternExport.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

using namespace kov3;

TEST(MidiExport, JuceReadsBackTheNotesAsPlayed)
{
    // C accented, E sliding into G, a rest, then a low A.
    Ver303Pattern p;
    p.setLength(5);
    p.steps[0] = StepBits::gate | StepBits::accent | 0;
    p.steps[1] = StepBits::gate | StepBits::slide | 4;
    p.steps[2] = StepBits::gate | 7;
    p.steps[3] = 0;
    p.steps[4] = StepBits::gate | StepBits::down | 9;
    MidiTrack track;
    buildMidiTrack(p, track);
    const auto bytes = midiFileBytes(track, 120.0);

    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    int fileType = -1;
    ASSERT_TRUE(file.readFrom(in, true, &fileType));
    EXPECT_EQ(fileType, 0);
    ASSERT_EQ(file.getNumTracks(), 1);
    EXPECT_EQ(file.getTimeFormat(), 96);

    juce::MidiMessageSequence tempos;
    file.findAllTempoEvents(tempos);
    ASSERT_EQ(tempos.getNumEvents(), 1);
    EXPECT_DOUBLE_EQ(tempos.getEventPointer(0)->message.getTempoSecondsPerQuarterNote(), 0.5);

    struct Note { int number; double on, off; int velocity; };
    std::vector<Note> notes;
    const auto* sequence = file.getTrack(0);
    for (int i = 0; i < sequence->getNumEvents(); ++i)
    {
        const auto* e = sequence->getEventPointer(i);
        if (!e->message.isNoteOn())
            continue;
        ASSERT_NE(e->noteOffObject, nullptr);
        notes.push_back({ e->message.getNoteNumber(), e->message.getTimeStamp(),
                          e->noteOffObject->message.getTimeStamp(), e->message.getVelocity() });
    }
    // A sixteenth is 24 ticks at 96 per quarter; a gate lasts half of it.
    ASSERT_EQ(notes.size(), 4u);
    const Note expected[] = { { 36, 0, 12, 127 }, { 40, 24, -1, 99 }, { 43, 48, 60, 99 }, { 21 + 12, 96, 108, 99 } };
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ(notes[i].number, expected[i].number) << i;
        EXPECT_EQ(notes[i].on, expected[i].on) << i;
        EXPECT_EQ(notes[i].velocity, expected[i].velocity) << i;
        if (expected[i].off >= 0)
            EXPECT_EQ(notes[i].off, expected[i].off) << i;
    }
    // The slide: E still sounds when G starts.
    EXPECT_GT(notes[1].off, notes[2].on);
}
