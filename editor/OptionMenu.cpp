// The option menu: pattern files, clipboard and undo, MIDI settings and
// learn, import and export, timing, skins and window size, views and the
// emulation engine. Built afresh from the current state on every opening.
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "engine/Synth303.h"
#include "files/PatternExport.h"
#include "files/PatternFile.h"
#include "files/PatternImport.h"
#include "files/SettingsFiles.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "sequencer/PatternOperations.h"

using namespace kov3ui;

namespace {

constexpr int patternListBase = 1000;
constexpr int skinListBase = 100;

// Loads each file the load dialog selects, so the user hears it at once.
class PatchPreviewComponent : public juce::FilePreviewComponent
{
public:
    explicit PatchPreviewComponent(PluginEditor& e) : editor(e) { setSize(20, 20); }
    void selectedFileChanged(const juce::File& file) override
    {
        if (!file.existsAsFile()) return;
        editor.processor.loadPatch(editor.synth->currentPattern, file);
        editor.processor.noteChange();
    }

private:
    PluginEditor& editor;
};

juce::Array<juce::File> listedFiles(const juce::DirectoryContentsList* list)
{
    juce::Array<juce::File> files;
    if (list == nullptr) return files;
    for (int i = 0; i < list->getNumFiles(); ++i) files.add(list->getFile(i));
    return files;
}

}

juce::File PluginEditor::patternStartFolder() const
{
    const auto& name = processor.patternNames[juce::jlimit(0, 127, (int) synth->currentPattern)];
    if (name.isNotEmpty() && juce::File::isAbsolutePath(name) && juce::File(name).getParentDirectory().isDirectory())
        return juce::File(name).getParentDirectory();
    return usableFolder(processor.patternFolder);
}

juce::File PluginEditor::usableFolder(const juce::File& folder)
{
    // Data folders are made on first use; a dialog never starts in a folder
    // that does not exist.
    if (!folder.isDirectory()) folder.createDirectory();
    if (folder.isDirectory()) return folder;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::String PluginEditor::currentPatternName() const
{
    const auto& path = processor.patternNames[juce::jlimit(0, 127, (int) synth->currentPattern)];
    auto name = juce::File::createFileWithoutCheckingPath(path).getFileNameWithoutExtension();
    if (path.isEmpty() || name.isEmpty()) name = "Pattern " + juce::String((int) synth->currentPattern + 1).paddedLeft('0', 3);
    return name;
}

std::vector<std::uint8_t> PluginEditor::midiExportBytes() const
{
    // Export Pattern as MIDI and the drag handle write the same bytes: the
    // whole chain when one is set.
    return processor.exportMidiBytes();
}

juce::File PluginEditor::proposedFile(const juce::File& folder, const juce::String& extension) const
{
    return usableFolder(folder).getChildFile(juce::File::createLegalFileName(currentPatternName() + extension));
}

bool PluginEditor::openableOrSay(const juce::File& file)
{
    // What the dialog returns is the name the user typed or picked; a name
    // that is not there is reported, never swapped for another file.
    if (file.existsAsFile()) return true;
    postMessage("File not found: " + file.getFileName(), 60);
    return false;
}

void PluginEditor::chooseFiles(const ChooserRequest& request, ChooserResult done)
{
    if (chooserOverride) {
        chooserOverride(request, std::move(done));
        return;
    }
    // The framework's own dialog once the window is big enough to hold it.
    const bool native = !(getWidth() >= 600 && getHeight() >= 450);
    chooser = std::make_unique<juce::FileChooser>(request.title, request.start, request.patterns,
                                                  native && request.preview == nullptr);
    chooser->launchAsync(request.flags, [done = std::move(done)](const juce::FileChooser& fc) {
        juce::Array<juce::File> files;
        for (const auto& f : fc.getResults())
            if (f != juce::File()) files.add(f);
        done(files);
    }, request.preview);
}

// ---------------------------------------------------------------- entries

namespace {

// The ids the menu hands back. Tests and the manual name items by them.
enum MenuId
{
    idLoadPattern = 1, idSavePattern = 2, idCopyPattern = 3, idPastePattern = 4, idRepeatSteps = 5, idUndo = 6,
    idMidiMode = 7, idSyncMode = 8, idRedo = 9, idMidiLearn = 10, idMidiKeyLearn = 11, idResetLearn = 12,
    idLoadMap = 13, idSaveMap = 14, idMidiOutput = 15, idImport = 16, idTuningFile = 17, idExportRepatch = 18,
    idExportMidi = 19, idTriplet = 20, idDefaultSize = 27, idSmallSize = 28, idLargeSize = 29, idSelectSkin = 30,
    idShowSticker = 33, idLimiter = 38, idMts = 39, idFirstView = 64, idProbeScope = 69, idChainAdd = 71,
    idChainRemoveLast = 72, idChainClear = 73,
};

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

const char* const viewItems[5] = { "Classic", "Grid", "Analyzer", "Randomizer", "Setup" };

}

std::vector<PluginEditor::MenuEntry> PluginEditor::menuEntries()
{
    auto& p = processor;
    std::vector<MenuEntry> m;
    auto item = [&m](int id, const juce::String& label, std::function<void()> action, bool enabled = true,
                     bool ticked = false) {
        m.push_back({ MenuEntry::command, id, label, enabled, ticked, std::move(action) });
    };
    auto mark = [&m](MenuEntry::Kind kind, const juce::String& label = {}) {
        MenuEntry e;
        e.kind = kind;
        e.label = label;
        m.push_back(std::move(e));
    };
    auto separator = [&mark] { mark(MenuEntry::separator); };
    auto submenu = [&mark](const juce::String& label) { mark(MenuEntry::submenu, label); };
    auto endSubmenu = [&mark] { mark(MenuEntry::endSubmenu); };
    // A setting item: its text from the settings table, its tick from the
    // setting, its action the same setting command the setup view runs.
    auto setting = [&](int id, const char* key, bool enabled = true) {
        double value = 0.0;
        kov3::getSettingByKey(p, key, value);
        const juce::String label = juce::String(kov3::settingEditName(key, 1.0)).fromFirstOccurrenceOf("Toggle ", false, false);
        item(id, label, [&p, key] { p.edits.toggleSetting(key); }, enabled, value != 0.0);
    };

    item(idLoadPattern, "Load Pattern", [this] { loadPatternsWithDialog(); });
    item(idSavePattern, "Save Pattern", [this] { savePatternWithDialog(); });
    separator();
    item(idCopyPattern, "Copy Pattern", [&p] { p.edits.patternOperation(kov3::opCopy); });
    item(idPastePattern, "Paste Pattern", [this] { processor.edits.patternOperation(kov3::opPaste); repaint(); });
    item(idRepeatSteps, "Repeat Steps", [&p] { p.edits.patternOperation(kov3::opRepeat); });
    const auto undoing = undoLabel(), redoing = redoLabel();
    item(idUndo, undoing.isNotEmpty() ? "Undo " + undoing : juce::String("Undo"), [this] { undo(); }, undoing.isNotEmpty());
    item(idRedo, redoing.isNotEmpty() ? "Redo " + redoing : juce::String("Redo"), [this] { redo(); }, redoing.isNotEmpty());
    {
        const bool hasChain = !p.getPatternChain().empty();
        submenu("Chain");
        item(idChainAdd, "Add Current Pattern", [this] { chainAddCurrent(); });
        item(idChainRemoveLast, "Remove Last", [this] { chainRemoveEntry(-1); }, hasChain);
        item(idChainClear, "Clear Chain", [this] { chainClear(); }, hasChain);
        endSubmenu();
    }
    separator();
    // These two name the mode they are in; choosing one switches it.
    item(idMidiMode, kov3::settingEditName("MidiMode", p.MidiMode), [&p] { p.edits.toggleSetting("MidiMode"); });
    item(idSyncMode, kov3::settingEditName("SyncMode", p.SyncMode == 1 ? 1 : 0), [&p] { p.edits.toggleSetting("SyncMode"); });
    separator();
    auto learnToggle = [&p](PluginProcessor::Int& flag) {
        return [&p, &flag] {
            flag = flag != 0 ? 0 : 1;
            p.noteChange();
        };
    };
    item(idMidiLearn, "Activate MIDI Learn", learnToggle(p.midiLearnActive), true, p.midiLearnActive != 0);
    item(idMidiKeyLearn, "Activate MIDI Key Learn", learnToggle(p.midiKeyLearnActive), true, p.midiKeyLearnActive != 0);
    item(idResetLearn, "Reset MIDI Learn", [&p] {
        // The audio thread learns into the same maps: the reset lands whole.
        p.handOver.apply([&p] {
            for (int n = 0; n < 128; ++n) p.midiCCMap[n] = p.midiKeyMap[n] = -1;
        });
        p.noteChange();
    });
    item(idLoadMap, "Load MidiCC Map", [this] { midiMapWithDialog(false); });
    item(idSaveMap, "Save MidiCC Map", [this] { midiMapWithDialog(true); });
    item(idMidiOutput, "MIDI Output [VST][WAVE]", [&p] { p.edits.toggleSetting("MidiOutput"); }, true, p.MidiOutput != 0);
    if (p.mtsClient != nullptr && p.mtsClient->hasMaster())
        item(idMts, juce::String("Use MTS-ESP (") + p.mtsClient->scaleName() + ")", [&p] { p.edits.toggleSetting("useMTS"); },
             true, p.useMTS != 0);
    separator();
    item(idImport, "Import Rebirth/TD-3/T8 Pattern", [this] { importWithDialog(); });
    item(idTuningFile, "Load Tuning File", [this] {
        // While a tuning is on the item switches it off, without a dialog.
        if (processor.TuningMode > 0) processor.edits.changeSetting("TuningMode", 0);
        else tuningWithDialog();
    }, true, p.TuningMode > 0);
    item(idExportRepatch, "Export Reason .repatch", [this] { exportReasonWithDialog(); });
    separator();
    item(idExportMidi, "Export Pattern as MIDI", [this] { exportMidiWithDialog(); });

    const auto& pattern = synth->current();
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

    item(idSelectSkin, juce::String::formatted("Select skin [Now %s]", skinName), [this] { skinWithDialog(); });
    submenu("Skin");
    const auto skinList = listedFiles(skinFiles.get());
    for (int n = 0; n < skinList.size(); ++n)
        item(skinListBase + n, skinList[n].getFileNameWithoutExtension(), [this, file = skinList[n]] { applySkinFile(file); },
             skinListBase + n <= 198);
    separator();
    item(idSmallSize, "Small GUI Size", [this] { setSize(754, 276); skinScale = 0.75f; }, true, getWidth() == 754);
    item(idDefaultSize, "Default GUI Size", [this] { setSize(1508, 552); skinScale = 1.0f; }, true, getWidth() == 1508);
    item(idLargeSize, "Large GUI Size", [this] { setSize(3016, 1104); skinScale = 1.25f; }, true, getWidth() == 3016);
    setting(idShowSticker, "ShowSticker");
    endSubmenu();
    separator();

    submenu("View");
    for (int i = 0; i < 5; ++i) {
        auto* v = view(i);
        item(idFirstView + i, viewItems[i], [this, i] {
            if (auto* shown = view(i)) shown->setVisible(!shown->isVisible());
            processor.SelectedView = i;
            if (auto* selector = findWidget("selectViewKnob")) selector->setValue(i * 0.25, juce::sendNotificationAsync);
        }, isKov3Skin, v != nullptr && v->isVisible());
    }
    // The probe scope has no selector position; this is its way in.
    item(idProbeScope, "Probe Scope", [this] { processor.SelectedView = -1; }, isKov3Skin,
         views.waveformView != nullptr && views.waveformView->isVisible());
    endSubmenu();
    separator();

    submenu("Emulation Engine");
    const int engine = p.EmulationEngine;
    for (size_t i = 0; i < std::size(kov3::engineChoices); ++i) {
        const auto& choice = kov3::engineChoices[i];
        // Choosing the engine already selected resets nothing.
        item(engineIds[i], choice.name, [&p, mode = choice.mode] { p.edits.changeSetting("EmulationEngine", mode); }, true,
             engine == choice.mode);
    }
    separator();
    for (int model = 0; model < 3; ++model)
        item(61 + model, kov3::settingEditName("VCOMode", model), [&p, model] { p.edits.changeSetting("VCOMode", model); },
             true, p.VCOMode == model);
    for (const auto& s : modelSwitches) setting(s.id, s.key);
    separator();
    // The defects are modelled by engine 4 only.
    for (const auto& s : defects) setting(s.id, s.key, engine == 4);
    setting(idLimiter, "OutputClipping");
    endSubmenu();

    const auto patterns = listedFiles(patternFiles.get());
    for (int n = 0; n < patterns.size(); ++n)
        item(patternListBase + n, patterns[n].getFileNameWithoutExtension(), [this, file = patterns[n]] {
            lastFilePath = file.getFullPathName();
            processor.edits.editOnMessageThread("Load Pattern", [this, file] { processor.loadPatch(synth->currentPattern, file); },
                                                true);
            repaint();
        });
    return m;
}

juce::PopupMenu PluginEditor::buildPatchMenu()
{
    std::vector<std::pair<juce::String, juce::PopupMenu>> open { { {}, {} } };
    for (const auto& e : menuEntries()) {
        auto& menu = open.back().second;
        switch (e.kind) {
            case MenuEntry::command: menu.addItem(e.id, e.label, e.enabled, e.ticked); break;
            case MenuEntry::separator: menu.addSeparator(); break;
            case MenuEntry::submenu: open.push_back({ e.label, {} }); break;
            case MenuEntry::endSubmenu: {
                auto done = std::move(open.back());
                open.pop_back();
                open.back().second.addSubMenu(done.first, done.second);
                break;
            }
        }
    }
    return open.front().second;
}

void PluginEditor::showPatchMenu()
{
    auto menu = buildPatchMenu();
    juce::Component::SafePointer<PluginEditor> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(patchDisplay.get()), [safe](int id) {
        if (safe != nullptr && id > 0) safe->menuItemSelected(id, safe.getComponent());
    });
}

void PluginEditor::menuItemSelected(int id, PluginEditor*)
{
    // The entries are read anew, so the action is the one for the state now.
    for (auto& e : menuEntries())
        if (e.kind == MenuEntry::command && e.id == id) {
            if (e.action) e.action();
            return;
        }
}

// ---------------------------------------------------------------- file dialogs

void PluginEditor::midiMapWithDialog(bool save)
{
    auto& p = processor;
    ChooserRequest r { save ? "Save MidiCC Map" : "Load MidiCC Map", "*.map",
                       save ? usableFolder(p.patternFolder).getChildFile("KOV3x.map") : usableFolder(p.patternFolder),
                       save ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               | juce::FileBrowserComponent::warnAboutOverwriting)
                            : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles) };
    chooseFiles(r, [this, save](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        if (!save && !openableOrSay(files[0])) return;
        lastFilePath = files[0].getFullPathName();
        if (save) processor.saveMidiMap(files[0]);
        else processor.loadMidiMap(files[0]);
        postMessage((save ? "Saved " : "Loaded ") + files[0].getFileName(), 50);
    });
}

void PluginEditor::importWithDialog()
{
    ChooserRequest r { "Import KOV1/ReBirth/technoBox2/TB-03/TD-3 Patterns/T8", "*.rbs;*.tb;*.ph;*.prm;*.pat;*.seq;*.prm",
                       importFolder.isDirectory() ? importFolder : usableFolder(processor.patternFolder),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
    chooseFiles(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty() || !openableOrSay(files[0])) return;
        importFolder = files[0].getParentDirectory();
        importPattern(files[0], synth->currentPattern);
    });
}

void PluginEditor::tuningWithDialog()
{
    ChooserRequest r { "Import Tuning File (.tun)", "*.tun", usableFolder(processor.patternFolder),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
    chooseFiles(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty() || !openableOrSay(files[0])) return;
        lastFilePath = files[0].getFullPathName();
        processor.loadTuningFile(files[0]);
    });
}

// Both exports ask for a name next to the last export, write the whole file
// through a temporary one and say how it went.
void PluginEditor::exportWithDialog(const juce::String& title, const juce::String& extension,
                                    std::function<std::string()> contents)
{
    ChooserRequest r { title, "*" + extension,
                       proposedFile(exportFolder.isDirectory() ? exportFolder : processor.patternFolder, extension),
                       juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting };
    chooseFiles(r, [this, extension, contents](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        const auto file = files[0].withFileExtension(extension);
        const std::string bytes = contents();
        exportFolder = file.getParentDirectory();
        postMessage((kov3::writeWholeFile(file.getFullPathName().toRawUTF8(), bytes.data(), bytes.size()) ? "Exported "
                                                                                                          : "Could not write ")
                        + file.getFileName(),
                    50);
    });
}

void PluginEditor::exportReasonWithDialog()
{
    exportWithDialog("Export Reason Patch", ".repatch", [this] {
        kov3::ReasonKnobs knobs;
        for (int k = 0; k < 7; ++k) knobs.values[k] = processor.getParameters()[kov3::rbsKnobParameters[k]]->getValue();
        return kov3::reasonPatchText(synth->current(), knobs);
    });
}

void PluginEditor::exportMidiWithDialog()
{
    exportWithDialog("Export Pattern as MIDI", ".mid", [this] {
        const auto bytes = midiExportBytes();
        return std::string(bytes.begin(), bytes.end());
    });
}

void PluginEditor::skinWithDialog()
{
    ChooserRequest r { "Select Skin File", "*.kov3skin;*.kov2skin;*.skn", processor.patternFolder.getParentDirectory(),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
    chooseFiles(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        lastFilePath = files[0].getFullPathName();
        applySkinFile(files[0]);
    });
}

// ---------------------------------------------------------------- pattern files

bool PluginEditor::savePattern(const juce::File& chosen)
{
    const auto file = chosen.withFileExtension(".pat");
    lastFilePath = file.getFullPathName();
    const auto& pattern = synth->current();
    kov3::Ver303PatternMetaData meta;
    meta.reset();
    meta.setValue("Shuffle:", (float) pattern.shuffle());
    meta.setValue("Triplet:", pattern.triplet() ? 1.0f : 0.0f);
    const char* names[kov3::kNumParameters];
    float values[kov3::kNumParameters];
    for (int i = 0; i < kov3::kNumParameters; ++i) {
        names[i] = kov3::parameterTable[i].name;
        values[i] = processor.getParameters()[i]->getValue();
    }
    const auto path = file.getFullPathName();
    const bool ok = kov3::savePatternFile(pattern, path.toRawUTF8(), &meta)
                    && kov3::writeParamFile(path.toRawUTF8(), names, values, kov3::kNumParameters);
    processor.patternNames[juce::jlimit(0, 127, (int) synth->currentPattern)] = path;
    processor.patternFolder = file.getParentDirectory();
    patternFiles->setDirectory(processor.patternFolder, false, true);
    patternFiles->refresh();
    return ok;
}

void PluginEditor::savePatternWithDialog()
{
    ChooserRequest r { "Save Pattern...", "*.pat", patternStartFolder().getChildFile(juce::File::createLegalFileName(currentPatternName() + ".pat")),
                       juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting };
    chooseFiles(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        const auto file = files[0].withFileExtension(".pat");
        postMessage((savePattern(file) ? "Saved " : "Could not write ") + file.getFileName(), 50);
    });
}

void PluginEditor::loadPatternsWithDialog()
{
    const int slot = juce::jlimit(0, 127, (int) synth->currentPattern);
    // The slot's content, name and the sound as they were when the dialog
    // opened: the preview loads each file it selects, and a cancel (or the
    // edit that the chosen files make) starts again from here.
    struct Backup
    {
        kov3::Ver303Pattern pattern;
        float sound[kov3::kNumParameters];
        juce::String name;
    };
    auto backup = std::make_shared<Backup>();
    backup->pattern = synth->patterns[slot];
    for (int i = 0; i < kov3::kNumParameters; ++i) backup->sound[i] = processor.getParameters()[i]->getValue();
    backup->name = processor.patternNames[slot];

    chooserPreview = std::make_unique<PatchPreviewComponent>(*this);
    ChooserRequest r { "Load Pattern...", "*.pat", patternStartFolder(),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::canSelectMultipleItems,
                       chooserPreview.get() };
    juce::Component::SafePointer<PluginEditor> safe(this);
    chooseFiles(r, [safe, slot, backup](const juce::Array<juce::File>& chosen) {
        if (safe == nullptr) return;
        auto& self = *safe;
        auto& proc = self.processor;
        juce::Array<juce::File> files;
        for (const auto& f : chosen)
            if (self.openableOrSay(f)) files.add(f);
        auto restore = [&] {
            const kov3::Ver303Pattern restored = backup->pattern;
            proc.handOver.apply([&] { self.synth->patterns[slot] = restored; });
            for (int i = 0; i < kov3::kNumParameters; ++i) proc.getParameters()[i]->setValue(backup->sound[i]);
            proc.patternNames[slot] = backup->name;
        };
        if (files.isEmpty()) {
            // Cancelled: everything the preview loaded goes back.
            restore();
            proc.settleKnobsPending = true;
            proc.noteChange();
            return;
        }
        proc.patternFolder = files[0].getParentDirectory();
        self.patternFiles->setDirectory(proc.patternFolder, false, true);
        self.lastFilePath = files[0].getFullPathName();
        // What the preview loaded goes back first, so the edit's "before" is
        // the slot, its name and the sound as they were when the dialog opened.
        restore();
        proc.edits.editOnMessageThread(files.size() == 1 ? "Load Pattern" : "Load Patterns", [&] {
            for (int i = 0; i < files.size() && slot + i <= 127; ++i) proc.loadPatch(slot + i, files[i]);
        }, true);
        self.repaint();
        self.postMessage("Loaded " + (files.size() == 1 ? files[0].getFileName()
                                                        : juce::String(files.size()) + " patterns"), 50);
    });
}

// ---------------------------------------------------------------- skins

void PluginEditor::applySkinFile(const juce::File& file)
{
    std::snprintf(skinDir, sizeof(skinDir), "%s", file.getFileName().toRawUTF8());
    backgroundFilename[0] = 0;
    if (WriteGUIConfig()) {
        postMessage("Please reopen the GUI", 50);
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::InfoIcon, "Quorvane Kov 3",
            "Please close and re-open the plug-in for the selected skin  to take effect. You can access the option "
            "menu in the upper left corner of the screen.");
    } else {
        postMessage("Problem writing Gui.ini", 50);
    }
}
