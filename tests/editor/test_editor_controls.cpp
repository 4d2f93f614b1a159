// Widgets, custom displays, the panel displays and the binding of the panel
// to the processor, driven with synthetic mouse events.
#include "EditorTestHelpers.h"
#include "editor/SkinConfig.h"
#include "tests/processor/TestHelpers.h"

using namespace kov3test;

namespace {

// ---------------------------------------------------------------- film strips and widgets

TEST(BitmapWidgets, KnobFramesFollowTheValue)
{
    // The strip is 10 pixels wide and holds 63 frames of 10 pixels each stacked vertically, 630
    // pixels in all.
    juce::Image strip(juce::Image::ARGB, 10, 63 * 10, true);
    CBitmapSlider knob(&strip, 63);
    knob.setRange(0.0, 1.0, 0.001);
    // The frame is the value times the last frame index, truncated: 0.5 * 62 = 31, and 0.999 * 62
    // = 61.94 gives 61, not 62.
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.5, 31 }, { 1.0, 62 }, { 0.999, 61 } };
    for (auto [value, frame] : cases) {
        knob.setValue(value, juce::dontSendNotification);
        EXPECT_EQ(knob.frameIndex(), frame) << value;
    }
    // The frame height is derived from the strip: 630 / 63 = 10.
    EXPECT_EQ(knob.frameHeight, 10);
}

TEST(BitmapWidgets, SwitchAlwaysUsesTwoFramesAndSnaps)
{
    // This strip is 76 pixels high, so two frames make 38 pixels each.
    juce::Image strip(juce::Image::ARGB, 58, 76, true);
    WidgetRow row = widgets_front[1];
    // The row asks for 5 frames so that the test shows the switch ignores the count it is given.
    row.frames = 5;
    auto sw = createFrontWidget(row, &strip);
    EXPECT_EQ(sw->frames, 2);
    EXPECT_EQ(sw->frameHeight, 38);
    // 0.7 snaps up to 1.0 and shows the second frame.
    sw->setValue(0.7, juce::dontSendNotification);
    EXPECT_EQ(sw->getValue(), 1.0);
    EXPECT_EQ(sw->frameIndex(), 1);
}

struct RecordingListener : ValueChangedListener
{
    // Holds each (tag, value) report in the order it arrived, so the test can compare the whole
    // sequence.
    std::vector<std::pair<int, float>> calls;
    void valueChanged(int tag, float value) override { calls.emplace_back(tag, value); }
};

TEST(BitmapWidgets, RockerReportsEachPositionChangeOnce)
{
    CBitmapRocker rocker(nullptr, 3);
    // The rocker is 20 pixels high: y 2 and 3 fall in the upper half and y 15 in the lower half.
    rocker.setBounds(0, 0, 19, 20);
    rocker.tag = 1000;
    RecordingListener l;
    rocker.listener = &l;
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    rocker.mouseDown(mouseAt(rocker, 5, 2));
    // A drag that stays in the same half must not report again.
    rocker.mouseDrag(mouseAt(rocker, 5, 3));   // same half: nothing
    rocker.mouseDrag(mouseAt(rocker, 5, 15));  // lower half
    rocker.mouseUp(mouseAt(rocker, 5, 15));
    rocker.mouseDown(mouseAt(rocker, 5, 15));
    // Press in the upper half reports 0, the drag into the lower half reports 2, the release
    // reports 1, and a new press in the lower half reports 2 again. The first drag adds nothing.
    const std::vector<std::pair<int, float>> expected { { 1000, 0.0f }, { 1000, 2.0f }, { 1000, 1.0f }, { 1000, 2.0f } };
    EXPECT_EQ(l.calls, expected);
}

TEST(BitmapWidgets, StickerZoomNeverBelowATenth)
{
    CBitmapSticker sticker(nullptr, 1);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -5.0f;
    // Three wheel moves of -5 go far below a tenth, yet the zoom stops at 0.1.
    for (int i = 0; i < 3; ++i) sticker.mouseWheelMove(mouseAt(sticker, 1, 1), wheel);
    EXPECT_FLOAT_EQ(sticker.zoom, 0.1f);
}

TEST(BitmapWidgets, MissingStripLeavesAnOperableBlankKnob)
{
    // No strip is given, so the knob has no frames to draw but must still take input.
    auto knob = createFrontWidget(widgets_front[4], nullptr);
    knob->setBounds(0, 0, 45, 45);
    // Dragging 50 pixels upwards must raise the value from its start.
    drag(*knob, { 20, 20 }, { 20, -30 });
    EXPECT_GT(knob->getValue(), 0.0);
    juce::Image canvas(juce::Image::ARGB, 45, 45, true);
    juce::Graphics g(canvas);
    knob->paint(g);
    // With no strip, painting leaves the canvas transparent even at its centre.
    EXPECT_EQ(canvas.getPixelAt(22, 22).getAlpha(), 0);
}

// ---------------------------------------------------------------- custom displays

struct ProbeDisplay : MyCustomDisplay
{
    // Each reported value change, as (tag, value), in arrival order.
    std::vector<std::pair<int, float>> changes;
    // Tags of the buttons clicked, in order.
    std::vector<int> clicks;
    void buttonClicked(int tag) override { clicks.push_back(tag); }
    void valueChanged(int tag, float v) override { changes.emplace_back(tag, v); }
};

TEST(CustomDisplay, OverlappingControlsTheLaterOneWins)
{
    ProbeDisplay d;
    d.setBounds(0, 0, 200, 100);
    // The two buttons overlap between x 30 and 60. The click at x 40 lands on both, but only the
    // one added later reports, and only once.
    d.addControl(1, MyCustomDisplay::button, 10, 10, 50, 20, "under", 0);
    d.addControl(2, MyCustomDisplay::button, 30, 10, 50, 20, "over", 0);
    click(d, 40, 15);
    ASSERT_EQ(d.clicks.size(), 1u);
    EXPECT_EQ(d.clicks[0], 2);
    // An unknown tag gives nullptr rather than some other control.
    EXPECT_EQ(d.getControlWithTag(99), nullptr);
}

TEST(CustomDisplay, KnobDragDownHundredPixelsFromFullGivesAQuarter)
{
    // From 1.0, a drag of 100 pixels down gives 0.25, so the knob loses 0.0075 per pixel. A drag
    // of 200 pixels would reach -0.5 and is clamped to 0.
    for (auto [pixels, expected] : { std::pair<float, float> { 100, 0.25f }, { 200, 0.0f } }) {
        ProbeDisplay d;
        d.setBounds(0, 0, 200, 400);
        d.addControl(7, MyCustomDisplay::simpleKnob, 10, 10, 40, 40, "", 1.0f);
        drag(d, { 30, 30 }, { 30, 30 + pixels });
        EXPECT_NEAR(d.getControlWithTag(7)->value, expected, 1e-5f);
        // The listener's last report must match the stored value, including when the value is
        // clamped.
        EXPECT_NEAR(d.changes.back().second, expected, 1e-5f);
    }
}

TEST(CustomDisplay, ToggleSwitchPositionsAcrossItsWidth)
{
    // The switch spans x 10 to 70. Clicks at offsets 0, 30 and 60 into it give positions 0, 1 and
    // 2.
    const std::pair<float, float> cases[] = { { 10, 0 }, { 40, 1 }, { 70, 2 } };
    for (auto [x, expected] : cases) {
        ProbeDisplay d;
        d.setBounds(0, 0, 200, 100);
        d.addControl(3, MyCustomDisplay::toggleSwitch, 10, 10, 60, 12, "", 0);
        click(d, x, 15);
        EXPECT_EQ(d.getControlWithTag(3)->value, expected) << x;
    }
}

TEST(CustomDisplay, DoubleClickOnSimpleKnobResetsToHalf)
{
    ProbeDisplay d;
    d.setBounds(0, 0, 200, 100);
    d.addControl(4, MyCustomDisplay::simpleKnob, 10, 10, 40, 40, "", 0.9f);
    // A mouse-down with a click count of 2 counts as a double-click. It resets the knob from 0.9
    // to 0.5 and reports the new value.
    d.mouseDown(mouseAt(d, 30, 30, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ(d.getControlWithTag(4)->value, 0.5f);
    EXPECT_FLOAT_EQ(d.changes.back().second, 0.5f);
}

TEST(CustomDisplay, FullDisplayRefusesFurtherControls)
{
    MyCustomDisplay d;
    // Every slot up to maxControls must be accepted.
    for (int i = 0; i < MyCustomDisplay::maxControls; ++i) ASSERT_NE(d.addControl(i, 0, 0, 0, 1, 1, "", 0), nullptr);
    // One more control is refused with nullptr, and the count does not grow past the limit.
    EXPECT_EQ(d.addControl(500, 0, 0, 0, 1, 1, "", 0), nullptr);
    EXPECT_EQ(d.count, MyCustomDisplay::maxControls);
}

// ---------------------------------------------------------------- the panel

struct Panel : EditorTest
{

    void SetUp() override
    {
        openEditor(0);
    }

    // Runs the editor's timer n times; the tests count display changes in these ticks.
    void ticks(int n) { for (int i = 0; i < n; ++i) editor->timerCallback(); }
    // The text the patch display shows at the moment.
    juce::String text() const { return editor->patchDisplay->message; }
    juce::RangedAudioParameter* param(const char* id) { return processor->parameters.getParameter(id); }
};

TEST_F(Panel, StartupTextThenStatusLine)
{
    // The start-up text shows from the second tick and is still there after 79 ticks.
    ticks(2);
    EXPECT_TRUE(text().startsWith("KOV3 3.3.2.9")) << text();
    ticks(77);
    EXPECT_TRUE(text().startsWith("KOV3 3.3.2.9")) << text();
    ticks(2);
    // By tick 81 it has given way to the status line, which shows the tempo, the mode and the
    // sync.
    EXPECT_EQ(text(), "120 BPM | Pattern | Host Sync");
    processor->MidiOutput = 1;
    processor->SyncMode = 0;
    processor->Tempo = 98.7;
    ticks(1);
    // The tempo is truncated and padded to three places (98.7 shows " 98"). Sync mode 0 shows as
    // Midi Trigger, and MIDI output adds "| M".
    EXPECT_EQ(text(), " 98 BPM | Pattern | Midi Trigger | M");
}

TEST_F(Panel, KnobValuesShowOnTheDisplayUnlessLearning)
{
    ticks(90);
    // A host moving a knob shows nothing and leaves the learn target.
    processor->parameters.getParameter("kParameterVCANoiseLevel")->setValueNotifyingHost(0.2f);
    processor->parameters.getParameter("kParameterCutoff")->setValueNotifyingHost(0.3f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    ticks(1);
    EXPECT_EQ(text(), "120 BPM | Pattern | Host Sync");
    auto* cutoff = editor->findWidget("cutoffKnob");
    // A change made by the user shows the parameter's value at once.
    userSets(*cutoff, 0.5);
    EXPECT_EQ(text(), "Cutoff: 50%");
    // The value stays on the display for 49 more ticks and has given way to the status line after
    // 51.
    ticks(49);
    EXPECT_EQ(text(), "Cutoff: 50%");
    ticks(2);
    EXPECT_EQ(text(), "120 BPM | Pattern | Host Sync");

    userSets(*editor->findWidget("tuningKnob"), 0.75);
    EXPECT_EQ(text(), "Tuning: 75%, +6.0 semitones");

    userSets(*editor->findWidget("waveformSwitch"), 1.0);
    EXPECT_EQ(text(), "Waveform: Square");

    // Learning: the knob becomes the target and the display blinks the
    // learn prompt instead of the value.
    ticks(60);
    processor->midiLearnActive = 1;
    userSets(*editor->findWidget("resonanceKnob"), 0.3);
    // 2 is the index of Resonance.
    EXPECT_EQ((int) processor->midiLearnTarget, 2);
    std::set<juce::String> seen;
    // Over eight ticks the display alternates between two prompts that differ only in the colon,
    // which is how the blink appears.
    for (int i = 0; i < 8; ++i) { ticks(1); seen.insert(text()); }
    EXPECT_EQ(seen, (std::set<juce::String> { "Midi Learn: N/A -> Resonance", "Midi Learn  N/A -> Resonance" }));
    // Mapping controller 74 to parameter 2 makes the learned controller appear in the prompt
    // within eight ticks.
    processor->midiCCMap[74] = 2;
    ticks(8);
    EXPECT_TRUE(text().contains("CC #74 -> Resonance")) << text();
    // The controller overlay names the learned controller on the knob.
    EXPECT_TRUE(editor->findWidget("resonanceKnob")->showText);
    EXPECT_EQ(editor->findWidget("resonanceKnob")->text, "#74");
    // A knob with no learned controller shows N/A.
    EXPECT_EQ(editor->findWidget("cutoffKnob")->text, "N/A");
}

TEST_F(Panel, HostParameterChangesShowAndPanelDragsAreGestures)
{
    auto* cutoff = editor->findWidget("cutoffKnob");
    param("kParameterCutoff")->setValueNotifyingHost(0.8f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
    // The host's value reaches the knob after the dispatch loop runs.
    EXPECT_NEAR(cutoff->getValue(), 0.8, 1e-3);
    // The cutoff knob has 63 frames, so 0.8 * 62 = 49.6 truncates to frame 49.
    EXPECT_EQ(cutoff->frameIndex(), 49);

    struct Gestures : juce::AudioProcessorListener
    {
        std::vector<std::string> log;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
        { if (index == 1) log.push_back("value"); }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
        { if (index == 1) log.push_back("begin"); }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
        { if (index == 1) log.push_back("end"); }
    } host;
    processor->addListener(&host);
    // A drag down must arrive as begin, one or more value changes, and end, so the host can record
    // it as one gesture.
    drag(*cutoff, { 22, 22 }, { 22, 60 });
    processor->removeListener(&host);
    ASSERT_GE(host.log.size(), 3u);
    EXPECT_EQ(host.log.front(), "begin");
    EXPECT_EQ(host.log.back(), "end");
    EXPECT_LT(param("kParameterCutoff")->getValue(), 0.8f);
    EXPECT_EQ(editor->getControlParameterIndex(*cutoff), 1);
    // The volume knob gets -1 from getControlParameterIndex.
    EXPECT_EQ(editor->getControlParameterIndex(*editor->findWidget("volumeKnob")), -1);
}

TEST_F(Panel, RockerStepsAndRepeatsWithinTheBank)
{
    auto* rocker = dynamic_cast<CBitmapRocker*>(editor->findWidget("patternUpDown"));
    ASSERT_NE(rocker, nullptr);
    processor->synth->currentPattern = 5;
    rocker->mouseDown(mouseAt(*rocker, 5, 1));
    // Pressing the upper half steps the pattern up once, straight away.
    EXPECT_EQ((int) processor->synth->currentPattern, 6);
    std::vector<int> seen;
    for (int i = 0; i < 20; ++i) { ticks(1); seen.push_back(processor->synth->currentPattern); }
    // Held: the next step after ten ticks (500 ms), then every second tick.
    EXPECT_EQ(seen[9], 6);
    EXPECT_EQ(seen[10], 7);
    EXPECT_EQ(seen[11], 7);
    EXPECT_EQ(seen[12], 8);
    EXPECT_EQ(seen[14], 9);
    // After release, ten more ticks must not step the pattern again.
    rocker->mouseUp(mouseAt(*rocker, 5, 1));
    const int released = processor->synth->currentPattern;
    ticks(10);
    EXPECT_EQ((int) processor->synth->currentPattern, released);

    processor->synth->currentPattern = 127;
    rocker->mouseDown(mouseAt(*rocker, 5, 1));
    ticks(30);
    rocker->mouseUp(mouseAt(*rocker, 5, 1));
    // While held at 127, thirty ticks of repeating do not step past the top of the bank.
    EXPECT_EQ((int) processor->synth->currentPattern, 127);

    processor->synth->currentPattern = 0;
    rocker->mouseDown(mouseAt(*rocker, 5, (float) rocker->getHeight() - 1));
    rocker->mouseUp(mouseAt(*rocker, 5, (float) rocker->getHeight() - 1));
    // Pressing the lower half at 0 stays at 0.
    EXPECT_EQ((int) processor->synth->currentPattern, 0);
}

TEST_F(Panel, PatternNumberDragWheelRunAndLock)
{
    auto& d = *editor->patternDigits;
    const float w = (float) d.getWidth(), h = (float) d.getHeight();
    processor->synth->currentPattern = 5;
    // One pixel down steps the pattern down.
    drag(d, { w / 2, h / 2 }, { w / 2, h / 2 + 1 }, 1);
    EXPECT_EQ((int) processor->synth->currentPattern, 4);
    processor->synth->currentPattern = 5;
    // One pixel up is not enough to step, but two pixels up step once; the two directions do not
    // step at the same distance.
    drag(d, { w / 2, h / 2 }, { w / 2, h / 2 - 1 }, 1);
    EXPECT_EQ((int) processor->synth->currentPattern, 5);
    drag(d, { w / 2, h / 2 }, { w / 2, h / 2 - 2 }, 1);
    EXPECT_EQ((int) processor->synth->currentPattern, 6);
    // Slot 6 is six semitones above C-2, so the note shows as F#-2; a slot without a name shows
    // "Unnamed Pattern".
    EXPECT_EQ(text(), "Unnamed Pattern(F#-2)");

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.3f;
    // Each wheel move steps one slot, up for positive deltaY and down for negative.
    d.mouseWheelMove(mouseAt(d, w / 2, h / 2), wheel);
    EXPECT_EQ((int) processor->synth->currentPattern, 7);
    wheel.deltaY = -0.3f;
    d.mouseWheelMove(mouseAt(d, w / 2, h / 2), wheel);
    EXPECT_EQ((int) processor->synth->currentPattern, 6);

    // Clicks near the left edge start and stop the sequencer in turn.
    click(d, 2, h / 2);
    EXPECT_EQ((int) processor->synth->running, 1);
    click(d, 2, h / 2);
    EXPECT_EQ((int) processor->synth->running, 0);

    // Clicks near the right edge turn the pattern lock on and off, and the display says which.
    click(d, w - 2, h / 2);
    EXPECT_EQ((int) processor->PatternLock, 1);
    EXPECT_EQ(text(), "Pattern Lock: On");
    click(d, w - 2, h / 2);
    EXPECT_EQ(text(), "Pattern Lock: Off");

    ticks(1);
    // After a tick the digits show the slot zero-padded to three places.
    EXPECT_EQ(d.digits, "006");
}

TEST_F(Panel, PatternNamesShowWithTheirNote)
{
    // Slot 60 is C3 and slot 0 is C-2, so slot 127 is G8.
    const std::pair<int, const char*> notes[] = { { 0, "C-2" }, { 1, "C#-2" }, { 60, "C3" }, { 127, "G8" } };
    for (auto [slot, name] : notes) EXPECT_EQ(kov3ui::patternNoteName(slot), name);
    // Only the file's name, without its folder and extension, is shown, followed by the note in
    // brackets.
    processor->patternNames[60] = "/somewhere/Acid Line.pat";
    processor->synth->currentPattern = 60;
    editor->patternDigits->updatePatchDisplay();
    EXPECT_EQ(text(), "Acid Line(C3)");
}

TEST_F(Panel, ShiftClicksOnTheTextDisplaySwitchModes)
{
    ticks(90);
    auto& d = *editor->patchDisplay;
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // A shift-click near the right end changes the sync shown from Host Sync to Midi Trigger.
    click(d, (float) d.getWidth() - 5, 5, shift);
    ticks(1);
    EXPECT_EQ(text(), "120 BPM | Pattern | Midi Trigger");
    // The sequencer is started so the test can show that a shift-click near the left end, which
    // switches to Note mode, also stops it.
    processor->synth->startSequencer();
    click(d, 5, 5, shift);
    ticks(1);
    EXPECT_EQ(text(), "120 BPM | Note | Midi Trigger");
    EXPECT_EQ((int) processor->synth->running, 0);
}

TEST_F(Panel, EveryClickOnTheMenuButtonOpensTheMenu)
{
    // On the desktop, as in a host, so the menu has a screen to open on.
    juce::DocumentWindow window("panel", juce::Colours::black, 0);
    // The editor is not owned by the window; its content is cleared before the window goes out of
    // scope.
    window.setContentNonOwned(editor.get(), true);
    window.setVisible(true);
    auto& button = *editor->menuButton;
    for (int i = 0; i < 3; ++i) {
        click(button, 10, 10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        // The button must return to 0 after each click, or the next click would not open the menu.
        EXPECT_EQ(button.getValue(), 0.0) << "click " << i;
        // dismissAllActiveMenus returns true only when a menu was open to close.
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "click " << i << " opened no menu";
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }
    window.clearContentComponent();
}

TEST_F(Panel, StatusLightFollowsMidiActivity)
{
    processor->midiActivity = 3;
    ticks(1);
    // Any nonzero MIDI activity lights the light on the next tick.
    EXPECT_EQ(editor->statusLight->getValue(), 1.0);
    processor->midiActivity = 0;
    ticks(1);
    EXPECT_EQ(editor->statusLight->getValue(), 0.0);
}

TEST_F(Panel, StickerPositionIsKeptInBaseUnits)
{
    auto* sticker = editor->findWidget("sticker00005");
    ASSERT_NE(sticker, nullptr);
    // The drag of 20 by 40 pixels is stored as 10 by 20 base units, half the pixel distance, added
    // to the sticker's position of 649, 47.
    drag(*sticker, { 10, 10 }, { 30, 50 }, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    EXPECT_EQ((int) processor->StickerX, 649 + 10);
    EXPECT_EQ((int) processor->StickerY, 47 + 20);
    processor->ShowSticker = 0;
    ticks(1);
    // Clearing ShowSticker hides the sticker on the next tick.
    EXPECT_FALSE(sticker->isVisible());
}

}
