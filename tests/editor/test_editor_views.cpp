// The classic and pattern views programming the current pattern, driven
// with synthetic mouse events on the real views.
#include "EditorTestHelpers.h"
#include "editor/ClassicView.h"
#include "editor/PatternView.h"
#include "tests/processor/TestHelpers.h"

using namespace kov3test;
namespace StepBits = kov3::StepBits;

namespace {

struct Views : EditorTest
{
    CClassicView* classic = nullptr;
    CPatternView* grid = nullptr;

    void SetUp() override
    {
        openEditor(754);
        classic = dynamic_cast<CClassicView*>(editor->views.classicView.get());
        grid = dynamic_cast<CPatternView*>(editor->views.patternView.get());
        ASSERT_NE(classic, nullptr);
        ASSERT_NE(grid, nullptr);
        for (int i = 0; i < 90; ++i) editor->timerCallback();  // past the start-up text
    }

    // These return live references to the current pattern and synth, fetched again on each call.
    kov3::Ver303Pattern& pattern() { return processor->synth->current(); }
    kov3::Synth303& synth() { return *processor->synth; }

    // Centre of a key of the classic view.
    juce::Point<float> key(int index) const
    {
        const auto& k = CClassicView::_buttonlist[index];
        return { k.x + k.w / 2, k.y + k.h / 2 };
    }
    void pressKey(int index, bool shift = false)
    {
        const auto p = key(index);
        juce::ModifierKeys mods(juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
        click(*classic, p.x, p.y, mods);
    }
    // Centre of a cell of the pattern grid (scale 1).
    juce::Point<float> cell(int column, int row) const { return grid->cellRect(column, row).getCentre(); }
};

// ---------------------------------------------------------------- classic view

TEST_F(Views, ClassicHitAreasReachBeyondKeysExceptTheSmallOnes)
{
    const auto& c = CClassicView::_buttonlist[0];
    // Five pixels to the left of key 0 still hits key 0, while the same offset from key 28 misses
    // it; key 28 is hit only inside its own area.
    EXPECT_EQ(classic->hitTest({ (int) c.x - 5, (int) (c.y + 5) }), 0);
    const auto& shiftLeft = CClassicView::_buttonlist[28];
    EXPECT_NE(classic->hitTest({ (int) shiftLeft.x - 5, (int) (shiftLeft.y + 5) }), 28);
    EXPECT_EQ(classic->hitTest({ (int) shiftLeft.x + 2, (int) (shiftLeft.y + 2) }), 28);
}

TEST_F(Views, ClassicShiftNoteWritesAndAdvancesOnce)
{
    synth().editStep = 2;
    pressKey(4, true);  // E with Shift
    EXPECT_EQ(pattern().pitch(2), 4);
    EXPECT_EQ((int) synth().editStep, 3);
    EXPECT_EQ((int) synth().autoAdvance, 0);
    // Without Shift the same key cycles the octave in place.
    pressKey(4);
    pressKey(4);
    EXPECT_EQ((int) synth().editStep, 3);
    EXPECT_EQ(pattern().pitch(3), 16);
}

TEST_F(Views, ClassicNextAndBackMoveOneStepPerPressInBothRecordStates)
{
    // Index 19 is NEXT, 18 BACK; the pattern is 16 steps long.
    pattern().setLength(16);
    for (int record : { 0, 1 }) {
        synth().setStepRecord(record);
        synth().editStep = 0;
        for (int expected : { 1, 2, 3 }) {
            pressKey(19);
            EXPECT_EQ((int) synth().editStep, expected) << "record " << record;
        }
        pressKey(18);
        EXPECT_EQ((int) synth().editStep, 2) << "record " << record;
        // On a 16-step pattern, NEXT from step 15 wraps to 0 and BACK from 0 wraps to 15, whether
        // recording or not.
        synth().editStep = 15;
        pressKey(19);
        EXPECT_EQ((int) synth().editStep, 0) << "NEXT wraps, record " << record;
        pressKey(18);
        EXPECT_EQ((int) synth().editStep, 15) << "BACK wraps, record " << record;
    }
}

TEST_F(Views, ClassicProgrammingWithNoteKeysAndNextFillsConsecutiveSteps)
{
    // The hardware way: a note key sets the pitch at the cursor and NEXT
    // moves on, so notes land on steps 0, 1, 2, ...
    pattern().setLength(16);
    synth().setStepRecord(0);
    synth().autoAdvance = 0;
    const int keys[] = { 2, 4, 5, 7 };  // D E F G
    for (int k : keys) {
        pressKey(k);
        pressKey(19);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pattern().pitch(i), keys[i]) << i;
    // Four presses of NEXT leave the cursor just past the last note written.
    EXPECT_EQ((int) synth().editStep, 4);
}

TEST_F(Views, ClassicFlagKeysToggleTheCursorStep)
{
    synth().editStep = 5;
    const std::pair<int, std::uint16_t> keys[] = { { 17, StepBits::gate }, { 15, StepBits::accent },
                                                   { 16, StepBits::slide }, { 13, StepBits::down }, { 14, StepBits::up } };
    for (auto [index, bit] : keys) {
        const auto before = pattern();
        pressKey(index);
        // Each flag key flips only its own bit of the cursor step, so XOR with that bit is the
        // expected word.
        EXPECT_EQ(pattern().steps[5], (std::uint16_t) (before.steps[5] ^ bit)) << index;
        EXPECT_EQ(pattern().steps[4], before.steps[4]) << "only the cursor step changes";
        EXPECT_EQ(pattern().steps[6], before.steps[6]) << "only the cursor step changes";
    }
}

TEST_F(Views, ClassicLengthDragAndRepeat)
{
    const juce::Point<float> lengthArea { 98, 80 };
    pattern().setLength(16);
    drag(*classic, lengthArea, lengthArea + juce::Point<float>(0, -20), 4);
    // Dragging 20 pixels up lengthens 16 to 21, and dragging 100 pixels down stops at the minimum
    // length of 1.
    EXPECT_EQ(pattern().length(), 21);
    drag(*classic, lengthArea, lengthArea + juce::Point<float>(0, 100), 4);
    EXPECT_EQ(pattern().length(), 1);

    // Held "length +": one step at the press, then one per tick after nine.
    pattern().setLength(50);
    const auto plus = key(24);
    classic->mouseDown(mouseAt(*classic, plus.x, plus.y));
    // The press itself adds one step, 50 to 51; the next nine idle ticks add nothing, and the
    // tenth adds one more.
    EXPECT_EQ(pattern().length(), 51);
    for (int i = 0; i < 9; ++i) classic->onIdle(true);
    EXPECT_EQ(pattern().length(), 51);
    classic->onIdle(true);
    EXPECT_EQ(pattern().length(), 52);
    for (int i = 0; i < 30; ++i) classic->onIdle(true);
    // Thirty more ticks would reach 82, but the length stops at 64.
    EXPECT_EQ(pattern().length(), 64);
    classic->mouseUp(mouseAt(*classic, plus.x, plus.y));
}

TEST_F(Views, ClassicLampsFollowTheCursorStep)
{
    const juce::Colour red(0xffff0000), yellow(0xffffff00);
    struct Case { int pitch; int lamp; juce::Colour colour; int upperC; juce::Colour upperColour; };
    // From these cases: pitch 4 lights lamp 4 in the lit colour, 30 lights lamp 6 in yellow, 12
    // lights lamp 0 in red together with lamp 12, and 36 lights only lamp 12, in yellow.
    const Case cases[] = { { 30, 6, yellow, -1, {} }, { 12, 0, red, 12, editor->litColour() },
                           { 36, -1, {}, 12, yellow }, { 4, 4, editor->litColour(), -1, {} } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        synth().editStep = 7;
        pattern().setPitch(7, c.pitch);
        CClassicView::Lamp lamps[21];
        classic->lampStates(lamps);
        for (int i = 0; i < 13; ++i) {
            const bool expected = i == c.lamp || i == c.upperC;
            EXPECT_EQ(lamps[i].lit, expected) << i;
        }
        if (c.lamp >= 0) EXPECT_EQ(lamps[c.lamp].colour, c.colour);
        if (c.upperC >= 0) EXPECT_EQ(lamps[12].colour, c.upperColour);
    }
    pattern().setFlag(7, StepBits::accent, true);
    CClassicView::Lamp lamps[21];
    classic->lampStates(lamps);
    EXPECT_TRUE(lamps[15].lit);
    synth().editStep = 8;
    classic->lampStates(lamps);
    // Lamp 15 follows the accent of whichever step is under the cursor.
    EXPECT_EQ(lamps[15].lit, pattern().has(8, StepBits::accent));
}

TEST_F(Views, ClassicNotesAuditionOnlyWhileStopped)
{
    synth().editStep = 0;
    pressKey(7);  // G, pressed and released
    EXPECT_EQ(pattern().pitch(0), 7);
    // The note sounds only while the key is held; after the release the audition note is back at
    // -1.
    EXPECT_EQ(classic->auditionNote, -1);
    const auto g = key(7);
    classic->mouseDown(mouseAt(*classic, g.x, g.y));
    // G again raises the step an octave; the new pitch sounds.
    EXPECT_EQ(pattern().pitch(0), 19);
    // The held note sounds at pitch + 36: 19 + 36 = 55.
    EXPECT_EQ(classic->auditionNote, 19 + 36);
    classic->mouseUp(mouseAt(*classic, g.x, g.y));
    synth().startSequencer();
    classic->mouseDown(mouseAt(*classic, g.x, g.y));
    // While the sequencer runs, pressing a key still edits the step but nothing is auditioned.
    EXPECT_EQ(classic->auditionNote, -1);
    classic->mouseUp(mouseAt(*classic, g.x, g.y));
}

TEST_F(Views, ClassicClearIsUndoable)
{
    pattern().setLength(8);
    for (int i = 0; i < 8; ++i) pattern().steps[i] = kov3::Ver303Pattern::withPitch(StepBits::accent, i + 3);
    const auto before = pattern();
    pressKey(20);
    EXPECT_EQ(editor->undoLabel(), "Clear Pattern");
    // CLEAR leaves each step holding the word 0x0100 and shows a tip; Shift+CLEAR leaves 0
    // instead.
    EXPECT_EQ(pattern().steps[3], 0x0100);
    EXPECT_EQ(editor->patchDisplay->message, "Tip: Use Shift+Clear to set all notes off");
    editor->undo();
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
    // After the undo the history has no entry left.
    EXPECT_TRUE(editor->undoLabel().isEmpty());
    pressKey(20, true);
    EXPECT_EQ(pattern().steps[3], 0);
}

// ---------------------------------------------------------------- pattern view

TEST_F(Views, GridClickTogglesOneFlagAndDragPaintsTheOpposite)
{
    const struct { int row; std::uint16_t bit; } rows[] = { { 2, StepBits::gate }, { 3, StepBits::down },
                                                            { 4, StepBits::up }, { 5, StepBits::accent }, { 6, StepBits::slide } };
    for (const auto& r : rows) {
        const auto before = pattern();
        const auto p = cell(5, r.row);
        click(*grid, p.x, p.y);
        // Only step 5 may change, and only in the bit that belongs to the clicked row.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(pattern().steps[i], i == 5 ? (std::uint16_t) (before.steps[i] ^ r.bit) : (std::uint16_t) before.steps[i])
                << "row " << r.row << " step " << i;
    }
    // Gate of step 5 was on (a fresh pattern): a drag from it clears 5..9.
    for (int i = 0; i < 16; ++i) pattern().setFlag(i, StepBits::gate, true);
    // The drag starts on a gate that is on, so every cell it passes is set off; steps 4 and 10,
    // outside the drag, keep their gates.
    drag(*grid, cell(5, 2), cell(9, 2), 8);
    for (int i = 5; i <= 9; ++i) EXPECT_FALSE(pattern().has(i, StepBits::gate)) << i;
    EXPECT_TRUE(pattern().has(10, StepBits::gate));
    EXPECT_TRUE(pattern().has(4, StepBits::gate));
}

TEST_F(Views, GridPitchDragsAndTranspose)
{
    pattern().setPitch(2, 10);
    drag(*grid, cell(2, 1), cell(2, 1) + juce::Point<float>(0, -40), 4);
    // Dragging 40 pixels up raises 10 to 20; the larger drags stop at the pitch range's ends, 36
    // and -12.
    EXPECT_EQ(pattern().pitch(2), 20);
    drag(*grid, cell(2, 1), cell(2, 1) + juce::Point<float>(0, -200), 10);
    EXPECT_EQ(pattern().pitch(2), 36);
    drag(*grid, cell(2, 1), cell(2, 1) + juce::Point<float>(0, 400), 10);
    EXPECT_EQ(pattern().pitch(2), -12);

    pattern().setLength(16);
    for (int i = 0; i < 16; ++i) pattern().setPitch(i, i);
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto from = cell(0, 1);
    grid->mouseDown(mouseAt(*grid, from.x, from.y, shift));
    grid->mouseDrag(mouseAt(*grid, from.x, from.y + 8, shift, 1, from));
    grid->mouseUp(mouseAt(*grid, from.x, from.y + 8, shift, 1, from));
    // A Shift drag of 8 pixels down transposes every step by -2, instead of changing one pitch.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pattern().pitch(i), i - 2) << i;
}

TEST_F(Views, GridCtrlClickDuplicatesAStep)
{
    pattern().setLength(16);
    for (int i = 0; i < 16; ++i) pattern().steps[i] = kov3::Ver303Pattern::withPitch(StepBits::gate, i);
    const auto p = cell(3, 1);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    grid->mouseDown(mouseAt(*grid, p.x, p.y, ctrl));
    grid->mouseUp(mouseAt(*grid, p.x, p.y, ctrl));
    // Ctrl-click on step 3 inserts a copy after it and shifts the rest right; the last pitch, 15,
    // falls outside the 16 steps.
    const int expected[16] = { 0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 };
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pattern().pitch(i), expected[i]) << i;
}

TEST_F(Views, GridLengthButtonDragAndClearWithUndo)
{
    pattern().setLength(16);
    const juce::Point<float> lengthButton { 23, 112 };
    drag(*grid, lengthButton, lengthButton + juce::Point<float>(0, -40), 4);
    // Here 40 pixels up lengthens 16 to 26; the extreme drags stop at 1 and 64.
    EXPECT_EQ(pattern().length(), 26);
    drag(*grid, lengthButton, lengthButton + juce::Point<float>(0, 1000), 4);
    EXPECT_EQ(pattern().length(), 1);
    drag(*grid, lengthButton, lengthButton + juce::Point<float>(0, -1000), 4);
    EXPECT_EQ(pattern().length(), 64);

    pattern().setLength(16);
    pattern().setShuffle(8);
    pattern().setTriplet(true);
    for (int i = 0; i < 20; ++i) pattern().steps[i] = kov3::Ver303Pattern::withPitch(StepBits::slide, 7);
    const auto before = pattern();
    // The pointer is moved over the clear button before the click, as a real pointer would be.
    grid->mouseMove(mouseAt(*grid, 23, 67));
    click(*grid, 23, 67);
    EXPECT_FALSE(pattern().triplet());
    EXPECT_EQ(pattern().shuffle(), 8);
    EXPECT_EQ(pattern().length(), 16);
    // The clear keeps shuffle and length, turns triplet off, and rewrites only the steps inside
    // the length: step 16 keeps its slide word.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pattern().steps[i], 0x0100) << i;
    EXPECT_EQ(pattern().steps[16], before.steps[16]);
    EXPECT_EQ(editor->undoLabel(), "Clear Pattern");
    editor->undo();
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
}

TEST_F(Views, GridPagesScrollWithinTheBank)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = -1.0f;
    for (int i = 0; i < 60; ++i) grid->mouseWheelMove(mouseAt(*grid, 300, 60), wheel);
    // Sixty wheel moves to the left leave the page offset at 47, while clicks to the right of the
    // thumb reach 48, which shows steps 48..63 of the 64.
    EXPECT_EQ(grid->pageOffset, 47);
    grid->pageOffset = 0;
    // Jumps right of the thumb reach the last page.
    for (int i = 0; i < 5; ++i) {
        grid->mouseMove(mouseAt(*grid, 600, 130));
        click(*grid, 600, 130);
    }
    EXPECT_EQ(grid->pageOffset, 48);
    // The grid then edits steps 49..64.
    const auto before = pattern().has(48 + 3, StepBits::accent);
    const auto p = cell(3, 5);
    click(*grid, p.x, p.y);
    // With offset 48, column 3 edits step 51.
    EXPECT_NE(pattern().has(51, StepBits::accent), before);
}

TEST_F(Views, GridPianoRollDrawsPitchesAcrossSteps)
{
    grid->pianoRoll = true;
    // Twelve idle ticks let the piano roll's animation run until its amount reaches 1.
    for (int i = 0; i < 12; ++i) grid->onIdle(true);
    EXPECT_DOUBLE_EQ(grid->pianoRollAmount, 1.0);
    // y 44 is the top of the lane (pitch 36), y 122 its bottom (-12).
    drag(*grid, { cell(0, 1).x, 44.0f + 78.0f / 2 }, { cell(4, 1).x, 44.0f + 78.0f / 2 }, 8);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(pattern().pitch(i), 12) << i;
    click(*grid, cell(6, 1).x, 44);
    EXPECT_EQ(pattern().pitch(6), 36);
}

}
