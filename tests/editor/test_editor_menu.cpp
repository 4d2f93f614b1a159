// The option menu: its items as the current state shows them, and every
// id dispatched to the command it names. File dialogs are answered through
// the editor's chooser hook instead of a window.
#include "EditorTestHelpers.h"
#include "editor/SkinConfig.h"
#include "tests/processor/TestHelpers.h"
#include "sequencer/PatternOperations.h"
#include <map>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace kov3test;

namespace {

// One popup item as the tests compare it, keyed by its item id in itemsOf.
struct MenuItemInfo { juce::String text; bool enabled; bool ticked; };

// Walks the menu with its submenus, since the iterator is told to search them too. Entries with id
// 0, such as separators and submenu headers, are skipped, and a duplicated id keeps its last item.
std::map<int, MenuItemInfo> itemsOf(const juce::PopupMenu& menu)
{
    std::map<int, MenuItemInfo> items;
    juce::PopupMenu::MenuItemIterator it(menu, true);
    while (it.next()) {
        const auto& item = it.getItem();
        if (item.itemID != 0) items[item.itemID] = { item.text, item.isEnabled, item.isTicked };
    }
    return items;
}

// Every file dialog is answered synchronously through the chooser hook: the request is recorded,
// whileOpen runs as if the dialog were still open, and then `answer` is handed back. So
// menu.select returns with the whole command, dialog included, finished.
struct Menu : EditorTest
{
    std::vector<FileDialogs::Request> requests;
    juce::Array<juce::File> answer;  // what the next dialog returns (empty: cancelled)
    // Runs between the request and the answer, where a real dialog would show previews.
    std::function<void(const FileDialogs::Request&)> whileOpen;

    void SetUp() override
    {
        openEditor(0);
        editor->dialogs.chooserOverride = [this](const FileDialogs::Request& r, FileDialogs::Result done) {
            requests.push_back(r);
            if (whileOpen) whileOpen(r);
            done(answer);
        };
    }
    // The menu is rebuilt on every call, so the items reflect the state at that moment.
    std::map<int, MenuItemInfo> items() { return itemsOf(editor->menu.build()); }
    kov3::Ver303Pattern& pattern() { return processor->synth->current(); }
    // The normalised value of the i-th parameter, between 0 and 1.
    float param(int i) { return processor->getParameters()[i]->getValue(); }
};

TEST_F(Menu, TextsTicksAndEnablingFollowTheState)
{
    auto m = items();
    EXPECT_EQ(m[6].text, "Undo");
    // With no edit made, Undo is shown but disabled.
    EXPECT_FALSE(m[6].enabled);
    EXPECT_EQ(m[7].text, "MIDI Mode: Pattern");
    EXPECT_EQ(m[8].text, "Sync Mode: Host");
    EXPECT_EQ(m[30].text, "Select skin [Now KOV3-SilverBox-2]");
    EXPECT_TRUE(m[43].ticked);
    for (int id : { 54, 55, 56 }) EXPECT_FALSE(m[id].enabled) << id;
    // The MTS-ESP item is left out of the menu entirely, not just disabled.
    EXPECT_EQ(m.count(39), 0u) << "no MTS-ESP master runs here";
    for (int id : { 64, 65, 66, 67, 68 }) EXPECT_TRUE(m[id].enabled);
    EXPECT_TRUE(m[21].ticked);  // shuffle 0

    pattern().setPitch(0, 5);
    // An edit made through the processor's edits helper gives Undo its name, "Clear Pattern".
    processor->edits.patternOperation(kov3::opClear);
    processor->MidiMode = 1;
    processor->SyncMode = 0;
    processor->EmulationEngine = 4;
    pattern().setShuffle(12);
    m = items();
    EXPECT_EQ(m[6].text, "Undo Clear Pattern");
    EXPECT_TRUE(m[6].enabled);
    EXPECT_EQ(m[7].text, "MIDI Mode: Note");
    EXPECT_EQ(m[8].text, "Sync Mode: Midi Trigger");
    for (int id : { 54, 55, 56 }) EXPECT_TRUE(m[id].enabled) << id;
    // Shuffle 12 ticks none of ids 21 to 25, while shuffle 0 ticked 21.
    for (int id : { 21, 22, 23, 24, 25 }) EXPECT_FALSE(m[id].ticked) << id;
}

TEST_F(Menu, EverySettingIdChangesItsSetting)
{
    using P = PluginProcessor;
    // A pointer to a PluginProcessor member, so one loop can check that each id sets its own
    // field. The rows run in order and each is checked right after its own select, so ids 61, 63
    // and 62 each leave VCOMode at their own value.
    struct Row { int id; P::Int P::*setting; int expected; };
    const Row rows[] = {
        { 8, &P::SyncMode, 0 },       { 10, &P::midiLearnActive, 1 }, { 11, &P::midiKeyLearnActive, 1 },
        { 15, &P::MidiOutput, 1 },    { 33, &P::ShowSticker, 0 },
        { 38, &P::OutputClipping, 0 }, { 61, &P::VCOMode, 0 },        { 63, &P::VCOMode, 2 },
        { 62, &P::VCOMode, 1 },       { 59, &P::UseVibrato, 1 },      { 52, &P::VCAClicks, 0 },
        { 53, &P::VCANoise, 1 },      { 60, &P::VCOPhaseReset, 1 },   { 54, &P::DefectSlide, 1 },
        { 55, &P::DefectAccent, 1 },  { 56, &P::ReducedAccent, 1 },   { 7, &P::MidiMode, 1 },
        { 48, &P::EmulationEngine, 7 }, { 45, &P::EmulationEngine, 4 }, { 41, &P::EmulationEngine, 0 },
        { 43, &P::EmulationEngine, 2 }, { 66, &P::SelectedView, 2 },  { 68, &P::SelectedView, 4 },
    };
    for (const auto& r : rows) {
        editor->menu.select(r.id);
        // ->* reads the field the row names from the live processor.
        EXPECT_EQ((int) (processor.get()->*r.setting), r.expected) << "id " << r.id;
    }
    // The MTS-ESP item is only there with a master; an id no item carries
    // does nothing.
    editor->menu.select(39);
    EXPECT_EQ((int) processor->useMTS, 0);
    EXPECT_TRUE(requests.empty());
}

TEST_F(Menu, PatternCommands)
{
    // Three steps with pitches 1, 2 and 3; repeat copies them over all 64 steps, so step 5 gets 5
    // % 3 + 1 = 3.
    pattern().setLength(3);
    for (int i = 0; i < 3; ++i) pattern().setPitch(i, i + 1);
    editor->menu.select(5);  // repeat steps
    for (int i = 0; i < 64; ++i) ASSERT_EQ(pattern().pitch(i), i % 3 + 1) << i;
    editor->menu.select(3);  // copy
    const auto copied = pattern();
    // Paste goes into another slot, 9, and must give a byte-for-byte copy there.
    processor->synth->currentPattern = 9;
    editor->menu.select(4);  // paste
    EXPECT_EQ(std::memcmp(&copied, &pattern(), sizeof(copied)), 0);

    pattern().setShuffle(5);
    // Id 22 turns shuffle 5 into 8 and is named "MPC Swing 66%" in the undo history.
    editor->menu.select(22);
    EXPECT_EQ(pattern().shuffle(), 8);
    const auto before = pattern();
    const auto header = (std::uint32_t) pattern().header;
    editor->menu.select(20);
    // The XOR check means id 20 flips only the highest bit of the header word and leaves the rest
    // as it was.
    EXPECT_EQ((std::uint32_t) pattern().header, header ^ 0x80000000u);

    // Undo and Redo name the newest edit and the one undone.
    EXPECT_EQ(items()[6].text, "Undo Pattern Triplet");
    // Undoing the triplet brings back the exact bytes and moves its name to Redo (id 9).
    editor->menu.select(6);
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
    EXPECT_EQ(items()[6].text, "Undo MPC Swing 66%");
    EXPECT_EQ(items()[9].text, "Redo Pattern Triplet");
    EXPECT_TRUE(items()[9].enabled);
}

TEST_F(Menu, ModeAndLearnCommands)
{
    processor->synth->startSequencer();
    // Switching the MIDI mode stops a running sequencer.
    editor->menu.select(7);
    EXPECT_EQ((int) processor->synth->running, 0);
    processor->midiCCMap[20] = 3;
    processor->midiKeyMap[60] = 14;
    kov3::ChangeReader views;
    // The first call records the current generation, so the second call reports only what id 12
    // changed.
    views.changed(processor->changeGeneration);
    // Id 12 clears both the CC map and the key map, to -1.
    editor->menu.select(12);
    EXPECT_EQ((int) processor->midiCCMap[20], -1);
    EXPECT_EQ((int) processor->midiKeyMap[60], -1);
    EXPECT_TRUE(views.changed(processor->changeGeneration));

    // The engine already selected is not reset again.
    processor->synth->noteHeld = 1;
    editor->menu.select(43);
    EXPECT_EQ((int) processor->synth->noteHeld, 1);
}

TEST_F(Menu, WindowSizesAndSkins)
{
    editor->menu.select(28);
    EXPECT_EQ(editor->getWidth(), 754);
    EXPECT_FLOAT_EQ(editor->skinScale, 0.75f);
    // The size items tick the size the window has.
    auto ticked = [&](const char* item) {
        bool found = false, tick = false;
        const auto menu = editor->menu.build();
        for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
            if (it.getItem().text == item) { found = true; tick = it.getItem().isTicked; }
        EXPECT_TRUE(found) << item;
        return tick;
    };
    EXPECT_TRUE(ticked("Small GUI Size"));
    EXPECT_FALSE(ticked("125% GUI Size"));
    // A quarter larger than the default; Large (twice) does not fit the
    // suite's 1920 x 1080 screen (test_editor_sizes.cpp).
    editor->menu.select(74);
    // 125% of the default size 1508 x 552 gives 1885 x 690.
    EXPECT_EQ(editor->getWidth(), 1885);
    EXPECT_EQ(editor->getHeight(), 690);
    EXPECT_TRUE(ticked("125% GUI Size"));
    EXPECT_FALSE(ticked("Default GUI Size"));
    editor->menu.select(27);
    EXPECT_EQ(editor->getWidth(), 1508);
    EXPECT_EQ(editor->getHeight(), 552);
    EXPECT_TRUE(ticked("Default GUI Size"));

    const auto skin = folder.root.getChildFile("Mine.kov3skin");
    // The skin file names itself, and Gui.ini is expected to start with that same line once the
    // skin is chosen.
    skin.replaceWithText("Skin = \"Mine.kov3skin\"\n");
    answer = { skin };
    editor->menu.select(30);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Select Skin File");
    EXPECT_EQ(editor->patchDisplay->message, "Please reopen the GUI");
    EXPECT_TRUE(folder.root.getChildFile("Gui.ini").loadFileAsString().startsWith("Skin = \"Mine.kov3skin\""));

    // Gui.ini that cannot be written is reported.
    folder.root.getChildFile("Gui.ini").deleteFile();
    // A folder in place of Gui.ini makes writing it fail, so the error message is shown.
    folder.root.getChildFile("Gui.ini").createDirectory();
    editor->menu.select(30);
    EXPECT_EQ(editor->patchDisplay->message, "Problem writing Gui.ini");
    // Removes the folder again, so nothing of the failure case stays in the data folder.
    folder.root.getChildFile("Gui.ini").deleteRecursively();
}

TEST_F(Menu, SaveThenLoadRoundTripsAPattern)
{
    pattern().setLength(5);
    // Five steps alternating between slide and accent with gate, at pitches 0, 3, 6, 9 and 12, so
    // the round trip checks flags as well as notes.
    for (int i = 0; i < 5; ++i)
        pattern().steps[i] = kov3::Ver303Pattern::withPitch(i % 2 ? kov3::StepBits::accent | kov3::StepBits::gate
                                                                  : kov3::StepBits::slide, i * 3);
    pattern().setShuffle(16);
    // A parameter value saved alongside the pattern, checked again after the load.
    processor->getParameters()[1]->setValueNotifyingHost(0.37f);
    const auto saved = pattern();
    const auto file = folder.root.getChildFile("Lines/first.txt");
    file.getParentDirectory().createDirectory();
    answer = { file };
    editor->menu.select(2);
    ASSERT_EQ(requests.back().title, "Save Pattern...");
    // The answered name is first.txt, but the pattern is written as first.pat, with a .param file
    // beside it.
    const auto written = file.withFileExtension(".pat");
    EXPECT_TRUE(written.existsAsFile());
    EXPECT_TRUE(written.withFileExtension(".param").existsAsFile());
    EXPECT_EQ(processor->patternNames[0], written.getFullPathName());
    EXPECT_EQ(processor->patternFolder, written.getParentDirectory());

    // A different slot and a changed parameter before loading, so the restore is visible.
    processor->synth->currentPattern = 40;
    processor->getParameters()[1]->setValueNotifyingHost(0.9f);
    answer = { written };
    editor->menu.select(1);
    EXPECT_EQ(requests.back().title, "Load Pattern...");
    EXPECT_NE(requests.back().preview, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pattern().steps[i], saved.steps[i]) << i;
    EXPECT_EQ(pattern().length(), 5);
    EXPECT_EQ(pattern().shuffle(), 16);
    // NEAR, because the parameter stores a float.
    EXPECT_NEAR(param(1), 0.37f, 1e-5f);
}

TEST_F(Menu, LoadPreviewsAndACancelRestoresEverything)
{
    auto fixtures = juce::File(juce::String(std::getenv("KOV3X_SOURCE_DIR"))).getChildFile("data/patterns");
    processor->synth->currentPattern = 3;
    for (int i = 0; i < 16; ++i) pattern().setPitch(i, 5);
    processor->patternNames[3] = "/before/name.pat";
    processor->getParameters()[2]->setValueNotifyingHost(0.11f);
    const auto before = pattern();
    std::vector<float> heard;
    // While the dialog is open, selecting each fixture file is played into the current pattern, so
    // it must differ from the saved one.
    whileOpen = [&](const FileDialogs::Request& r) {
        ASSERT_NE(r.preview, nullptr);
        for (const char* name : { "acid-01.pat", "acid-02.pat" }) {
            r.preview->selectedFileChanged(fixtures.getChildFile(name));
            heard.push_back((float) pattern().pitch(0));
            EXPECT_NE(std::memcmp(&before, &pattern(), sizeof(before)), 0) << "the selection is heard";
        }
    };
    // An empty answer cancels: the pattern's bytes, the slot's name and the parameter all return
    // to what they were before.
    answer = {};
    editor->menu.select(1);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
    EXPECT_EQ(processor->patternNames[3], "/before/name.pat");
    EXPECT_NEAR(param(2), 0.11f, 1e-5f);

    // Several files fill consecutive slots.
    whileOpen = nullptr;
    // Two files land in the current slot, 3, and the next slot, 4.
    answer = { fixtures.getChildFile("acid-01.pat"), fixtures.getChildFile("acid-02.pat") };
    editor->menu.select(1);
    EXPECT_TRUE(processor->patternNames[3].endsWith("acid-01.pat"));
    EXPECT_TRUE(processor->patternNames[4].endsWith("acid-02.pat"));
}

TEST_F(Menu, FileCommandsOpenTheirDialogsAndACancelChangesNothing)
{
    // Six file commands, each with the title its dialog must carry.
    const std::pair<int, const char*> dialogs[] = {
        { 13, "Load MidiCC Map" }, { 14, "Save MidiCC Map" }, { 16, "Import KOV1/ReBirth/technoBox2/TB-03/TD-3 Patterns/T8" },
        { 17, "Import Tuning File (.tun)" }, { 18, "Export Reason Patch" }, { 19, "Export Pattern as MIDI" },
    };
    juce::MemoryBlock before;
    // The processor's whole state is saved before the dialogs and compared afterwards, since every
    // dialog here is cancelled.
    processor->getStateInformation(before);
    for (auto [id, title] : dialogs) {
        editor->menu.select(id);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().title, title);
    }
    EXPECT_EQ(requests.size(), 6u);
    juce::MemoryBlock after;
    processor->getStateInformation(after);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(editor->dialogs.lastFilePath.isEmpty());
}

TEST_F(Menu, AFirstStartOffersTheFactoryLinesInThePatternMenuAndTheLoadDialog)
{
    // The fixture's data folder was empty before the editor opened.
    const auto patterns = folder.root.getChildFile("Patterns");
    // The factory lines are copied into the data folder's Patterns folder when the editor first
    // opens.
    EXPECT_GE(patterns.findChildFiles(juce::File::findFiles, false, "*.pat").size(), 17);
    // The menu lists them once the folder scan has run.
    int listed = 0;
    // The scan runs in the background, so the menu is polled for up to 100 x 20 ms = 2 s until at
    // least 17 list items (ids from 1000) beginning with "acid-" appear.
    for (int wait = 0; wait < 100 && listed < 17; ++wait) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        listed = 0;
        for (const auto& [id, info] : items())
            if (id >= 1000 && info.text.startsWith("acid-")) ++listed;
    }
    EXPECT_GE(listed, 17);
    // Load Pattern opens there, and loading one brings its sound.
    answer = {};
    editor->menu.select(1);
    // The Load dialog starts in the Patterns folder.
    EXPECT_EQ(requests.back().start, patterns);
    const auto first = patterns.findChildFiles(juce::File::findFiles, false, "acid-01*.pat");
    ASSERT_EQ(first.size(), 1);
    answer = { first[0] };
    editor->menu.select(1);
    EXPECT_TRUE(processor->synth->current().has(0, kov3::StepBits::gate));
    // The test's message ties a parameter 2 above 0.3 to the loaded line's resonance.
    EXPECT_GT(param(2), 0.3f) << "the line's resonance came with it";
}

TEST_F(Menu, DialogsStartInExistingFoldersWithNamesOfTheirOwnKind)
{
    // After an import of another program's file, no dialog proposes that
    // file, and the data folder's pattern and audio folders exist once a
    // dialog needed them.
    const auto foreign = folder.root.getChildFile("elsewhere/line.seq");
    foreign.getParentDirectory().createDirectory();
    foreign.replaceWithText("not really a seq");
    answer = { foreign };
    // Imports a file of another kind, so the checks below can see that no dialog starts on it.
    editor->menu.select(16);
    // The current slot is named after acid-01.pat, which save and export dialogs use to name their
    // proposed file.
    processor->patternNames[0] = folder.root.getChildFile("Patterns/acid-01.pat").getFullPathName();
    answer = {};
    struct Expect { int id; const char* title; const char* extension; const char* name; };  // "" for a folder
    const Expect dialogs[] = {
        { 19, "Export Pattern as MIDI", ".mid", "acid-01" }, { 18, "Export Reason Patch", ".repatch", "acid-01" },
        { 2, "Save Pattern...", ".pat", "acid-01" },         { 14, "Save MidiCC Map", ".map", "KOV3x" },
        { 1, "Load Pattern...", "", "" },                    { 13, "Load MidiCC Map", "", "" },
        { 17, "Import Tuning File (.tun)", "", "" },
    };
    for (const auto& d : dialogs) {
        requests.clear();
        editor->menu.select(d.id);
        ASSERT_EQ(requests.size(), 1u) << d.title;
        const auto& r = requests.back();
        EXPECT_EQ(r.title, d.title);
        // Save and export dialogs start on a proposed file, whose parent must exist; load and
        // import dialogs start on a folder.
        const auto folderOf = juce::String(d.extension).isEmpty() ? r.start : r.start.getParentDirectory();
        EXPECT_TRUE(folderOf.isDirectory()) << d.title << ": " << r.start.getFullPathName();
        EXPECT_NE(r.start, foreign) << d.title;
        if (juce::String(d.extension).isNotEmpty()) {
            EXPECT_EQ(r.start.getFileExtension(), d.extension) << d.title;
            EXPECT_EQ(r.start.getFileNameWithoutExtension(), d.name) << d.title;
        }
    }
    // The Patterns folder exists once a dialog has needed it.
    EXPECT_TRUE(folder.root.getChildFile("Patterns").isDirectory());
}

TEST_F(Menu, AMissingFileIsReportedAndNothingElseIsOpened)
{
    const auto before = pattern();
    // A typed file name that was never written.
    const auto missing = folder.root.getChildFile("typed-name.pat");
    answer = { missing };
    editor->menu.select(16);  // import
    // Import and load both report the missing file and leave the pattern's bytes as they were.
    EXPECT_EQ(editor->patchDisplay->message, "File not found: typed-name.pat");
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
    editor->menu.select(1);  // load
    EXPECT_EQ(editor->patchDisplay->message, "File not found: typed-name.pat");
    EXPECT_EQ(std::memcmp(&before, &pattern(), sizeof(before)), 0);
}

TEST_F(Menu, FileCommandsSayWhatTheyDid)
{
    for (int i = 0; i < 90; ++i) editor->timerCallback();  // past the start-up text
    const auto saved = folder.root.getChildFile("acid-01.pat");
    answer = { saved };
    editor->menu.select(2);
    EXPECT_EQ(editor->patchDisplay->message, "Saved acid-01.pat");
    answer = { folder.root.getChildFile("acid-01.mid") };
    // Export gives its own message, naming the .mid file.
    editor->menu.select(19);
    EXPECT_EQ(editor->patchDisplay->message, "Exported acid-01.mid");
    answer = { saved };
    editor->menu.select(1);
    EXPECT_EQ(editor->patchDisplay->message, "Loaded acid-01.pat");
    // A folder that cannot be written says so.
    answer = { folder.root.getChildFile("no/such/folder/x.mid") };
    editor->menu.select(19);
    EXPECT_EQ(editor->patchDisplay->message, "Could not write x.mid");
}

TEST_F(Menu, ExportsAndMapsWriteTheirFiles)
{
    // The answered name has a .txt extension; the export is written under the same name with .mid.
    const auto mid = folder.root.getChildFile("line.txt");
    answer = { mid };
    editor->menu.select(19);
    const auto written = mid.withFileExtension(".mid");
    ASSERT_TRUE(written.existsAsFile());
    juce::FileInputStream in(written);
    juce::MidiFile parsed;
    ASSERT_TRUE(parsed.readFrom(in));
    // The file must parse as MIDI and its first track must hold more than two events.
    EXPECT_GT(parsed.getTrack(0)->getNumEvents(), 2);

    const auto patch = folder.root.getChildFile("sound.repatch");
    answer = { patch };
    editor->menu.select(18);
    EXPECT_TRUE(patch.loadFileAsString().contains("JukeboxPatch"));

    // CC 74 is mapped and saved, then unmapped and loaded back, so the load must restore the
    // mapping and remember the file's path.
    processor->midiCCMap[74] = 1;
    const auto map = folder.root.getChildFile("knobs.map");
    answer = { map };
    editor->menu.select(14);
    processor->midiCCMap[74] = -1;
    editor->menu.select(13);
    EXPECT_EQ((int) processor->midiCCMap[74], 1);
    EXPECT_EQ(editor->dialogs.lastFilePath, map.getFullPathName());

    // The tuning item switches an active tuning off without a dialog.
    processor->TuningMode = 1;
    const auto count = requests.size();
    editor->menu.select(17);
    EXPECT_EQ((int) processor->TuningMode, 0);
    EXPECT_EQ(requests.size(), count);
}

TEST_F(Menu, PatternListLoadsIntoTheCurrentSlot)
{
    const auto patterns = juce::File(juce::String(std::getenv("KOV3X_SOURCE_DIR"))).getChildFile("data/patterns");
    processor->patternFolder.createDirectory();
    // A line copied into the pattern folder shows up only after a new editor scans the folder, so
    // the editor is recreated.
    patterns.getChildFile("acid-03.pat").copyFileTo(processor->patternFolder.getChildFile("acid-03.pat"));
    editor.reset();
    editor.reset(static_cast<PluginEditor*>(processor->createEditor()));
    // Waits up to 200 x 5 ms = 1 s for the background list to finish.
    for (int i = 0; i < 200 && editor->dialogs.patternListStillLoading(); ++i) juce::Thread::sleep(5);
    // Listed beside the factory lines.
    int id = -1;
    for (const auto& [itemId, info] : items())
        if (itemId >= 1000 && info.text == "acid-03") id = itemId;
    ASSERT_GE(id, 1000);
    processor->synth->currentPattern = 12;
    // Choosing the list item loads it into the current slot, 12.
    editor->menu.select(id);
    EXPECT_TRUE(processor->patternNames[12].endsWith("acid-03.pat"));
    EXPECT_TRUE(editor->dialogs.lastFilePath.endsWith("acid-03.pat"));
}

TEST_F(Menu, ViewItemsSelectTheirView)
{
    // Ids 64 to 68 select views 0 to 4 in order and tick their item.
    for (int id = 64; id <= 68; ++id) {
        editor->menu.select(id);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        // The timer pass applies the chosen view's visibility.
        editor->timerCallback();
        EXPECT_EQ((int) processor->SelectedView, id - 64);
        ASSERT_NE(editor->view(id - 64), nullptr) << id;
        EXPECT_TRUE(editor->view(id - 64)->isVisible()) << id;
        EXPECT_TRUE(items()[id].ticked);
    }
    // Id 69 selects view -1, which hides view 4.
    editor->menu.select(69);
    editor->timerCallback();
    EXPECT_EQ((int) processor->SelectedView, -1);
    EXPECT_TRUE(editor->view(-1)->isVisible());
    EXPECT_FALSE(editor->view(4)->isVisible());
}

}

namespace {

TEST_F(Menu, TheDragHandleOffersTheExportedFileToTheSystemDrag)
{
    // The current slot's name, acid-07.pat, decides the dragged file's name, acid-07.mid.
    processor->patternNames[0] = folder.root.getChildFile("acid-07.pat").getFullPathName();
    for (int i = 0; i < 16; ++i) pattern().setPitch(i, i % 5);
    editor->timerCallback();
    auto* handle = editor->midiDragHandle.get();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->isVisible()) << "beside the classic view";
    juce::StringArray handed;
    // Replaces the system drag with a capture, so no real drag starts and the handed files can be
    // checked.
    handle->startExternalDrag = [&](const juce::StringArray& files) { handed = files; return true; };
    drag(*handle, { 5, 5 }, { 40, 60 });
    ASSERT_EQ(handed.size(), 1);
    const juce::File dragged(handed[0]);
    EXPECT_EQ(dragged.getFileName(), "acid-07.mid");
    // The same bytes as Export Pattern as MIDI.
    answer = { folder.root.getChildFile("exported.mid") };
    editor->menu.select(19);
    // The dragged file must be byte-for-byte what Export Pattern as MIDI writes.
    juce::MemoryBlock a, b;
    ASSERT_TRUE(dragged.loadFileAsData(a));
    ASSERT_TRUE(answer[0].loadFileAsData(b));
    EXPECT_EQ(a, b);
    // A folder of the handle's own, closed to other users.
    const auto folderOfDrag = dragged.getParentDirectory();
    struct stat st;
    // lstat does not follow links, so the folder itself must be a directory owned by the current
    // user, with no group or other permission bits.
    ASSERT_EQ(::lstat(folderOfDrag.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(st.st_uid, ::getuid());
    // Not offered where it has no meaning; closing the panel takes the file
    // and its folder away.
    processor->SelectedView = 4;
    editor->timerCallback();
    EXPECT_FALSE(handle->isVisible());
    // Closing the editor deletes the dragged file and its folder; a new editor is made so the
    // fixture's teardown still has one.
    editor.reset();
    EXPECT_FALSE(dragged.existsAsFile());
    EXPECT_FALSE(folderOfDrag.exists());
    editor.reset(static_cast<PluginEditor*>(processor->createEditor()));
}

// The temporary folder is shared: whatever another user or program put at
// the name the drag folder once had (a link to someone's music, a file, a
// folder full of MIDI files) is left exactly as it was by opening the
// panel, dragging and closing it.
TEST_F(Menu, DraggingTouchesNoFileItDidNotWrite)
{
    const auto tmp = folder.root.getChildFile("tmp");
    const auto music = folder.root.getChildFile("music");
    ASSERT_TRUE(tmp.createDirectory());
    ASSERT_TRUE(music.createDirectory());
    ASSERT_TRUE(music.getChildFile("song.mid").replaceWithText("MThd the user's own"));
    // TMPDIR is pointed at the fixture's own tmp folder, and the assertion that the handed file
    // lies inside tmp relies on the handle taking its temporary folder from there; the old value
    // is put back afterwards.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    struct Plant { const char* what; std::function<void(const juce::File&)> make; };
    // Three kinds of entry planted at the drag folder's name: a link to the music folder, a plain
    // file, and a folder holding a file.
    const Plant plants[] = {
        { "a link to the user's music", [&](const juce::File& at) { ASSERT_EQ(::symlink(music.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0); } },
        { "a file", [&](const juce::File& at) { ASSERT_TRUE(at.replaceWithText("MThd someone's file")); } },
        { "a folder of MIDI files", [&](const juce::File& at) {
              ASSERT_TRUE(at.createDirectory());
              ASSERT_TRUE(at.getChildFile("other.mid").replaceWithText("MThd another user's"));
          } },
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.what);
        const auto planted = tmp.getChildFile("KOV3x-drag");
        plant.make(planted);
        // The editor is recreated after planting, so the handle meets the planted entry from the
        // start.
        editor.reset();
        editor.reset(static_cast<PluginEditor*>(processor->createEditor()));
        editor->timerCallback();
        juce::StringArray handed;
        editor->midiDragHandle->startExternalDrag = [&](const juce::StringArray& files) { handed = files; return true; };
        drag(*editor->midiDragHandle, { 5, 5 }, { 40, 60 });
        ASSERT_EQ(handed.size(), 1);
        EXPECT_TRUE(juce::File(handed[0]).isAChildOf(tmp));
        // Not inside music, so the link was not followed.
        EXPECT_FALSE(juce::File(handed[0]).isAChildOf(music));
        editor.reset();
        // After the panel closes, the song is unchanged and music holds no other entry.
        EXPECT_EQ(music.getChildFile("song.mid").loadFileAsString(), "MThd the user's own");
        EXPECT_EQ(music.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        if (planted.isSymbolicLink()) EXPECT_EQ(planted.getLinkedTarget(), music);
        else if (planted.isDirectory()) EXPECT_EQ(planted.getChildFile("other.mid").loadFileAsString(), "MThd another user's");
        else EXPECT_EQ(planted.loadFileAsString(), "MThd someone's file");
        // Only the planted entry is left in tmp.
        EXPECT_EQ(tmp.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "nothing of ours left behind";
        // A link is removed with deleteFile, so a recursive delete never reaches the music folder
        // it points to.
        if (planted.isSymbolicLink() || !planted.isDirectory()) planted.deleteFile();
        else planted.deleteRecursively();
    }
    if (oldTmp != nullptr) ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
    // A fresh editor is made for the fixture's teardown.
    editor.reset(static_cast<PluginEditor*>(processor->createEditor()));
}

}

namespace {

TEST_F(Menu, TheChainStripBuildsAChainThatPlaysAndEveryEditUndoes)
{
    processor->SelectedView = 1;
    // View 1 at 754 x 276; the timer passes lay the strip out.
    editor->setSize(754, 276);
    for (int i = 0; i < 3; ++i) editor->timerCallback();
    auto* strip = editor->chainStrip.get();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    // Clicks the centre of one part of the strip; by default a plain left click.
    auto press = [&](int part, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) {
        const auto c = strip->partBounds(part).getCentre();
        click(*strip, c.x, c.y, mods);
    };
    // Slots 2, 5 and 2 again, added with "+" on the strip.
    for (int slot : { 2, 5, 2 }) {
        processor->synth->currentPattern = slot;
        press(ChainStrip::addKey);
    }
    EXPECT_EQ(processor->getPatternChain(), (std::vector<int> { 2, 5, 2 }));
    EXPECT_EQ(editor->undoLabel(), "Add to Chain");
    // Shift-click on the middle entry takes it off; undo puts it back.
    press(1, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(processor->getPatternChain(), (std::vector<int> { 2, 2 }));
    editor->menu.select(6);
    EXPECT_EQ(processor->getPatternChain(), (std::vector<int> { 2, 5, 2 }));
    editor->menu.select(9);
    EXPECT_EQ(processor->getPatternChain(), (std::vector<int> { 2, 2 }));
    // A last undo brings back 2, 5, 2 for the playback checks.
    editor->menu.select(6);

    // Started, the chain plays from its first entry and lights it.
    editor->toggleSequencer();
    // Renders audio so the started sequencer moves to the chain's first entry.
    kov3test::renderLeft(*processor, 512, 512);
    for (int i = 0; i < 2; ++i) editor->timerCallback();
    EXPECT_EQ(processor->getPlayingChainEntry(), 0);
    EXPECT_EQ((int) processor->synth->currentPattern, 2);
    const char* dir = std::getenv("KOV3X_ARTEFACTS");
    if (dir != nullptr) {
        const auto file = juce::File(dir).getChildFile("chain-strip.png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f), out);
    }

    // The rocker picks a pattern by hand: the chain stops driving, and the
    // next start plays it from its first entry again.
    editor->valueChanged(1000, 0.0f);
    kov3test::renderLeft(*processor, 512, 512);
    EXPECT_EQ(processor->getPlayingChainEntry(), -1);
    EXPECT_EQ((int) processor->synth->currentPattern, 3);
    // Stopping and starting again makes the chain play from entry 0, slot 2.
    editor->toggleSequencer();
    editor->toggleSequencer();
    kov3test::renderLeft(*processor, 512, 512);
    EXPECT_EQ(processor->getPlayingChainEntry(), 0);
    EXPECT_EQ((int) processor->synth->currentPattern, 2);

    // The menu's Chain items: "-" is Remove Last, "x" Clear.
    editor->menu.select(72);
    EXPECT_EQ(processor->getPatternChain(), (std::vector<int> { 2, 5 }));
    press(ChainStrip::clearKey);
    EXPECT_TRUE(processor->getPatternChain().empty());
    editor->menu.select(6);
    EXPECT_EQ(processor->getPatternChain(), (std::vector<int> { 2, 5 }));
    processor->synth->currentPattern = 9;
    // Id 71 appends the current slot, 9.
    editor->menu.select(71);
    EXPECT_EQ(processor->getPatternChain(), (std::vector<int> { 2, 5, 9 }));

    // Export Pattern as MIDI writes the chain's file, as the handle drags it.
    answer = { folder.root.getChildFile("chain.mid") };
    editor->menu.select(19);
    juce::MemoryBlock written;
    ASSERT_TRUE(answer[0].loadFileAsData(written));
    // The exported file must equal the processor's own MIDI bytes for the chain.
    const auto expected = processor->exportMidiBytes();
    EXPECT_EQ(written, juce::MemoryBlock(expected.data(), expected.size()));
}

}
