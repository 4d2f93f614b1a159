// Undo and Redo of every kind of edit, made as a user makes it (keys, the
// grid, the randomizer, the analyzer, the menu's files and clipboard, the
// setup view's switches), each putting back the exact bank, chain, names,
// sound and settings.
#include "EditorTestHelpers.h"
#include "editor/AnalyzerView.h"
#include "editor/ClassicView.h"
#include "editor/PatternView.h"
#include "editor/RandomizerView.h"
#include "editor/SetupView.h"
#include "processor/SettingsTable.h"
#include "tests/processor/TestHelpers.h"
#include <sstream>

using namespace kov3test;

namespace {

// Everything an edit may change, compared whole.
struct Everything
{
    // Each slot adds 65 words, its header and then 64 steps, so differenceTo splits a flat index
    // by 65: index 140 is slot 2, word 10.
    std::vector<std::uint32_t> words;  // per slot: header, then 64 steps
    std::vector<int> chain;
    juce::StringArray names;
    std::vector<float> sound;
    std::vector<double> settings;

    // The order of these keys is the order of the settings vector, and differenceTo uses it to
    // name a setting by its index.
    static constexpr const char* settingKeys[] = {
        "SyncMode", "MidiMode", "MidiOutput", "UseVibrato", "VCAClicks", "VCANoise", "VCOMode", "OutputClipping",
        "PatternLock", "DefectSlide", "DefectAccent", "ReducedAccent", "VCOPhaseReset", "TuningMode", "useMTS",
        "EmulationEngine", "ShowSticker", "Tempo",
    };

    // Takes a snapshot of the processor. A key that getSettingByKey does not know fails the check
    // but still pushes 0, so the vectors keep their length.
    static Everything of(PluginProcessor& p)
    {
        Everything e;
        for (const auto& pattern : p.synth->patterns) {
            e.words.push_back(pattern.header);
            for (const auto& w : pattern.steps) e.words.push_back(w);
        }
        e.chain = p.getPatternChain();
        // Copies the first 128 entries of patternNames.
        e.names = juce::StringArray(p.patternNames, 128);
        // The normalised value of each parameter, in the processor's own order.
        for (auto* parameter : p.getParameters()) e.sound.push_back(parameter->getValue());
        for (const char* key : settingKeys) {
            double v = 0;
            EXPECT_TRUE(kov3::getSettingByKey(p, key, v)) << key;
            e.settings.push_back(v);
        }
        return e;
    }

    bool operator==(const Everything& o) const
    {
        // Exact comparison, floats included: undo must put back the same values, not values that
        // are merely close.
        return words == o.words && chain == o.chain && names == o.names && sound == o.sound && settings == o.settings;
    }

    // Where two pictures differ, for the failure message.
    std::string differenceTo(const Everything& o) const
    {
        std::ostringstream out;
        // For the pattern words only the first difference is reported, to keep the message short;
        // parameters and settings list every difference.
        for (size_t i = 0; i < words.size(); ++i)
            if (words[i] != o.words[i]) {
                out << "slot " << i / 65 << " word " << i % 65 << ": " << words[i] << " vs " << o.words[i] << "; ";
                break;
            }
        if (chain != o.chain) out << "chain differs; ";
        if (names != o.names) out << "names differ; ";
        for (size_t i = 0; i < sound.size(); ++i)
            if (sound[i] != o.sound[i]) out << "parameter " << i << ": " << sound[i] << " vs " << o.sound[i] << "; ";
        for (size_t i = 0; i < settings.size(); ++i)
            if (settings[i] != o.settings[i])
                out << settingKeys[i] << ": " << settings[i] << " vs " << o.settings[i] << "; ";
        return out.str();
    }
};

struct Undo : EditorTest
{
    juce::Array<juce::File> answer;  // what the next file dialog returns
    // The source tree's root comes from the KOV3X_SOURCE_DIR environment variable; the fixture and
    // data files below are found relative to it.
    juce::File source { juce::String(std::getenv("KOV3X_SOURCE_DIR")) };

    void SetUp() override
    {
        openEditor(754);
        // Replaces the file dialog with a callback that hands back the prepared answer at once, so
        // a menu file command finishes inside select().
        editor->dialogs.chooserOverride = [this](const FileDialogs::Request&, FileDialogs::Result done) {
            done(answer);
        };
        for (int i = 0; i < 90; ++i) editor->timerCallback();  // past the start-up text
    }

    template <typename View>
    View& view(juce::Component* c)
    {
        auto* v = dynamic_cast<View*>(c);
        EXPECT_NE(v, nullptr);
        return *v;
    }
    // Clicks the centre of a classic-view key taken from the static key table, with the left
    // button and Shift when it is asked for.
    void classicKey(int index, bool shift = false)
    {
        const auto& k = CClassicView::_buttonlist[index];
        juce::ModifierKeys mods(juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0));
        click(view<CClassicView>(editor->views.classicView.get()), k.x + k.w / 2, k.y + k.h / 2, mods);
    }
    // Clicks the scaled centre of the view's control with the given tag.
    void control(MyCustomDisplay& v, int tag)
    {
        const auto p = v.scaledRect(*v.getControlWithTag(tag)).getCentre();
        click(v, p.x, p.y);
    }
};

TEST_F(Undo, EveryKindOfEditUndoesAndRedoesExactly)
{
    // A pattern with something in it, so that each edit changes it.
    auto& first = processor->synth->current();
    // Gates the first 16 steps with pitches 0..11 and then 0..3, so that note, flag, length and
    // clear edits all find something to change.
    for (int i = 0; i < 16; ++i) first.steps[i] = kov3::Ver303Pattern::withPitch(kov3::StepBits::gate, i % 12);

    struct Row
    {
        const char* name;  // as Undo and Redo name the edit
        std::function<void()> edit;
    };
    // The rows run in order and each builds on the one before. The walk back at the end undoes
    // once per row, so each row must add exactly one entry; selecting slot 9 in the paste row must
    // add none.
    const Row rows[] = {
        { "Note D", [&] { classicKey(2); } },
        { "Toggle Accent", [&] {
             auto& grid = view<CPatternView>(editor->views.patternView.get());
             const auto c = grid.cellRect(5, 5).getCentre();  // row 5: accent
             click(grid, c.x, c.y);
         } },
        { "Length +", [&] { classicKey(24); } },
        { "Pattern Length", [&] {
             // One drag, many steps: one entry.
             const juce::Point<float> lengthButton { 23, 112 };
             drag(view<CPatternView>(editor->views.patternView.get()), lengthButton, lengthButton + juce::Point<float>(0, -40), 6);
         } },
        { "Randomize Pattern", [&] {
             // A fixed seed makes the randomized result the same on every run.
             processor->randomizerSettings.seed = 77;
             control(view<CAdvancedRandomView>(editor->views.randomView.get()), 123);  // apply
         } },
        { "Detect", [&] { control(view<CPatternAnalyzer>(editor->views.analyzerView.get()), 102); } },
        { "Import Pattern", [&] {
             answer = { source.getChildFile("tests/fixtures/import/bank.ph") };
             editor->menu.select(16);
         } },
        { "Load Pattern", [&] {
             // A pattern file with its sound.
             answer = { source.getChildFile("data/patterns/acid-02.pat") };
             editor->menu.select(1);
         } },
        { "Paste Pattern", [&] {
             // Copying is not itself the edit checked here; the label check below requires the
             // last entry to be the paste into slot 9.
             editor->menu.select(3);  // copy
             processor->selectPattern(9);
             editor->menu.select(4);
         } },
        { "Add to Chain", [&] { editor->menu.select(71); } },
        { "Toggle VCA Clicks", [&] { control(view<CSetupView>(editor->views.setupView.get()), 101); } },
        { "KOV3.2", [&] { editor->menu.select(48); } },
        { "MPC Swing 75%", [&] { editor->menu.select(23); } },
    };

    // states[0] is the start and states[i] is the state after row i - 1, which the walk back
    // compares against.
    const auto start = Everything::of(*processor);
    std::vector<Everything> states { start };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = Everything::of(*processor);
        row.edit();
        const auto after = Everything::of(*processor);
        // A fatal assertion, because an edit that changed nothing would make the undo and redo
        // checks pass trivially.
        ASSERT_FALSE(after == before) << "the edit changed nothing";
        EXPECT_EQ(editor->undoLabel(), row.name);

        editor->undo();
        const auto undone = Everything::of(*processor);
        EXPECT_TRUE(undone == before) << undone.differenceTo(before);
        EXPECT_EQ(editor->redoLabel(), row.name);

        editor->redo();
        const auto redone = Everything::of(*processor);
        EXPECT_TRUE(redone == after) << redone.differenceTo(after);
        // After the redo nothing is left to redo.
        EXPECT_TRUE(editor->redoLabel().isEmpty());
        states.push_back(after);
    }

    // The whole history walks back to the start and forward again.
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(processor->edits.canUndo()) << i;
        editor->undo();
        const auto now = Everything::of(*processor);
        EXPECT_TRUE(now == states[i - 1]) << "after undoing " << rows[i - 1].name << ": " << now.differenceTo(states[i - 1]);
    }
    // Once all 13 entries are undone, no entry may remain.
    EXPECT_FALSE(processor->edits.canUndo());
    while (processor->edits.canRedo()) editor->redo();
    EXPECT_TRUE(Everything::of(*processor) == states.back());
}

TEST_F(Undo, EditsThatChangeNothingLeaveNoEntry)
{
    auto& pattern = processor->synth->current();
    // At length 64, Length + cannot grow the pattern, and the engine is already the one selected,
    // so neither action may leave an undo entry.
    pattern.setLength(64);
    classicKey(24);  // Length + at 64
    editor->menu.select(43);  // the engine already selected
    EXPECT_FALSE(processor->edits.canUndo());
}

TEST_F(Undo, UndoRestoresTheSlotItEditedWhateverIsCurrentNow)
{
    processor->selectPattern(4);
    // Gives slot 4 notes, so that CLEAR changes it.
    for (int i = 0; i < 16; ++i) processor->synth->patterns[4].setPitch(i, 9);
    const auto before = processor->synth->patterns[4];
    classicKey(20);  // CLEAR
    const auto cleared = processor->synth->patterns[4];
    // The current slot moves to 5 before the undo; the entry must still restore slot 4 and leave
    // slot 5 byte-for-byte as it is.
    processor->selectPattern(5);
    const auto other = processor->synth->patterns[5];
    EXPECT_EQ(editor->undoLabel(), "Clear Pattern");
    editor->undo();
    EXPECT_EQ(std::memcmp(&before, &processor->synth->patterns[4], sizeof before), 0);
    EXPECT_EQ(std::memcmp(&other, &processor->synth->patterns[5], sizeof other), 0);
    editor->redo();
    EXPECT_EQ(std::memcmp(&cleared, &processor->synth->patterns[4], sizeof cleared), 0);
}

TEST_F(Undo, StepRecordUndoesEverythingRecordedSince)
{
    auto& pattern = processor->synth->current();
    const auto before = pattern;
    classicKey(33);  // STEP REC on
    ASSERT_EQ((int) processor->synth->stepRecord, 1);
    // Notes played in while recording, as MIDI brings them.
    juce::MidiBuffer midi;
    // Two notes, 60 and then 43, each with its note-off; events at samples 0, 10, 20 and 30 all
    // fall inside the 64-sample block.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), 0);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 10);
    midi.addEvent(juce::MidiMessage::noteOn(1, 43, (juce::uint8) 90), 20);
    midi.addEvent(juce::MidiMessage::noteOff(1, 43), 30);
    juce::AudioBuffer<float> audio(2, 64);
    processor->processBlock(audio, midi);
    classicKey(33);  // STEP REC off
    const auto recorded = pattern;
    ASSERT_NE(std::memcmp(&before, &recorded, sizeof before), 0);
    // Everything recorded between STEP REC on and off is one entry, which undoes back to the
    // pattern as it was before recording began.
    EXPECT_EQ(editor->undoLabel(), "Step Record");
    editor->undo();
    EXPECT_EQ(std::memcmp(&before, &pattern, sizeof before), 0);
    editor->redo();
    EXPECT_EQ(std::memcmp(&recorded, &pattern, sizeof recorded), 0);
}

TEST_F(Undo, LoadingAfterPreviewsUndoesToTheSlotAsTheDialogFoundIt)
{
    const auto patterns = source.getChildFile("data/patterns");
    // A cutoff and a slot name that no file supplies, so undoing must bring back these exact
    // values and not the previewed file's.
    processor->getParameters()[kov3::kCutoff]->setValueNotifyingHost(0.33f);
    processor->patternNames[0] = "/earlier/line.pat";
    const auto before = Everything::of(*processor);
    // The dialog previews one file, then the user picks another.
    editor->dialogs.chooserOverride = [&](const FileDialogs::Request& r, FileDialogs::Result done) {
        ASSERT_NE(r.preview, nullptr);
        // The preview loads acid-01 into the slot first; the undo must skip past it to the state
        // from before the dialog opened.
        r.preview->selectedFileChanged(patterns.getChildFile("acid-01.pat"));
        done({ patterns.getChildFile("acid-03.pat") });
    };
    editor->menu.select(1);
    ASSERT_TRUE(processor->patternNames[0].endsWith("acid-03.pat"));
    const auto loaded = Everything::of(*processor);
    EXPECT_EQ(editor->undoLabel(), "Load Pattern");
    editor->undo();
    const auto undone = Everything::of(*processor);
    EXPECT_TRUE(undone == before) << undone.differenceTo(before);
    editor->redo();
    EXPECT_TRUE(Everything::of(*processor) == loaded);
}

}
