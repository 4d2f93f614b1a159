/*
 * Tests the in-memory pattern record and the editing side of Synth303: the Ver303Pattern header
 * fields and step words, the meta value table, the SwitchBoard command codes, copy and paste
 * through a caller-owned clipboard, the run key, randomize and scramble, and step recording from
 * notes. Each case builds and initializes a fresh engine. fillMarkers puts a distinct word in
 * every step, so a check can see exactly which steps an operation moved, rewrote or left alone.
 * The SwitchBoard cases form a table of setup, code sequence and check, run by one loop that also
 * confirms the last code is recorded.
 */
#include "engine/Synth303.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kov3 {
namespace {

std::unique_ptr<Synth303> makeEngine()
{
    auto s = std::make_unique<Synth303>();
    // Calls initialize before any test touches the engine; the initialize test below shows it
    // resets every slot and the edit cursor.
    s->initialize();
    return s;
}

// Distinct recognisable words for steps that must come through unchanged.
std::uint16_t marker(int i) { return static_cast<std::uint16_t>(0x2000 | ((i * 7) & 0x1F00) | (i & 0x3F)); }

void fillMarkers(Ver303Pattern& p)
{
    // Fills all maxSteps entries, including those past the length, so operations that should stay
    // within the length can be checked beyond it.
    for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        p.steps[i] = marker(i);
}

TEST(PatternRecord, LayoutAndHeaderFields)
{
    // 132 bytes is the 4-byte header word plus 64 two-byte step words.
    static_assert(sizeof(Ver303Pattern) == 132, "");
    Ver303Pattern p;
    EXPECT_EQ(p.length(), 16);
    p.header = 0x7FFF0080u;  // reserved bits set
    p.setLength(70);
    EXPECT_EQ(p.length(), 64);
    p.setLength(0);
    EXPECT_EQ(p.length(), 1);
    p.setShuffle(300);
    EXPECT_EQ(p.shuffle(), 300 & 0xFF);
    p.setTriplet(true);
    EXPECT_TRUE(p.triplet());
    EXPECT_EQ(p.header & 0x7FFF0080u, 0x7FFF0080u) << "writers keep the reserved bits";
    // 0x7FFF0080 from the reserved bits, plus length 1, shuffle 0x2C in bits 8 to 15 and the
    // triplet flag in bit 31, gives 0xFFFF2C81.
    EXPECT_EQ(p.header, 0xFFFF2C81u);

    // The low byte 0xFF read as a signed pitch is -1.
    EXPECT_EQ(Ver303Pattern::pitchOf(0x01FF), -1);
    EXPECT_EQ(Ver303Pattern::midiNote(StepBits::up | StepBits::down | 7), 43);
    EXPECT_STREQ(noteName(13), "C#");
    EXPECT_STREQ(noteName(11), "B-");
}

TEST(PatternRecord, InitializeClearsEverySlotButKeepsStepsBeyondTheLength)
{
    auto s = std::make_unique<Synth303>();
    s->patterns[5].setLength(4);
    s->patterns[5].setTriplet(true);
    s->patterns[5].steps[10] = 0x1234;
    s->currentPattern = 9;
    s->editStep = 3;
    s->initialize();
    for (int slot = 0; slot < CommonSequencer::bankSize; ++slot)
        EXPECT_FALSE(s->patterns[slot].triplet());
    // Slot 0 keeps the default length 16, so steps 0 to 15 become gates and step 16 keeps its
    // zero. Slot 5 was cut to four steps beforehand, so only steps 0 to 3 are rewritten and
    // steps[10] survives.
    EXPECT_EQ(s->patterns[0].steps[15], StepBits::gate);
    EXPECT_EQ(s->patterns[0].steps[16], 0);
    EXPECT_EQ(s->patterns[5].steps[3], StepBits::gate);
    EXPECT_EQ(s->patterns[5].steps[10], 0x1234);
    EXPECT_EQ(s->currentPattern, 0);
    EXPECT_EQ(s->editStep, 0);
}

TEST(PatternMetaData, TagsMatchExactly)
{
    Ver303PatternMetaData m;
    float v = 42.0f;
    EXPECT_FALSE(m.getValue("Tempo:", v));
    // A failed lookup leaves the output value as it was.
    EXPECT_EQ(v, 42.0f);
    m.setValue("Tempo:", 120.0f);
    ASSERT_TRUE(m.getValue("Tempo:", v));
    EXPECT_EQ(v, 120.0f);
    m.setValue("Tempo:", 98.0f);
    m.getValue("Tempo:", v);
    EXPECT_EQ(v, 98.0f);

    m.setValue("cutoff:", 0.3f);
    m.setValue("Cutoff", 0.3f);
    m.setValue("Cutoff: ", 0.3f);
    EXPECT_FALSE(m.getValue("Cutoff:", v));
    // Slot 1 is read directly: none of the three near-miss tags touched it, and an unset slot
    // holds -1 with present 0.
    EXPECT_EQ(m.values[1], -1.0f);
    EXPECT_EQ(m.present[1], 0);

    m.setValue("Shuffle:", 7.0f);
    EXPECT_EQ(m.present[20], 1);
    // reset clears the present flags, so Shuffle is no longer found.
    m.reset();
    EXPECT_FALSE(m.getValue("Shuffle:", v));
    EXPECT_EQ(Ver303PatternMetaData::indexOf("Tune:"), 0);
    EXPECT_EQ(Ver303PatternMetaData::indexOf("LowCut:"), 18);
}

TEST(PatternRecord, ShiftRotatesOnlyThePlayedSteps)
{
    Ver303Pattern p;
    fillMarkers(p);
    p.setLength(4);
    p.Shift(1);
    // Shift(1) moves each of the four played steps one later, and the last one wraps to step 0;
    // step 4 lies past the length and keeps its marker.
    EXPECT_EQ(p.steps[0], marker(3));
    EXPECT_EQ(p.steps[1], marker(0));
    EXPECT_EQ(p.steps[3], marker(2));
    EXPECT_EQ(p.steps[4], marker(4));
    p.Shift(-1);
    p.Shift(-1);
    // The two Shift(-1) calls undo the first shift and go one further, leaving the original
    // rotated one step earlier.
    EXPECT_EQ(p.steps[0], marker(1));
    EXPECT_EQ(p.steps[3], marker(0));

    // Clearing the length bits leaves a length of 0; Shift then moves nothing instead of dividing
    // or wrapping by zero.
    p.header &= ~PatternHeader::lengthMask;  // corrupt length 0: nothing moves
    p.Shift(1);
    EXPECT_EQ(p.steps[0], marker(1));
}

// ------------------------------------------------------------ SwitchBoard

struct BoardCase
{
    const char* name;
    std::function<void(Synth303&)> setup;
    std::vector<int> codes;
    std::function<void(const Synth303&)> check;
};

void lengthAndCursor(Synth303& s, int len, int cursor)
{
    // Puts markers in the current slot, then sets its length and the cursor.
    fillMarkers(s.current());
    s.current().setLength(len);
    s.editStep = cursor;
}

TEST(SwitchBoard, Operations)
{
    const BoardCase cases[] = {
        { "back wraps from 0", [](Synth303& s) { lengthAndCursor(s, 16, 0); }, { 22 },
          [](const Synth303& s) { EXPECT_EQ(s.editStep, 15); } },
        { "next wraps to 0", [](Synth303& s) { lengthAndCursor(s, 16, 15); }, { 23 },
          [](const Synth303& s) { EXPECT_EQ(s.editStep, 0); } },
        { "next without wrap stops", [](Synth303& s) { lengthAndCursor(s, 16, 15); }, { 26 },
          [](const Synth303& s) { EXPECT_EQ(s.editStep, 15); } },
        { "cursor home", [](Synth303& s) { lengthAndCursor(s, 16, 9); }, { 16 },
          [](const Synth303& s) { EXPECT_EQ(s.editStep, 0); } },
        { "length floor", [](Synth303& s) { lengthAndCursor(s, 1, 0); }, { 25 },
          [](const Synth303& s) { EXPECT_EQ(s.current().length(), 1); } },
        { "length ceiling", [](Synth303& s) { lengthAndCursor(s, 64, 0); }, { 24 },
          [](const Synth303& s) { EXPECT_EQ(s.current().length(), 64); } },
        { "shorten and lengthen keeps the steps", [](Synth303& s) { lengthAndCursor(s, 8, 0); },
          { 25, 25, 24, 24, 24 },
          [](const Synth303& s) {
              // From length 8, two presses of code 25 give 6 and three of code 24 give 9, while
              // all 64 step words stay as they were.
              EXPECT_EQ(s.current().length(), 9);
              for (int i = 0; i < 64; ++i)
                  EXPECT_EQ(s.current().steps[i], marker(i));
          } },
        { "clear", [](Synth303& s) { lengthAndCursor(s, 8, 5); s.current().setTriplet(true); }, { 13 },
          [](const Synth303& s) {
              EXPECT_FALSE(s.current().triplet());
              EXPECT_EQ(s.current().length(), 8);
              for (int i = 0; i < 8; ++i)
                  EXPECT_EQ(s.current().steps[i], StepBits::gate);
              for (int i = 8; i < 64; ++i)
                  EXPECT_EQ(s.current().steps[i], marker(i));
              EXPECT_EQ(s.editStep, 0);
          } },
        { "key E three times climbs and returns",
          [](Synth303& s) { lengthAndCursor(s, 16, 2); s.current().steps[2] = StepBits::gate | StepBits::accent | 4; },
          { 4 }, [](const Synth303& s) { EXPECT_EQ(s.current().steps[2], StepBits::gate | StepBits::accent | 16); } },
        { "key E second press",
          [](Synth303& s) { lengthAndCursor(s, 16, 2); s.current().steps[2] = StepBits::gate | 4; },
          { 4, 4 }, [](const Synth303& s) { EXPECT_EQ(s.current().pitch(2), 28); } },
        { "key E third press",
          [](Synth303& s) { lengthAndCursor(s, 16, 2); s.current().steps[2] = StepBits::gate | 4; },
          { 4, 4, 4 }, [](const Synth303& s) {
              EXPECT_EQ(s.current().pitch(2), 4);
              EXPECT_EQ(s.editStep, 2);
          } },
        { "other key sets the pitch class",
          [](Synth303& s) { lengthAndCursor(s, 16, 0); s.current().steps[0] = StepBits::gate | 28; },
          { 7 }, [](const Synth303& s) { EXPECT_EQ(s.current().pitch(0), 7); } },
        { "upper C cycles 12 24 36 12",
          [](Synth303& s) { lengthAndCursor(s, 16, 0); s.current().steps[0] = StepBits::gate; },
          { 12, 12, 12, 12 }, [](const Synth303& s) { EXPECT_EQ(s.current().pitch(0), 12); } },
        { "upper C reaches 36",
          [](Synth303& s) { lengthAndCursor(s, 16, 0); s.current().steps[0] = StepBits::gate; },
          { 12, 12, 12 }, [](const Synth303& s) { EXPECT_EQ(s.current().pitch(0), 36); } },
        { "auto advance writes and wraps",
          [](Synth303& s) { lengthAndCursor(s, 4, 3); s.autoAdvance = 1; s.current().steps[3] = StepBits::gate | 2; },
          { 2 }, [](const Synth303& s) {
              // With auto advance on, the key writes pitch 2 at step 3, and the cursor then wraps
              // to 0 at length 4.
              EXPECT_EQ(s.current().pitch(3), 2);
              EXPECT_EQ(s.editStep, 0);
          } },
        { "auto advance off returns the cursor",
          [](Synth303& s) { lengthAndCursor(s, 16, 6); s.autoAdvance = 1; }, { 15 },
          [](const Synth303& s) {
              EXPECT_EQ(s.autoAdvance, 0);
              EXPECT_EQ(s.editStep, 0);
          } },
        { "flag toggles", [](Synth303& s) { lengthAndCursor(s, 16, 1); s.current().steps[1] = 5; },
          { 17, 18, 19, 20, 21, 18 }, [](const Synth303& s) {
              // Codes 17 to 21 each toggle one flag on step 1; 18 is pressed twice so its flag
              // ends clear, and the other four flags end set.
              EXPECT_EQ(s.current().steps[1], StepBits::gate | StepBits::up | StepBits::accent | StepBits::slide | 5);
          } },
        { "insert rest",
          [](Synth303& s) { lengthAndCursor(s, 16, 3); s.current().steps[2] = marker(2) | StepBits::gate; }, { 27 },
          [](const Synth303& s) {
              const Ver303Pattern& p = s.current();
              EXPECT_EQ(p.steps[2], marker(2) | StepBits::gate);
              // Inserting at cursor 3 copies step 2 into step 3 without its gate, shifts steps 3
              // to 14 one later, drops the old step 15 and moves the cursor to 4.
              EXPECT_EQ(p.steps[3], marker(2)) << "a copy of step 2 without its gate";
              for (int i = 4; i < 16; ++i)
                  EXPECT_EQ(p.steps[i], marker(i - 1));
              EXPECT_EQ(p.steps[16], marker(16)) << "beyond the length untouched";
              EXPECT_EQ(s.editStep, 4);
          } },
        { "insert tie", [](Synth303& s) { lengthAndCursor(s, 16, 5); }, { 28 },
          [](const Synth303& s) {
              const Ver303Pattern& p = s.current();
              // Inserting a tie at cursor 5 adds a slide to step 4 and copies the unslid step 4
              // into step 5, shifting the rest of the played steps one later.
              EXPECT_EQ(p.steps[4], marker(4) | StepBits::slide);
              EXPECT_EQ(p.steps[5], marker(4));
              EXPECT_EQ(p.steps[15], marker(14));
              EXPECT_EQ(s.editStep, 6);
          } },
        { "insert at step 0 only moves the cursor", [](Synth303& s) { lengthAndCursor(s, 16, 0); }, { 27 },
          [](const Synth303& s) {
              for (int i = 0; i < 64; ++i)
                  EXPECT_EQ(s.current().steps[i], marker(i));
              // At step 0 there is no previous step to copy, so only the cursor moves.
              EXPECT_EQ(s.editStep, 1);
          } },
        { "insert at the last step keeps the cursor there",
          [](Synth303& s) { lengthAndCursor(s, 4, 3); s.current().steps[2] |= StepBits::gate; }, { 27 },
          [](const Synth303& s) {
              EXPECT_EQ(s.current().steps[3], marker(2));
              // At the last played step the copy replaces step 3, and the cursor does not wrap.
              EXPECT_EQ(s.editStep, 3);
          } },
        { "rotate towards the end", [](Synth303& s) { lengthAndCursor(s, 4, 0); }, { 45 },
          [](const Synth303& s) {
              // Code 45 rotates the four played steps one later, like Shift(1); step 4 stays.
              const std::uint16_t want[5] = { marker(3), marker(0), marker(1), marker(2), marker(4) };
              for (int i = 0; i < 5; ++i)
                  EXPECT_EQ(s.current().steps[i], want[i]);
          } },
        { "rotate towards the start", [](Synth303& s) { lengthAndCursor(s, 4, 0); }, { 44 },
          [](const Synth303& s) {
              // Code 44 rotates the played steps one earlier; step 4 stays.
              const std::uint16_t want[5] = { marker(1), marker(2), marker(3), marker(0), marker(4) };
              for (int i = 0; i < 5; ++i)
                  EXPECT_EQ(s.current().steps[i], want[i]);
          } },
        { "transpose wraps",
          [](Synth303& s) {
              lengthAndCursor(s, 6, 0);
              const int pitches[6] = { 36, 0, 5, -3, 38, -1 };
              for (int i = 0; i < 6; ++i)
                  s.current().steps[i] = Ver303Pattern::withPitch(StepBits::gate, pitches[i]);
          },
          { 46 }, [](const Synth303& s) {
              // After transposing up by one, a result above 36 becomes 0 (36 and 38 both give 0),
              // while a negative result gets 37 added, so -3 becomes 35.
              const int want[6] = { 0, 1, 6, 35, 0, 0 };
              for (int i = 0; i < 6; ++i)
                  EXPECT_EQ(s.current().pitch(i), want[i]) << i;
              // The flag byte of step 0 keeps only its gate; transposing changes the pitch byte
              // alone.
              EXPECT_EQ(s.current().steps[0] & 0xFF00, StepBits::gate);
          } },
        { "transpose down wraps",
          [](Synth303& s) {
              lengthAndCursor(s, 5, 0);
              const int pitches[5] = { 0, 36, 5, 40, -2 };
              for (int i = 0; i < 5; ++i)
                  s.current().steps[i] = Ver303Pattern::withPitch(StepBits::gate, pitches[i]);
          },
          { 47 }, [](const Synth303& s) {
              // The same rule applies downwards: 0 - 1 = -1 becomes 36, 40 - 1 = 39 becomes 0 and
              // -2 - 1 = -3 becomes 34.
              const int want[5] = { 36, 35, 4, 0, 34 };
              for (int i = 0; i < 5; ++i)
                  EXPECT_EQ(s.current().pitch(i), want[i]) << i;
          } },
        { "repeat fills the bank of steps", [](Synth303& s) { lengthAndCursor(s, 3, 0); }, { 53 },
          [](const Synth303& s) {
              // Repeat copies the three played steps across all 64 entries, for example steps[4] =
              // marker(1), and leaves the length at 3.
              for (int i = 0; i < 64; ++i)
                  EXPECT_EQ(s.current().steps[i], marker(i % 3)) << i;
              EXPECT_EQ(s.current().length(), 3);
          } },
        { "unlisted codes only record themselves", [](Synth303& s) { lengthAndCursor(s, 16, 4); }, { 30, 51, 999, -7 },
          [](const Synth303& s) {
              for (int i = 0; i < 64; ++i)
                  EXPECT_EQ(s.current().steps[i], marker(i));
              EXPECT_EQ(s.editStep, 4);
              EXPECT_EQ(s.lastSwitchCode, -7);
          } },
    };

    for (const BoardCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto s = makeEngine();
        // Cases work on slot 3 through current(), so no operation can pass by acting on slot 0
        // instead.
        s->currentPattern = 3;
        c.setup(*s);
        for (int code : c.codes)
            s->SwitchBoard(code);
        // Every code, unlisted ones included, is recorded as lastSwitchCode.
        EXPECT_EQ(s->lastSwitchCode, c.codes.back());
        c.check(*s);
    }
}

TEST(SwitchBoard, CopyPasteGoThroughTheClipboardTheyAreGiven)
{
    auto a = makeEngine();
    auto b = makeEngine();  // another plug-in instance in the same process
    fillMarkers(a->current());
    a->current().header = 0x80001D05u;
    Ver303Pattern clipboard;
    // Code 48 copies the current slot into the clipboard the caller passes, so two engines can
    // share one clipboard.
    a->SwitchBoard(48, &clipboard);
    b->currentPattern = 7;
    b->SwitchBoard(49);
    // Without a clipboard pointer, code 49 leaves the slot as initialize made it.
    EXPECT_EQ(b->patterns[7].steps[0], StepBits::gate) << "paste without a clipboard changes nothing";
    b->SwitchBoard(49, &clipboard);
    // The paste brings over the header word as well as all 64 steps.
    EXPECT_EQ(b->patterns[7].header, 0x80001D05u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(b->patterns[7].steps[i], marker(i));
    EXPECT_EQ(b->patterns[0].steps[0], StepBits::gate) << "only the current slot is pasted into";
}

TEST(SwitchBoard, RunKeyStartsAtStepZeroAndStopsTheNote)
{
    auto s = makeEngine();
    s->playStep = 9;
    s->stepPhase = 0.7;
    s->SwitchBoard(14);
    EXPECT_EQ(s->running, 1);
    EXPECT_EQ(s->runningEcho, 1);
    EXPECT_EQ(s->playStep, 0);
    EXPECT_EQ(s->stepPhase, 0.0);
    for (int n = 0; n < 100; ++n)
        s->RunSequencerRE();
    EXPECT_EQ(s->gate, 1);
    s->noteHeld = 1;
    s->slide = 1;
    // A second press of code 14 stops the run and clears gate, slide and the held-note flag.
    s->SwitchBoard(14);
    EXPECT_EQ(s->running, 0);
    EXPECT_EQ(s->runningEcho, 0);
    EXPECT_EQ(s->gate, 0);
    EXPECT_EQ(s->slide, 0);
    EXPECT_EQ(s->noteHeld, 0);
}

TEST(SwitchBoard, RandomizeKeepsItsRules)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        auto s = makeEngine();
        s->random.seed(seed);
        fillMarkers(s->current());
        s->current().setLength(16);
        s->SwitchBoard(42);
        const Ver303Pattern& p = s->current();
        for (int i = 0; i < 16; ++i)
        {
            const std::uint16_t w = p.steps[i];
            EXPECT_GE(Ver303Pattern::pitchOf(w), 0);
            // Randomized pitches stay within 0 to 13, and no random step sets the tie or reserved
            // bits.
            EXPECT_LE(Ver303Pattern::pitchOf(w), 13);
            EXPECT_EQ(w & (StepBits::tie | StepBits::reserved), 0);
            const bool accentedSlideBefore =
                i > 0 && (p.steps[i - 1] & StepBits::slide) && (p.steps[i - 1] & StepBits::accent);
            // A rest never slides, and is accented only by an accented slide
            // running into it.
            if (!(w & StepBits::gate))
            {
                EXPECT_EQ(w & StepBits::slide, 0) << "seed " << seed << " step " << i;
                if (w & StepBits::accent)
                    EXPECT_TRUE(accentedSlideBefore) << "seed " << seed << " step " << i;
            }
            // An accented slide passes its accent on to the step it slides into.
            if (accentedSlideBefore)
                EXPECT_TRUE(w & StepBits::accent) << "seed " << seed << " step " << i;
        }
        // Randomize writes only the 16 played steps.
        for (int i = 16; i < 64; ++i)
            EXPECT_EQ(p.steps[i], marker(i));
    }
}

TEST(SwitchBoard, ScrambleIsAPermutationOfThePlayedSteps)
{
    auto s = makeEngine();
    s->random.seed(1234);
    fillMarkers(s->current());
    s->current().setLength(12);
    s->SwitchBoard(43);
    std::vector<std::uint16_t> got(s->current().steps, s->current().steps + 12);
    std::vector<std::uint16_t> want;
    for (int i = 0; i < 12; ++i)
        want.push_back(marker(i));
    // With this seed the shuffled order differs from the original; sorting both sides then proves
    // the same twelve words are all still there.
    EXPECT_NE(got, want);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // Step 12 lies past the length and is not part of the shuffle.
    EXPECT_EQ(s->current().steps[12], marker(12));
}

// ------------------------------------------------------------ step record

TEST(StepRecord, NotesMapToPitchOctaveAndAccent)
{
    struct Case { int note; int velocity; int pitch; bool down; bool up; bool accent; };
    // The pitch is the note minus 36, e.g. 60 gives 24. Notes 80 and 90 sit more than 36 semitones
    // up, so the up flag is set and 12 comes off (44 gives 32) or the pitch is held at 36. Notes
    // below 36 set down and add 12, so 30 gives 6, and 24 stays at 0. Velocities 110 and 127
    // accent, 100 and 64 do not.
    const Case cases[] = {
        { 60, 110, 24, false, false, true },
        { 36, 100, 0, false, false, false },
        { 72, 64, 36, false, false, false },
        { 80, 64, 32, false, true, false },   // 44 semitones above C2: octave up
        { 90, 127, 36, false, true, true },   // beyond the range: top C, up
        { 30, 64, 6, true, false, false },
        { 24, 64, 0, true, false, false },    // below 25: C with down
    };
    for (const Case& c : cases)
    {
        auto s = makeEngine();
        // The step starts with tie, slide, bit 15 and pitch 9, so the checks below can tell which
        // bits recording rewrites.
        s->current().steps[2] = StepBits::tie | StepBits::slide | 0x8000 | 9;
        s->stepRecord = 1;
        s->editStep = 2;
        s->stepRecordNote(c.note, c.velocity, 0);
        const std::uint16_t w = s->current().steps[2];
        EXPECT_EQ(Ver303Pattern::pitchOf(w), c.pitch) << c.note;
        EXPECT_EQ((w & StepBits::down) != 0, c.down) << c.note;
        EXPECT_EQ((w & StepBits::up) != 0, c.up) << c.note;
        EXPECT_EQ((w & StepBits::accent) != 0, c.accent) << c.note;
        EXPECT_TRUE(w & StepBits::gate);
        EXPECT_FALSE(w & StepBits::slide);
        // Recording rewrites gate, pitch, accent and the octave flags, clears the slide, and
        // leaves the tie and bit 15 as they were.
        EXPECT_EQ(w & 0xE000, StepBits::tie | 0x8000) << "tie and reserved bits stay";
        EXPECT_EQ(s->editStep, 3);
    }
}

TEST(StepRecord, LegatoNotesTieToThePreviousStepAndWrap)
{
    auto s = makeEngine();
    s->current().setLength(4);
    s->stepRecord = 1;
    s->editStep = 3;
    s->noteNumber = 48;
    // A legato note equal to the held noteNumber changes no step and does not move the cursor.
    s->stepRecordNote(48, 90, 1);  // the held note again: nothing
    EXPECT_EQ(s->current().steps[3], StepBits::gate);
    EXPECT_EQ(s->editStep, 3);

    s->stepRecordNote(50, 90, 1);
    EXPECT_EQ(s->current().steps[3], StepBits::gate | 14);
    // A new legato note gets pitch 14 (50 - 36) at step 3, gives the previous step a slide, and
    // the cursor wraps to 0 at length 4.
    EXPECT_EQ(s->current().steps[2], StepBits::gate | StepBits::slide);
    EXPECT_EQ(s->editStep, 0);

    s->stepRecordNote(52, 90, 1);
    // At step 0 the previous step is step 3, so the tie reaches back across the wrap.
    EXPECT_TRUE(s->current().steps[3] & StepBits::slide) << "step 0 ties back to the last step";
    EXPECT_EQ(s->current().pitch(0), 16);

    s->stepRecord = 0;
    s->stepRecordNote(40, 90, 0);
    // With step record off, the note is ignored and step 1 keeps its gate.
    EXPECT_EQ(s->current().steps[1], StepBits::gate);
}

TEST(StepRecord, NextWritesARestOrATie)
{
    auto s = makeEngine();
    s->setStepRecord(1);
    // Turning step record on sends the cursor to step 0.
    EXPECT_EQ(s->editStep, 0);
    s->current().steps[0] = StepBits::gate | StepBits::accent | 7;
    s->current().steps[1] = StepBits::gate | StepBits::tie | 3;
    s->editStep = 1;
    s->stepRecordNext();
    // With no note held, Next turns step 1 into a rest: gate and pitch go, the tie stays, and the
    // cursor moves on.
    EXPECT_EQ(s->current().steps[1], StepBits::tie);
    EXPECT_EQ(s->editStep, 2);

    s->noteHeld = 1;
    s->stepRecordNext();
    EXPECT_EQ(s->current().steps[2], StepBits::tie);
    // With a note held, Next still writes a rest word but also gives the previous step a slide,
    // which ties it over.
    EXPECT_TRUE(s->current().steps[1] & StepBits::slide);
    EXPECT_EQ(s->editStep, 3);
}

}
}
