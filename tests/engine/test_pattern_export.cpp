/*
 * Tests that turn a Ver303Pattern into MIDI events, into Standard MIDI File bytes and into a
 * Reason patch text, plus the whole-file writer they are saved with. buildMidiTrack is checked
 * through the absolute-tick events it fills a MidiTrack with, and midiFileBytes through exact byte
 * images built from a fixed header. Every pattern is built by patternOf, so steps beyond the
 * length hold a note that must never appear in any output.
 */
#include "files/PatternExport.h"
#include "tests/engine/TextFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace kov3 {
namespace {

constexpr std::uint16_t G = StepBits::gate, U = StepBits::up, D = StepBits::down, S = StepBits::slide,
                        A = StepBits::accent, T = StepBits::tie;

// Steps past the given ones are filled before the length is set, so a reader that ignores the
// length would export these G | 5 notes.
Ver303Pattern patternOf(const std::vector<std::uint16_t>& steps, bool triplet = false)
{
    Ver303Pattern p;
    for (int s = 0; s < Ver303Pattern::maxSteps; ++s)
        p.steps[s] = G | 5;  // beyond the length: must never be exported
    for (std::size_t s = 0; s < steps.size(); ++s)
        p.steps[s] = steps[s];
    p.setLength(static_cast<int>(steps.size()));
    p.setTriplet(triplet);
    return p;
}

// (absolute tick, type, note, velocity)
using Event = std::tuple<int, int, int, int>;

// Event deltas are summed into absolute ticks so cases can be written as tick positions. Every
// event must be on channel 0.
std::vector<Event> eventsOf(const Ver303Pattern& p)
{
    MidiTrack track;
    buildMidiTrack(p, track);
    std::vector<Event> out;
    int t = 0;
    for (int i = 0; i < track.eventCount; ++i)
    {
        const MidiEvent& e = track.events[static_cast<std::size_t>(i)];
        EXPECT_EQ(e.channel, 0);
        t += e.delta;
        out.emplace_back(t, e.type, e.note, e.velocity);
    }
    return out;
}

std::uint16_t step(std::uint16_t flags, int pitch) { return Ver303Pattern::withPitch(flags, pitch); }

// Types 9 and 8 are note-on and note-off. Plain steps sit 24 ticks apart and sound for 12.
// Velocity is 99, or 127 on an accent, and a note-off repeats its note-on's velocity. In the
// triplet case steps sit 32 ticks apart, so three of them fill the 96 ticks of the header's
// quarter note. The final slide is held to tick 96, the end of the pattern. In the octave case the
// note is 36 + pitch, plus 12 for up or minus 12 for down, held to 0..127: 36 + 36 + 12 = 84 and
// 36 − 20 − 12 = 4.
TEST(MidiExport, StepSemanticsBecomeNoteEvents)
{
    std::vector<std::uint16_t> sixteen;
    std::vector<Event> sixteenEvents;
    for (int s = 0; s < 16; ++s)
    {
        sixteen.push_back(step(G, s));
        sixteenEvents.emplace_back(24 * s, 9, 36 + s, 99);
        sixteenEvents.emplace_back(24 * s + 12, 8, 36 + s, 99);
    }
    struct Case
    {
        const char* what;
        Ver303Pattern pattern;
        std::vector<Event> events;
    } cases[] = {
        { "sixteen plain steps", patternOf(sixteen), sixteenEvents },
        { "same pitch through a slide is one note", patternOf({ step(G | S, 0), step(G, 0) }),
          { { 0, 9, 36, 99 }, { 36, 8, 36, 99 } } },
        { "a slide overlaps the next note", patternOf({ step(G | S, 0), step(G, 4) }),
          { { 0, 9, 36, 99 }, { 24, 9, 40, 99 }, { 36, 8, 36, 99 }, { 36, 8, 40, 99 } } },
        { "an accent carries through its slide only",
          patternOf({ step(G | A | S, 0), step(G, 4), step(G, 7) }),
          { { 0, 9, 36, 127 }, { 24, 9, 40, 127 }, { 36, 8, 36, 127 }, { 36, 8, 40, 127 }, { 48, 9, 43, 99 },
            { 60, 8, 43, 99 } } },
        { "a slide into a rest keeps the note on", patternOf({ step(G | S, 0), step(0, 9), step(G, 2) }),
          { { 0, 9, 36, 99 }, { 48, 9, 38, 99 }, { 60, 8, 36, 99 }, { 60, 8, 38, 99 } } },
        { "a triplet pattern of three steps spans a quarter note",
          patternOf({ step(G, 0), step(G, 2), step(G | S, 4) }, true),
          { { 0, 9, 36, 99 }, { 16, 8, 36, 99 }, { 32, 9, 38, 99 }, { 48, 8, 38, 99 }, { 64, 9, 40, 99 },
            { 96, 8, 40, 99 } } },
        { "octave flags and the note range", patternOf({ step(G | U, 36), step(G | D, -20), step(G | U, 127), step(G | D, -128) }),
          { { 0, 9, 84, 99 }, { 12, 8, 84, 99 }, { 24, 9, 4, 99 }, { 36, 8, 4, 99 }, { 48, 9, 127, 99 },
            { 60, 8, 127, 99 }, { 72, 9, 0, 99 }, { 84, 8, 0, 99 } } },
        { "both octave flags cancel; the tie bit is not read", patternOf({ step(G | U | D | T, 3), step(G | T, 3) }),
          { { 0, 9, 39, 99 }, { 12, 8, 39, 99 }, { 24, 9, 39, 99 }, { 36, 8, 39, 99 } } },
        { "an accent on a rest is not heard", patternOf({ step(A | S, 0), step(G, 0) }),
          { { 24, 9, 36, 99 }, { 36, 8, 36, 99 } } },
        { "a note held from a slide ends before it sounds again",
          patternOf({ step(G | S, 0), step(G | S, 7), step(G | A, 0) }),
          { { 0, 9, 36, 99 }, { 24, 9, 43, 99 }, { 48, 8, 36, 99 }, { 48, 9, 36, 127 }, { 60, 8, 36, 127 },
            { 60, 8, 43, 99 } } },
        { "only rests", patternOf({ step(0, 0), step(A, 3) }), {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventsOf(c.pattern), c.events) << c.what;
}

// Format 0, one track, 96 ticks per quarter note. The track length is written big-endian.
std::vector<std::uint8_t> header(std::uint32_t trackLength)
{
    return { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
             static_cast<std::uint8_t>(trackLength >> 24), static_cast<std::uint8_t>(trackLength >> 16),
             static_cast<std::uint8_t>(trackLength >> 8), static_cast<std::uint8_t>(trackLength) };
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The accented single step gives note-on at delta 0 and note-off 12 ticks later, both at velocity
// 127, then the end-of-track meta event.
TEST(MidiExport, FileBytes)
{
    MidiTrack oneNote;
    buildMidiTrack(patternOf({ step(G | A, 0) }), oneNote);
    EXPECT_EQ(midiFileBytes(oneNote), concat(header(12), { 0x00, 0x90, 36, 127, 12, 0x80, 36, 127, 0x00, 0xFF, 0x2F, 0x00 }));

    MidiTrack rests;
    buildMidiTrack(patternOf({ 0, 0, 0 }), rests);
    EXPECT_EQ(midiFileBytes(rests), concat(header(4), { 0x00, 0xFF, 0x2F, 0x00 }));

    // Variable-length deltas: most significant group first, bit 7 on all
    // but the last byte.
    MidiTrack longDeltas;
    // Each event goes out with its own status byte. The deltas encode as 200 → 0x81 0x48 (1·128 +
    // 72), 0x3FFF → 0xFF 0x7F, and 0x4000 → 0x81 0x80 0x00. That gives 5 + 5 + 6 + 4 = 20 track
    // bytes.
    longDeltas.add(200, 9, 60, 100);
    longDeltas.add(0x3FFF, 8, 60, 100);
    longDeltas.add(0x4000, 9, 61, 1);
    EXPECT_EQ(midiFileBytes(longDeltas),
              concat(header(20), { 0x81, 0x48, 0x90, 60, 100, 0xFF, 0x7F, 0x80, 60, 100, 0x81, 0x80, 0x00, 0x90, 61, 1,
                                   0x00, 0xFF, 0x2F, 0x00 }));

    // The command-line tool's tempo: one tempo event at the start.
    EXPECT_EQ(midiFileBytes(rests, 120.0),
              concat(header(11), { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00 }));
}

// add returns true until the track holds capacity events. The next add is refused and eventCount
// stays at capacity.
TEST(MidiExport, TrackRefusesEventsBeyondItsCapacity)
{
    MidiTrack track;
    for (int i = 0; i < MidiTrack::capacity; ++i)
        ASSERT_TRUE(track.add(1, 9, 60, 100));
    EXPECT_FALSE(track.add(1, 9, 60, 100));
    EXPECT_EQ(track.eventCount, MidiTrack::capacity);
}

// The seven knob values are written in order as tuning to waveform. Step values follow, in groups
// per property, each printed with six decimals. Pitch is written as stored (−3), not shifted by
// the octave flags. Up and down are both 1 on step 0, and the tie bit of step 1 appears nowhere.
TEST(ReasonExport, WritesTheJukeboxPatchLayout)
{
    const Ver303Pattern p = patternOf({ step(G | U | D | A, -3), step(S | T, 12) });
    const ReasonKnobs knobs = { { 0.5f, 0.0f, 0.25f, 1.0f, 0.125f, 0.75f, 1.0f } };
    std::string want =
        "<?xml version=\"1.0\"?>\n"
        "<JukeboxPatch version=\"1.0\" >\n"
        "    <DeviceNameInEnglish>\n"
        "        KOV3 303 Emulator\n"
        "    </DeviceNameInEnglish>\n"
        "    <Properties deviceProductID=\"com.quorvane.kov3x\"  deviceVersion=\"1.0d21\" >\n"
        "        <Object name=\"custom_properties\" >\n";
    const std::pair<const char*, const char*> values[] = {
        { "tuning", "0.500000" },   { "cutoff", "0.000000" },         { "resonance", "0.250000" },
        { "envmod", "1.000000" },   { "decay", "0.125000" },          { "accent", "0.750000" },
        { "waveform", "1.000000" }, { "dpatternlength", "2.000000" }, { "dpitch0", "-3.000000" },
        { "dpitch1", "12.000000" }, { "ddown0", "1.000000" },         { "ddown1", "0.000000" },
        { "dup0", "1.000000" },     { "dup1", "0.000000" },           { "dslide0", "0.000000" },
        { "dslide1", "1.000000" },  { "daccent0", "1.000000" },       { "daccent1", "0.000000" },
        { "dgate0", "1.000000" },   { "dgate1", "0.000000" },
    };
    // Each property becomes a Value element with this exact indentation and spacing. The
    // comparison is byte for byte, so whitespace matters.
    for (const auto& v : values)
        want += std::string("            <Value property=\"") + v.first + "\"  type=\"number\" >\n                "
                + v.second + "\n            </Value>\n";
    // The closing Object tag has seven spaces of indent, not eight.
    want += "       </Object>\n    </Properties>\n</JukeboxPatch>\n";
    EXPECT_EQ(reasonPatchText(p, knobs), want);
}

// A length of one must yield index 0 of every step group and no index 1. The step filled beyond
// the length must not leak in.
TEST(ReasonExport, LengthOneWritesOneElementPerGroup)
{
    const std::string text = reasonPatchText(patternOf({ step(G, 0) }), ReasonKnobs{});
    for (const char* group : { "dpitch", "ddown", "dup", "dslide", "daccent", "dgate" })
    {
        const std::string first = std::string("\"") + group + "0\"", second = std::string("\"") + group + "1\"";
        EXPECT_NE(text.find(first), std::string::npos) << group;
        EXPECT_EQ(text.find(second), std::string::npos) << group;
    }
    // The pattern length is written as a number, 1.000000 here.
    EXPECT_NE(text.find("\"dpatternlength\"  type=\"number\" >\n                1.000000\n"), std::string::npos);
}

// A write into a temporary path must round-trip its three bytes. The file is removed afterwards.
TEST(ExportFiles, WholeFileWriteReportsAFolderThatIsNotThere)
{
    const std::string path = kov3test::tempPath("kov3_exp_", "out.mid");
    const char bytes[] = "abc";
    ASSERT_TRUE(writeWholeFile(path.c_str(), bytes, 3));
    EXPECT_EQ(kov3test::readText(path), "abc");
    std::remove(path.c_str());
    // A folder that does not exist makes writeWholeFile return false.
    EXPECT_FALSE(writeWholeFile("/nonexistent-dir/out.mid", bytes, 3));
}

}
}
