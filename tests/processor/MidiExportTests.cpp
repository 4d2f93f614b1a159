// The MIDI export read back by JUCE's own MIDI file reader, an independent
// parser of the Standard MIDI File format: one pattern, and a pattern chain
// as the processor exports it.
#include "files/PatternExport.h"
#include "processor/PluginProcessor.h"
#include <memory>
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

namespace {

struct ReadNote { int number; double on, off; };

std::vector<ReadNote> readNotes(const std::vector<std::uint8_t>& bytes)
{
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    juce::MidiFile file;
    std::vector<ReadNote> notes;
    if (!file.readFrom(in, true) || file.getNumTracks() != 1)
        return notes;
    const auto* sequence = file.getTrack(0);
    for (int i = 0; i < sequence->getNumEvents(); ++i)
    {
        const auto* e = sequence->getEventPointer(i);
        if (e->message.isNoteOn())
            notes.push_back({ e->message.getNoteNumber(), e->message.getTimeStamp(),
                              e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0 });
    }
    return notes;
}

}

TEST(MidiExport, AChainExportsItsPatternsOneAfterAnother)
{
    auto p = std::make_unique<PluginProcessor>();
    // Slot 2: three triplet steps (a quarter, 96 ticks), the last sliding
    // into a rest; slot 5: two plain sixteenths.
    Ver303Pattern& a = p->synth->patterns[2];
    a.setLength(3);
    a.setTriplet(true);
    a.steps[0] = StepBits::gate | 0;
    a.steps[1] = StepBits::gate | 2;
    a.steps[2] = StepBits::gate | StepBits::slide | 4;
    a.steps[3] = StepBits::gate | 11;  // beyond the length: not played
    Ver303Pattern& b = p->synth->patterns[5];
    b.setLength(2);
    b.steps[0] = StepBits::gate | 7;
    b.steps[1] = StepBits::gate | 9;

    // No chain: the current pattern, byte for byte as before chains.
    p->synth->currentPattern = 5;
    MidiTrack single;
    buildMidiTrack(b, single);
    EXPECT_EQ(p->exportMidiBytes(), midiFileBytes(single));

    p->setPatternChain({ 2, 5, 2 });
    const auto notes = readNotes(p->exportMidiBytes());
    struct Expected { int number; double on, off; };
    // The slide into the rest holds E until the end of slot 2 (tick 96);
    // slot 5 starts there, and slot 2 again after slot 5's 48 ticks.
    const Expected expected[] = { { 36, 0, 16 },    { 38, 32, 48 },    { 40, 64, 96 },
                                  { 43, 96, 108 },  { 45, 120, 132 },
                                  { 36, 144, 160 }, { 38, 176, 192 }, { 40, 208, 240 } };
    ASSERT_EQ(notes.size(), std::size(expected));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].number, expected[i].number);
        EXPECT_EQ(notes[i].on, expected[i].on);
        EXPECT_EQ(notes[i].off, expected[i].off);
    }
}

TEST(MidiExport, TheLongestChainLosesNoNote)
{
    // 64 entries of 64 notes each: far more events than one pattern's track.
    auto p = std::make_unique<PluginProcessor>();
    Ver303Pattern& full = p->synth->patterns[0];
    full.setLength(64);
    for (int i = 0; i < 64; ++i)
        full.steps[i] = static_cast<std::uint16_t>(StepBits::gate | (i % 12));
    p->setPatternChain(std::vector<int>(64, 0));
    const auto notes = readNotes(p->exportMidiBytes());
    ASSERT_EQ(notes.size(), 64u * 64u);
    EXPECT_EQ(notes.back().on, 63.0 * 64 * 24 + 63 * 24);
    EXPECT_EQ(notes.back().off, notes.back().on + 12);
}
