// Every item is made with its text, state and action together; ids are
// what tests and the manual use to name items.
#include "editor/OptionMenu.h"
#include "editor/PluginEditor.h"
#include "editor/PanelSize.h"
#include "engine/Synth303.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "sequencer/PatternOperations.h"

namespace {

// Pattern file items take ids from 1000 upward, one per listed file, clear of every fixed id below
// 100.
constexpr int patternListBase = 1000;
// Skin file items take ids from 100 upward.
constexpr int skinListBase = 100;

}

// ---------------------------------------------------------------- entries

namespace {

// The ids the menu hands back. Tests and the manual name items by them.
enum MenuId
{
    idLoadPattern = 1, idSavePattern = 2, idCopyPattern = 3, idPastePattern = 4, idRepeatSteps = 5, idUndo = 6,
    idMidiMode = 7, idSyncMode = 8, idRedo = 9, idMidiLearn = 10, idMidiKeyLearn = 11, idResetLearn = 12,
    idLoadMap = 13, idSaveMap = 14, idMidiOutput = 15, idImport = 16, idTuningFile = 17, idExportRepatch = 18,
    idExportMidi = 19, idTriplet = 20, idSelectSkin = 30,
    idShowSticker = 33, idLimiter = 38, idMts = 39, idFirstView = 64, idProbeScope = 69, idChainAdd = 71,
    idChainRemoveLast = 72, idChainClear = 73,
};

// Each swing item pairs its id with the shuffle value it writes into the current pattern. It is
// ticked when the pattern's shuffle equals that value.
struct Swing { int id; int shuffle; const char* name; };
constexpr Swing swings[] = {
    { 21, 0, "MPC Swing 50%" }, { 22, 8, "MPC Swing 66%" }, { 23, 16, "MPC Swing 75%" }, { 24, 32, "MPC Swing 80%" },
    { 25, 64, "MPC Swing 100%" },
};

// The engine models' ids, in the order of kov3::engineChoices.
constexpr int engineIds[] = { 41, 48, 43, 45 };

struct SettingItem { int id; const char* key; bool onlyWithModel2; };
constexpr SettingItem modelSwitches[] = {
    { 59, "UseVibrato", false }, { 52, "VCAClicks", false }, { 53, "VCANoise", false }, { 60, "VCOPhaseReset", false },
};
constexpr SettingItem defects[] = {
    { 54, "DefectSlide", true }, { 55, "DefectAccent", true }, { 56, "ReducedAccent", true },
};

// View i has item id idFirstView + i, so the ids run from 64 to 68.
const char* const viewItems[5] = { "Classic", "Grid", "Analyzer", "Randomizer", "Setup" };

}

// Lists the whole menu flat and in order, with submenu and endSubmenu marks bracketing nested
// items. build turns the list into the popup, and select rebuilds it to find an action by id.
// Actions capture the editor and processor by reference.
std::vector<OptionMenu::Entry> OptionMenu::entries()
{
    auto& e = editor;
    auto& p = e.processor;
    std::vector<Entry> m;
    auto item = [&m](int id, const juce::String& label, std::function<void()> action, bool enabled = true,
                     bool ticked = false) {
        m.push_back({ Entry::command, id, label, enabled, ticked, std::move(action) });
    };
    // Marks carry no id or action; only command entries can be selected.
    auto mark = [&m](Entry::Kind kind, const juce::String& label = {}) {
        Entry e;
        e.kind = kind;
        e.label = label;
        m.push_back(std::move(e));
    };
    auto separator = [&mark] { mark(Entry::separator); };
    auto submenu = [&mark](const juce::String& label) { mark(Entry::submenu, label); };
    auto endSubmenu = [&mark] { mark(Entry::endSubmenu); };
    // A setting item: its text from the settings table, its tick from the
    // setting, its action the same setting command the setup view runs.
    auto setting = [&](int id, const char* key, bool enabled = true) {
        double value = 0.0;
        kov3::getSettingByKey(p, key, value);
        // The label is the setting's edit name for value 1, with everything through "Toggle " cut
        // away.
        const juce::String label = juce::String(kov3::settingEditName(key, 1.0)).fromFirstOccurrenceOf("Toggle ", false, false);
        // key points into the constant tables, so capturing the pointer by value stays valid. The
        // tick shows for any non-zero value.
        item(id, label, [&p, key] { p.edits.toggleSetting(key); }, enabled, value != 0.0);
    };

    item(idLoadPattern, "Load Pattern", [&e] { e.dialogs.loadPatterns(); });
    item(idSavePattern, "Save Pattern", [&e] { e.dialogs.savePattern(); });
    separator();
    item(idCopyPattern, "Copy Pattern", [&p] { p.edits.patternOperation(kov3::opCopy); });
    // Paste repaints the panel at once; copy and repeat do not.
    item(idPastePattern, "Paste Pattern", [&e] { e.processor.edits.patternOperation(kov3::opPaste); e.repaint(); });
    item(idRepeatSteps, "Repeat Steps", [&p] { p.edits.patternOperation(kov3::opRepeat); });
    const auto undoing = e.undoLabel(), redoing = e.redoLabel();
    // Undo and Redo are greyed when there is nothing to undo or redo, and otherwise name the edit.
    item(idUndo, undoing.isNotEmpty() ? "Undo " + undoing : juce::String("Undo"), [&e] { e.undo(); }, undoing.isNotEmpty());
    item(idRedo, redoing.isNotEmpty() ? "Redo " + redoing : juce::String("Redo"), [&e] { e.redo(); }, redoing.isNotEmpty());
    {
        // Remove Last and Clear Chain are greyed while the chain is empty.
        const bool hasChain = !p.getPatternChain().empty();
        submenu("Chain");
        item(idChainAdd, "Add Current Pattern", [&e] { e.chainAddCurrent(); });
        item(idChainRemoveLast, "Remove Last", [&e] { e.chainRemoveEntry(-1); }, hasChain);
        item(idChainClear, "Clear Chain", [&e] { e.chainClear(); }, hasChain);
        endSubmenu();
    }
    separator();
    // These two name the mode they are in; choosing one switches it.
    item(idMidiMode, kov3::settingEditName("MidiMode", p.MidiMode), [&p] { p.edits.toggleSetting("MidiMode"); });
    // Any SyncMode other than 1 is labelled as mode 0.
    item(idSyncMode, kov3::settingEditName("SyncMode", p.SyncMode == 1 ? 1 : 0), [&p] { p.edits.toggleSetting("SyncMode"); });
    separator();
    auto learnToggle = [&p](PluginProcessor::Int& flag) {
        return [&p, &flag] {
            // Any non-zero flag becomes 0 and zero becomes 1, then noteChange reports it.
            flag = flag != 0 ? 0 : 1;
            p.noteChange();
        };
    };
    item(idMidiLearn, "Activate MIDI Learn", learnToggle(p.midiLearnActive), true, p.midiLearnActive != 0);
    item(idMidiKeyLearn, "Activate MIDI Key Learn", learnToggle(p.midiKeyLearnActive), true, p.midiKeyLearnActive != 0);
    item(idResetLearn, "Reset MIDI Learn", [&p] {
        // The audio thread learns into the same maps: the reset lands whole.
        p.handOver.apply([&p] {
            // All 128 CC entries and all 128 key entries are set to -1 inside one handOver.apply
            // call.
            for (int n = 0; n < 128; ++n) p.midiCCMap[n] = p.midiKeyMap[n] = -1;
        });
        p.noteChange();
    });
    item(idLoadMap, "Load MidiCC Map", [&e] { e.dialogs.midiMap(false); });
    item(idSaveMap, "Save MidiCC Map", [&e] { e.dialogs.midiMap(true); });
    item(idMidiOutput, "MIDI Output [VST][WAVE]", [&p] { p.edits.toggleSetting("MidiOutput"); }, true, p.MidiOutput != 0);
    // The item exists only while a client is present and reports a master.
    if (p.mtsClient != nullptr && p.mtsClient->hasMaster())
        item(idMts, juce::String("Use MTS-ESP (") + p.mtsClient->scaleName() + ")", [&p] { p.edits.toggleSetting("useMTS"); },
             true, p.useMTS != 0);
    separator();
    item(idImport, "Import Rebirth/TD-3/T8 Pattern", [&e] { e.dialogs.importPattern(); });
    item(idTuningFile, "Load Tuning File", [&e] {
        // While a tuning is on the item switches it off, without a dialog.
        if (e.processor.TuningMode > 0) e.processor.edits.changeSetting("TuningMode", 0);
        else e.dialogs.tuning();
    }, true, p.TuningMode > 0);
    item(idExportRepatch, "Export Reason .repatch", [&e] { e.dialogs.exportReason(); });
    separator();
    item(idExportMidi, "Export Pattern as MIDI", [&e] { e.dialogs.exportMidi(); });

    const auto& pattern = p.synth->current();
    submenu("Pattern Timing");
    for (const auto& swing : swings)
        item(swing.id, swing.name, [&p, shuffle = swing.shuffle, name = swing.name] {
            p.edits.edit(name, [shuffle](kov3::Synth303& s) { s.current().setShuffle(shuffle); });
        }, true, pattern.shuffle() == swing.shuffle);
    item(idTriplet, "Pattern Triplet", [&p] {
        p.edits.edit("Pattern Triplet", [](kov3::Synth303& s) { s.current().setTriplet(!s.current().triplet()); });
    }, true, pattern.triplet());
    endSubmenu();
    separator();

    item(idSelectSkin, juce::String::formatted("Select skin [Now %s]", e.skinName), [&e] { e.dialogs.skin(); });
    submenu("Skin");
    const auto skinList = e.dialogs.skinFiles();
    // Skins past the 99th (ids above 198) are still listed but greyed.
    for (int n = 0; n < skinList.size(); ++n)
        item(skinListBase + n, skinList[n].getFileNameWithoutExtension(), [&e, file = skinList[n]] { e.applySkinFile(file); },
             skinListBase + n <= 198);
    separator();
    // Only the sizes that fit the screen the panel is on.
    const auto screen = kov3ui::usableScreenArea(&e);
    for (const auto& choice : kov3ui::panelSizeChoices) {
        if (!kov3ui::panelSizeFits(choice, screen)) continue;
        const auto size = kov3ui::panelSizeFor(choice.factor);
        // A size is ticked when the panel's width equals that size's width. Choosing it resizes
        // the panel and then sets the skin scale.
        item(choice.menuId, choice.label, [&e, size, scale = choice.skinScale] {
            e.setSize(size.getWidth(), size.getHeight());
            e.skinScale = scale;
        }, true, e.getWidth() == size.getWidth());
    }
    setting(idShowSticker, "ShowSticker");
    endSubmenu();
    separator();

    submenu("View");
    // View items are enabled only with a kov3 skin. Choosing one toggles that view, stores its
    // index and moves the selector knob to i * 0.25, for example view 2 to 0.5 and view 4 to 1.0.
    for (int i = 0; i < 5; ++i) {
        auto* v = e.view(i);
        item(idFirstView + i, viewItems[i], [&e, i] {
            if (auto* shown = e.view(i)) shown->setVisible(!shown->isVisible());
            e.processor.SelectedView = i;
            if (auto* selector = e.findWidget("selectViewKnob")) selector->setValue(i * 0.25, juce::sendNotificationAsync);
        }, e.isKov3Skin, v != nullptr && v->isVisible());
    }
    // The probe scope has no selector position; this is its way in.
    item(idProbeScope, "Probe Scope", [&p] { p.SelectedView = -1; }, e.isKov3Skin,
         e.views.waveformView != nullptr && e.views.waveformView->isVisible());
    endSubmenu();
    separator();

    submenu("Emulation Engine");
    const int engine = p.EmulationEngine;
    // The tick marks the choice whose mode equals the current EmulationEngine.
    for (size_t i = 0; i < std::size(kov3::engineChoices); ++i) {
        const auto& choice = kov3::engineChoices[i];
        // Choosing the engine already selected resets nothing.
        item(engineIds[i], choice.name, [&p, mode = choice.mode] { p.edits.changeSetting("EmulationEngine", mode); }, true,
             engine == choice.mode);
    }
    separator();
    // Models 0 to 2 get ids 61 to 63, and the tick marks the current VCOMode.
    for (int model = 0; model < 3; ++model)
        item(61 + model, kov3::settingEditName("VCOMode", model), [&p, model] { p.edits.changeSetting("VCOMode", model); },
             true, p.VCOMode == model);
    for (const auto& s : modelSwitches) setting(s.id, s.key);
    separator();
    // The defects are modelled by engine 4 only.
    for (const auto& s : defects) setting(s.id, s.key, engine == 4);
    setting(idLimiter, "OutputClipping");
    endSubmenu();

    // Pattern files are added at the top level, after the last submenu, with ids 1000 + n.
    const auto patterns = e.dialogs.patternFiles();
    for (int n = 0; n < patterns.size(); ++n)
        item(patternListBase + n, patterns[n].getFileNameWithoutExtension(), [&e, file = patterns[n]] {
            e.dialogs.lastFilePath = file.getFullPathName();
            auto& proc = e.processor;
            // lastFilePath is set first, then the file is loaded into the current pattern slot as
            // one "Load Pattern" edit on the message thread.
            proc.edits.editOnMessageThread("Load Pattern", [&proc, file] { proc.loadPatch(proc.synth->currentPattern, file); },
                                           true);
            e.repaint();
        });
    return m;
}

juce::PopupMenu OptionMenu::build()
{
    // open is a stack of (label, menu) pairs that starts with the unnamed top menu. submenu pushes
    // a pair, and endSubmenu pops one and attaches it to the menu below. entries pairs every
    // submenu with an endSubmenu, so only the top menu remains at the end.
    std::vector<std::pair<juce::String, juce::PopupMenu>> open { { {}, {} } };
    for (const auto& e : entries()) {
        auto& menu = open.back().second;
        switch (e.kind) {
            case Entry::command: menu.addItem(e.id, e.label, e.enabled, e.ticked); break;
            case Entry::separator: menu.addSeparator(); break;
            case Entry::submenu: open.push_back({ e.label, {} }); break;
            case Entry::endSubmenu: {
                auto done = std::move(open.back());
                open.pop_back();
                open.back().second.addSubMenu(done.first, done.second);
                break;
            }
        }
    }
    return open.front().second;
}

void OptionMenu::show()
{
    auto menu = build();
    // The menu answers asynchronously, so the editor may be gone by then. Id 0 means the menu was
    // dismissed without a choice.
    juce::Component::SafePointer<PluginEditor> safe(&editor);
    menu.setLookAndFeel(&editor.panelLook);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(editor.patchDisplay.get()), [safe](int id) {
        if (safe != nullptr && id > 0) safe->menu.select(id);
    });
}

// Ids that no command entry has, such as one whose list shrank meanwhile, do nothing.
void OptionMenu::select(int id)
{
    // The entries are read anew, so the action is the one for the state now.
    for (auto& e : entries())
        if (e.kind == Entry::command && e.id == id) {
            if (e.action) e.action();
            return;
        }
}

