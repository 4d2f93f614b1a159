// The randomizer view: controls into settings, generation from a seed,
// seed history, apply with undo, and learned controllers moving it.
#include "EditorTestHelpers.h"
#include "editor/RandomizerView.h"
#include "tests/processor/TestHelpers.h"

using namespace kov3test;

namespace {

// Fixture that opens the editor, finds the randomizer view and brings it up by setting
// SelectedView to 3 and running one timer tick, so clicks land on visible controls.
struct Randomizer : EditorTest
{
    CAdvancedRandomView* view = nullptr;

    void SetUp() override
    {
        openEditor(754);
        view = dynamic_cast<CAdvancedRandomView*>(editor->views.randomView.get());
        ASSERT_NE(view, nullptr);
        processor->SelectedView = 3;
        editor->timerCallback();
    }

    // scaledRect maps a control's rectangle into the view's current coordinates, so clicking its
    // centre works at any editor size.
    juce::Point<float> centreOf(int tag) { return view->scaledRect(*view->getControlWithTag(tag)).getCentre(); }
    void press(int tag) { const auto p = centreOf(tag); click(*view, p.x, p.y); }
    kov3::Ver303Pattern& pattern() { return processor->synth->current(); }
};

TEST_F(Randomizer, ControlsChangeNothingWhileApplyIsOff)
{
    const auto before = pattern();
    const int upperBefore = processor->randomizerSettings.upperRange;
    press(106 + 4);  // scale E
    press(120);      // +1 octave
    const auto slider = view->scaledRect(*view->getControlWithTag(102));
    click(*view, slider.getCentreX(), slider.getY() + slider.getHeight() * 0.25f);
    // Byte comparison of the whole pattern: with apply off, changing settings must leave every
    // step untouched.
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
    EXPECT_EQ((int) processor->randomizerSettings.scale[4], 1);
    // The octave button toggles upperRange between 0 and 1 rather than setting it.
    EXPECT_EQ((int) processor->randomizerSettings.upperRange, 1 - upperBefore);
    // A click a quarter of the way down the slider gives 75, so the slider's top end is its
    // highest value.
    EXPECT_EQ((int) processor->randomizerSettings.gateDensity, 75);
    // Moving a control also makes its tag the MIDI learn target.
    EXPECT_EQ((int) processor->midiLearnTarget, 102);
}

TEST_F(Randomizer, ViewAndMidiPathGenerateTheSamePattern)
{
    auto& r = processor->randomizerSettings;
    r.seed = 4242;
    pattern().setLength(16);
    press(123);  // apply on: generates from the seed
    ASSERT_EQ((int) r.apply, 1);
    const auto fromView = pattern();
    EXPECT_EQ(editor->undoLabel(), "Randomize Pattern");

    // The same settings through a learned controller (apply, value 127).
    auto other = makeProcessor();
    // Copy the settings but with apply off, so CC 123 at 127 switches apply on and generates, just
    // as the button does.
    other->randomizerSettings = r;
    other->randomizerSettings.apply = 0;
    other->synth->current().setLength(16);
    other->handleMidiCC(123, 127);
    // Both paths must produce byte-identical patterns from seed 4242 and length 16.
    EXPECT_EQ(std::memcmp(&fromView, &other->synth->current(), sizeof(fromView)), 0);

    // Twice the same seed: the same pattern.
    press(124);
    // Remember the seed that button 124 produced, to show below that it differs from 4242.
    const int next = r.seed;
    press(125);
    EXPECT_EQ(std::memcmp(&fromView, &pattern(), sizeof(fromView)), 0) << "Prev returns the previous pattern";
    EXPECT_EQ((int) r.seed, 4242);
    EXPECT_NE(next, 4242);
    // A second Prev with nothing left in the history keeps seed 4242.
    press(125);  // empty history: nothing changes
    EXPECT_EQ((int) r.seed, 4242);
}

TEST_F(Randomizer, ApplyThenUndoRestoresThePattern)
{
    // A known, non-random pattern: every step gated with pitch equal to its index, so any
    // randomisation visibly changes it.
    for (int i = 0; i < 16; ++i) pattern().steps[i] = kov3::Ver303Pattern::withPitch(kov3::StepBits::gate, i);
    const auto before = pattern();
    press(123);
    EXPECT_NE(std::memcmp(&before, &pattern(), sizeof(before)), 0);
    // Undo restores the pattern and also turns apply back off.
    editor->undo();
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
    EXPECT_EQ((int) processor->randomizerSettings.apply, 0);
    // The control only picks up apply's new value on the next timer tick.
    editor->timerCallback();
    EXPECT_EQ(view->getControlWithTag(123)->value, 0.0f);
}

TEST_F(Randomizer, LearnedControllersMoveTheControls)
{
    processor->handleMidiCC(101, 127);  // note density 100 %: slider at the top
    processor->handleMidiCC(105, 127);  // root 11
    processor->handleMidiCC(110, 127);  // scale E on
    editor->timerCallback();
    // Density 100 % reads as value 0, the top of the slider, while label 126 shows the percentage.
    EXPECT_FLOAT_EQ(view->getControlWithTag(101)->value, 0.0f);
    EXPECT_STREQ(view->getControlWithTag(126)->label, "100%");
    // The root control holds root / 11, so scaling by 11 gives back the root number.
    EXPECT_EQ((int) (view->getControlWithTag(105)->value * 11.0f), 11);
    EXPECT_EQ(view->getControlWithTag(110)->value, 1.0f);
}

}
