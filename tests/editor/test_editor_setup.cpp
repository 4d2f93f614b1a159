// The setup view: switches, captions, bound knobs, shuffle and tempo.
#include "EditorTestHelpers.h"
#include "editor/SetupView.h"
#include "tests/processor/TestHelpers.h"
#include "processor/SettingsTable.h"

using namespace kov3test;

namespace {

struct Setup : EditorTest
{
    CSetupView* view = nullptr;

    void SetUp() override
    {
        // The number passed to openEditor is used as it stands; each fixture in these tests opens
        // its editor the same way.
        openEditor(754);
        view = dynamic_cast<CSetupView*>(editor->views.setupView.get());
        ASSERT_NE(view, nullptr);
        // Selects view 4, then ticks once so the editor's timer callback runs with the new
        // selection before any click; the first test checks that the setup view is then visible.
        processor->SelectedView = 4;
        tick();
    }
    // Runs the editor's timer callback n times, then pumps the message loop for 5 ms so that
    // posted messages are delivered; values changed directly on the processor reach the controls
    // only through this.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) editor->timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    // Walks the controls in order and counts those carrying the tag, returning the scaled centre
    // of the nth match; index 0 is the switch and index 1 its caption, so centreOf(100, 1) is the
    // second control tagged 100. A missing tag records a non-fatal failure and returns the origin,
    // so the test goes on and fails at its next check.
    juce::Point<float> centreOf(int tag, int nth = 0)
    {
        int seen = 0;
        for (int i = 0; i < view->count; ++i)
            if (view->controls[i].tag == tag && seen++ == nth) return view->scaledRect(view->controls[i]).getCentre();
        ADD_FAILURE() << "no control " << tag;
        return {};
    }
    // Linear search of the view's sliders by component name; returns null when none matches, which
    // callers either assert on or cast.
    juce::Slider* knob(const char* name)
    {
        for (auto* s : view->sliders)
            if (s->getName() == name) return s;
        return nullptr;
    }
};

TEST_F(Setup, EverySwitchAndItsCaptionToggleTheirSetting)
{
    EXPECT_TRUE(view->isVisible());
    // A pointer to member lets one loop drive all seven settings through the same click-and-check
    // steps.
    struct Row { int tag; PluginProcessor::Int PluginProcessor::*setting; };
    const Row rows[] = { { 100, &PluginProcessor::UseVibrato }, { 101, &PluginProcessor::VCAClicks },
                         { 102, &PluginProcessor::VCANoise },   { 103, &PluginProcessor::SyncMode },
                         { 104, &PluginProcessor::MidiMode },   { 105, &PluginProcessor::VCOPhaseReset },
                         { 106, &PluginProcessor::OutputClipping } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        const int before = (processor.get()->*r.setting);
        auto p = centreOf(r.tag, 0);
        click(*view, p.x, p.y);
        // The settings hold 0 or 1, so 1 - before is the flipped value: a setting at 0 must read 1
        // after the click.
        EXPECT_EQ((int) (processor.get()->*r.setting), 1 - before);
        // The switch's displayed value is refreshed on the timer, so it is read only after a tick.
        tick();
        EXPECT_EQ(view->getControlWithTag(r.tag)->value, (float) (1 - before));
        p = centreOf(r.tag, 1);  // its caption
        click(*view, p.x, p.y);
        // Clicking the caption flips the setting a second time, back to its starting value.
        EXPECT_EQ((int) (processor.get()->*r.setting), before);
    }
    // Settings changed elsewhere show at the next tick; the state keeps them.
    processor->VCANoise = 1;
    tick();
    EXPECT_EQ(view->getControlWithTag(102)->value, 1.0f);
    // Saves the state and loads it into a fresh processor, so the value must survive serialisation
    // and not only live in the editor.
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    auto restored = makeProcessor();
    restored->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ((int) restored->VCANoise, 1);
}

TEST_F(Setup, OscillatorModelSwitchAndItsCaption)
{
    // Control 99 is a three-position switch: one pixel inside its right edge selects mode 2 and
    // one pixel inside its left edge selects mode 0.
    const auto sw = view->scaledRect(*view->getControlWithTag(99));
    click(*view, sw.getRight() - 1, sw.getCentreY());
    EXPECT_EQ((int) processor->VCOMode, 2);
    click(*view, sw.getX() + 1, sw.getCentreY());
    EXPECT_EQ((int) processor->VCOMode, 0);
    tick();
    // The caption reports its own value before it flips: 0, 1, 0.
    const auto caption = centreOf(99, 1);
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i) {
        click(*view, caption.x, caption.y);
        modes.push_back(processor->VCOMode);
    }
    EXPECT_EQ(modes, (std::vector<int> { 0, 1, 0 }));
    // Mode 1 must disable the VCO Shift knob, and mode 0 must leave VCO Base enabled; each needs a
    // tick before the knob's enabled flag is updated.
    processor->VCOMode = 1;
    tick();
    EXPECT_FALSE(dynamic_cast<CustomKnob*>(knob("VCO Shift"))->enabled);
    processor->VCOMode = 0;
    tick();
    EXPECT_TRUE(dynamic_cast<CustomKnob*>(knob("VCO Base"))->enabled);
}

TEST_F(Setup, NoteModeSilencesTheRunningSequencer)
{
    // The sequencer is started first, so switching MidiMode to 1 must stop it.
    processor->synth->startSequencer();
    const auto p = centreOf(104);
    click(*view, p.x, p.y);
    EXPECT_EQ((int) processor->MidiMode, 1);
    EXPECT_EQ((int) processor->synth->running, 0);
    // Switching MidiMode back to 0 leaves the sequencer stopped; it is not restarted.
    click(*view, p.x, p.y);
    EXPECT_EQ((int) processor->MidiMode, 0);
    EXPECT_EQ((int) processor->synth->running, 0);
}

TEST_F(Setup, TempoKnobSetsThePlaybackTempoWithoutAHost)
{
    auto* tempo = knob("tempoKnob");
    ASSERT_NE(tempo, nullptr);
    EXPECT_NEAR(tempo->getValue(), 0.5, 1e-6);  // 120 from the start
    // The pairs fit a linear map Tempo = 60.5 + 119 x value: for 0.75 this gives 60.5 + 89.25 =
    // 149.75, and for 0.5 it gives 120.
    for (auto [value, bpm] : { std::pair<double, double> { 0.0, 60.5 }, { 1.0, 179.5 }, { 0.5, 120.0 }, { 0.75, 149.75 } }) {
        tempo->setValue(value, juce::sendNotificationSync);
        EXPECT_NEAR((double) processor->Tempo, bpm, 1e-4) << value;
    }
    // A block without a host position runs the clock at that tempo.
    renderLeft(*processor, 512, 512);
    EXPECT_NEAR(processor->synth->tempo, 149.75, 1e-4);
    // Four steps per beat at 44100 samples per second: 149.75 / 60 x 4 is about 9.983 steps per
    // second, so a step lasts about 4417.4 samples.
    EXPECT_NEAR(processor->synth->samplesPerStep, 44100.0 / (149.75 / 60.0 * 4.0), 1e-6);
    // Out-of-range values are pulled to the knob's ends.
    processor->Tempo = 250.0;
    tick(2);
    EXPECT_NEAR((double) processor->Tempo, 179.5, 1e-4);
}

TEST_F(Setup, ShuffleKnobWritesThePatternAndSurvivesRefresh)
{
    auto* shuffle = knob("shuffleKnob");
    shuffle->setValue(0.5, juce::sendNotificationSync);
    // A knob at 0.5 writes 63 and a knob at 1.0 writes 127, so the pattern's shuffle runs from 0
    // to 127.
    EXPECT_EQ(processor->synth->current().shuffle(), 63);
    EXPECT_EQ(editor->patchDisplay->message, "Pattern Shuffle: 63");
    shuffle->setValue(1.0, juce::sendNotificationSync);
    EXPECT_EQ(processor->synth->current().shuffle(), 127);
    // Each stored value from 0 to 127 must survive a refresh, so the timer's update of the knob
    // must never write a rounded value back into the pattern.
    for (int v = 0; v <= 127; ++v) {
        processor->synth->current().setShuffle(v);
        tick();
        ASSERT_EQ(processor->synth->current().shuffle(), v);
    }
    processor->synth->current().setShuffle(10);
    tick();
    // 200 is outside 0..127; after two ticks the stored shuffle reads 127.
    processor->synth->current().setShuffle(200);
    tick(2);
    EXPECT_EQ(processor->synth->current().shuffle(), 127);
}

TEST_F(Setup, BoundKnobsMoveTheirParameters)
{
    const std::pair<const char*, const char*> bound[] = {
        { "Reso Trim", "kParameterResoTrim" }, { "Gate Trim", "kParameterGateTrim" }, { "Detune", "kParameterDetune" },
        { "Bass Boost", "kParameterBassBoost" }, { "Noise Level", "kParameterVCANoiseLevel" },
        { "VCF Trim", "kParameterVCFTrim" }, { "Treble Boost", "kParameterTrebleBoost" }, { "Drive", "kParameterDrive" },
        { "Highpass", "kParameterHighpass" }, { "VCO Shift", "kParameterVCOFlutter" }, { "VCO Base", "kParameterVCOOffset" },
        { "Distortion", "kParameterDistort" }, { "Dist Mode", "kParameterDistortMode" },
    };
    for (auto [name, id] : bound) {
        SCOPED_TRACE(name);
        auto* s = knob(name);
        ASSERT_NE(s, nullptr);
        // Moves each knob to the end farther from its current value, so the parameter always
        // changes and a stale value cannot pass.
        s->setValue(s->getValue() > 0.5 ? 0.0 : 1.0, juce::sendNotificationSync);
        EXPECT_NEAR(processor->parameters.getParameter(id)->getValue(), (float) s->getValue(), 1e-4);
    }
    // userSets moves the knob as a user would, which also sets the message in the patch display.
    userSets(*knob("Bass Boost"), 0.75);
    EXPECT_EQ(editor->patchDisplay->message, "Bass Boost: 3.0dB");
}

TEST_F(Setup, SwitchesRunTheMenusOwnSettingCommands)
{
    // Each switch and its menu item: the same change, the same edit name.
    struct Pair { int tag; int menuId; const char* key; };
    const Pair pairs[] = { { 100, 59, "UseVibrato" }, { 101, 52, "VCAClicks" }, { 102, 53, "VCANoise" },
                           { 103, 8, "SyncMode" },    { 104, 7, "MidiMode" },   { 105, 60, "VCOPhaseReset" },
                           { 106, 38, "OutputClipping" } };
    // Reads any setting by its key as a double, so that switches of every type are compared the
    // same way.
    auto value = [this](const char* key) {
        double v = 0;
        kov3::getSettingByKey(*processor, key, v);
        return v;
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.key);
        const double before = value(pair.key);
        const auto p = centreOf(pair.tag, 0);
        click(*view, p.x, p.y);
        const double bySwitch = value(pair.key);
        const auto name = editor->undoLabel();
        // The switch must change the value; if it did not, the later equality with the menu's
        // result would prove nothing.
        ASSERT_NE(bySwitch, before);
        editor->undo();
        ASSERT_EQ(value(pair.key), before);
        // After the undo, the menu item starts from the same value as the switch did, so the value
        // and the undo label must both match what the switch produced.
        editor->menu.select(pair.menuId);
        EXPECT_EQ(value(pair.key), bySwitch);
        EXPECT_EQ(editor->undoLabel(), name);
    }
}

}
