// The computer keyboard on the focused panel and the hover values, through
// the window's own key dispatch (the peer hands keys to the focused
// component, which passes what it does not use to its parents).
#include "EditorTestHelpers.h"
#include "editor/ClassicView.h"
#include "editor/PatternView.h"
#include <cstring>

using namespace kov3test;

namespace {

struct Keyboard : EditorTest
{
    void SetUp() override
    {
        openEditor(754);
        // Ticks the timer ninety times before the window exists, as the journey test does to get
        // past the start-up text, so later checks do not race it.
        for (int i = 0; i < 90; ++i) editor->timerCallback();
        // The editor goes on the desktop because key() below needs a peer, and a component that is
        // not on the desktop has none.
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
        editor->toFront(true);
        // A click anywhere on the panel gives it the keyboard.
        auto* grid = editor->views.classicView.get();
        grid->setVisible(true);
        // The click goes through the panel's own mouse handling; grabKeyboardFocus then makes sure
        // the focus is set before the test checks it.
        click(*editor, 300.0f, 40.0f);
        editor->grabKeyboardFocus();
        // Lets the window's appearance and focus messages be delivered before any key is sent.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    void TearDown() override
    {
        // A test may have reset the editor, so the window is only removed when one is still held,
        // before the base fixture's teardown.
        if (editor != nullptr) editor->removeFromDesktop();
        EditorTest::TearDown();
    }
    void key(int code, juce::ModifierKeys mods = {})
    {
        auto* peer = editor->getPeer();
        ASSERT_NE(peer, nullptr);
        // A key code with modifiers and no text character; the peer hands it to the focused
        // component, and each parent gets what a child does not use.
        peer->handleKeyPress(juce::KeyPress(code, mods, 0));
    }
    // A reference to the live pattern, so the checks read what the synth will play.
    kov3::Ver303Pattern& pattern() { return processor->synth->current(); }
};

TEST_F(Keyboard, AFocusedPanelTakesALineFromTheKeysAndStartsIt)
{
    ASSERT_TRUE(editor->hasKeyboardFocus(true));
    pattern().setLength(16);
    processor->synth->editStep = 0;
    // D, F, G#, up-octave A#, each written at the cursor, then Right.
    const int keys[] = { 'S', 'F', 'Y', 'U' };
    for (int k : keys) {
        key(k);
        // Reports the letter as released before Right, as between two real key presses.
        editor->keyStateChanged(false);
        key(juce::KeyPress::rightKey);
    }
    // After four letters and four Rights the cursor sits on zero-based step 4, which the checks
    // below confirm.
    key('X');  // UP on the step under the cursor (step 5)
    EXPECT_EQ(pattern().pitch(0), 2);
    EXPECT_EQ(pattern().pitch(1), 5);
    EXPECT_EQ(pattern().pitch(2), 8);
    EXPECT_EQ(pattern().pitch(3), 10);
    EXPECT_EQ((int) processor->synth->editStep, 4);
    EXPECT_TRUE(pattern().has(4, kov3::StepBits::up));
    // Left moves the cursor back by one, from 4 to 3.
    key(juce::KeyPress::leftKey);
    EXPECT_EQ((int) processor->synth->editStep, 3);

    EXPECT_EQ((int) processor->synth->running, 0);
    // Space toggles the sequencer both ways.
    key(juce::KeyPress::spaceKey);
    EXPECT_EQ((int) processor->synth->running, 1);
    key(juce::KeyPress::spaceKey);
    EXPECT_EQ((int) processor->synth->running, 0);
}

TEST_F(Keyboard, UndoAndRedoFromTheKeyboardAndTheMenu)
{
    // All sixteen steps get pitch 7, so the clear is visible in the bytes.
    for (int i = 0; i < 16; ++i) pattern().setPitch(i, 7);
    const auto before = pattern();
    auto* classic = dynamic_cast<CClassicView*>(editor->views.classicView.get());
    // pressKey with the shift flag, followed by releaseKey, stands for one Shift-click on CLEAR.
    classic->pressKey(20, true);  // Shift+CLEAR: every note off
    classic->releaseKey();
    const auto cleared = pattern();
    // memcmp compares the pattern's raw bytes, so every field counts, not only the pitches.
    ASSERT_NE(std::memcmp(&before, &cleared, sizeof before), 0);
    key('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof before), 0);
    EXPECT_EQ(editor->redoLabel(), "Clear Pattern");
    // Ctrl+Shift+Z and Ctrl+Y must both redo; the undo between them keeps each check starting from
    // the same state.
    key('z', juce::ModifierKeys(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(std::memcmp(&cleared, &pattern(), sizeof before), 0);
    key('z', juce::ModifierKeys::ctrlModifier);
    key('y', juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ(std::memcmp(&cleared, &pattern(), sizeof before), 0);
    // The menu names both.
    editor->menu.select(6);
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof before), 0);
    editor->menu.select(9);
    EXPECT_EQ(std::memcmp(&cleared, &pattern(), sizeof before), 0);
}

TEST_F(Keyboard, EveryControlNamesItsValueOnHover)
{
    processor->parameters.getParameter("kParameterCutoff")->setValueNotifyingHost(0.62f);
    // 0.5 plus 0.3/24 is expected to read as +0.3 semitones, so the knob spans 24 semitones around
    // its middle.
    processor->parameters.getParameter("kParameterTuning")->setValueNotifyingHost(0.5f + 0.3f / 24.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    // The ticks let the editor copy the new values into its widgets' tooltips.
    for (int i = 0; i < 10; ++i) editor->timerCallback();
    EXPECT_EQ(editor->findWidget("cutoffKnob")->getTooltip(), "Cutoff 62 %");
    EXPECT_EQ(editor->findWidget("tuningKnob")->getTooltip(), "Tuning +0.3 semitones");
    EXPECT_EQ(editor->findWidget("waveformSwitch")->getTooltip(), "Waveform Saw");
    // Every widget except the one named sticker00005 must carry a tooltip.
    for (int i = 0; i < editor->widgetCount; ++i)
        if (editor->widgets[i]->getName() != "sticker00005")
            EXPECT_TRUE(editor->widgets[i]->getTooltip().isNotEmpty()) << editor->widgets[i]->getName();

    // Moving the front highpass knob makes it the learn target.
    userSets(*editor->findWidget("highpassKnob"), 0.3);
    EXPECT_EQ((int) processor->midiLearnTarget, 8);

    // A grid cell names its step.
    auto* grid = dynamic_cast<CPatternView*>(editor->views.patternView.get());
    pattern().steps[0] = kov3::Ver303Pattern::withPitch(kov3::StepBits::gate | kov3::StepBits::accent | kov3::StepBits::up, 2);
    const auto cell = grid->cellRect(0, 2).getCentre();
    // The mouse is moved to the centre of the cell the view's own cellRect gives for (0, 2).
    grid->mouseMove(mouseAt(*grid, cell.x, cell.y, {}));
    EXPECT_EQ(grid->getTooltip(), "Step 1: " + juce::String(kov3::noteName(50)) + ", up, accent");

    // The tip as a user sees it, kept as a picture.
    editor->tooltipWindow->displayTip(editor->findWidget("cutoffKnob")->getScreenBounds().getCentre(),
                                      editor->findWidget("cutoffKnob")->getTooltip());
    EXPECT_TRUE(editor->tooltipWindow->isVisible());
    // The picture is written only when KOV3X_ARTEFACTS is set; otherwise the test ends with the
    // visibility check.
    const char* dir = std::getenv("KOV3X_ARTEFACTS");
    if (dir != nullptr) {
        const auto file = juce::File(dir).getChildFile("tooltip-cutoff.png");
        // A JUCE FileOutputStream appends to an existing file, so the old picture is deleted
        // first.
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f), out);
    }
}

}
