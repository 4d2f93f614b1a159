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
#include "sequencer/PatternOperations.h"

using namespace kov3ui;

namespace {

constexpr int patternListBase = 1000;
constexpr int skinListBase = 100;

// The 22 parameter values and the slot's content and name, as they were
// when the load dialog opened; a cancelled dialog puts them back.
kov3::Ver303Pattern _copyPattern303;
float _copyParameters[kov3::kNumParameters];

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

// ---------------------------------------------------------------- building

juce::PopupMenu PluginEditor::buildPatchMenu()
{
    auto& p = processor;
    juce::PopupMenu menu;
    menu.addItem(1, "Load Pattern");
    menu.addItem(2, "Save Pattern");
    menu.addSeparator();
    menu.addItem(3, "Copy Pattern");
    menu.addItem(4, "Paste Pattern");
    menu.addItem(5, "Repeat Steps");
    const auto undoing = undoLabel(), redoing = redoLabel();
    menu.addItem(6, undoing.isNotEmpty() ? "Undo " + undoing : juce::String("Undo"), undoing.isNotEmpty());
    menu.addItem(9, redoing.isNotEmpty() ? "Redo " + redoing : juce::String("Redo"), redoing.isNotEmpty());
    {
        const bool hasChain = !p.getPatternChain().empty();
        juce::PopupMenu chain;
        chain.addItem(71, "Add Current Pattern");
        chain.addItem(72, "Remove Last", hasChain);
        chain.addItem(73, "Clear Chain", hasChain);
        menu.addSubMenu("Chain", chain);
    }
    menu.addSeparator();
    menu.addItem(7, p.MidiMode != 0 ? "MIDI Mode: Note" : "MIDI Mode: Pattern");
    menu.addItem(8, p.SyncMode == 1 ? "Sync Mode: Host" : "Sync Mode: Midi Trigger");
    menu.addSeparator();
    menu.addItem(10, "Activate MIDI Learn", true, p.midiLearnActive != 0);
    menu.addItem(11, "Activate MIDI Key Learn", true, p.midiKeyLearnActive != 0);
    menu.addItem(12, "Reset MIDI Learn");
    menu.addItem(13, "Load MidiCC Map");
    menu.addItem(14, "Save MidiCC Map");
    menu.addItem(15, "MIDI Output [VST][WAVE]", true, p.MidiOutput != 0);
    if (p.mtsClient != nullptr && p.mtsClient->hasMaster())
        menu.addItem(39, juce::String("Use MTS-ESP (") + p.mtsClient->scaleName() + ")", true, p.useMTS != 0);
    menu.addSeparator();
    menu.addItem(16, "Import Rebirth/TD-3/T8 Pattern");
    menu.addItem(17, "Load Tuning File", true, p.TuningMode > 0);
    menu.addItem(18, "Export Reason .repatch");
    menu.addSeparator();
    menu.addItem(19, "Export Pattern as MIDI");

    const auto& pattern = synth->current();
    juce::PopupMenu timing;
    const std::pair<int, int> swings[] = { { 21, 0 }, { 22, 8 }, { 23, 16 }, { 24, 32 }, { 25, 64 } };
    const char* const swingNames[] = { "MPC Swing 50%", "MPC Swing 66%", "MPC Swing 75%", "MPC Swing 80%",
                                       "MPC Swing 100%" };
    for (int i = 0; i < 5; ++i)
        timing.addItem(swings[i].first, swingNames[i], true, pattern.shuffle() == swings[i].second);
    timing.addItem(20, "Pattern Triplet", true, pattern.triplet());
    menu.addSubMenu("Pattern Timing", timing);
    menu.addSeparator();

    menu.addItem(30, juce::String::formatted("Select skin [Now %s]", skinName));
    juce::PopupMenu skins;
    const auto skinList = listedFiles(skinFiles.get());
    for (int n = 0; n < skinList.size(); ++n)
        skins.addItem(skinListBase + n, skinList[n].getFileNameWithoutExtension(), skinListBase + n <= 198);
    skins.addSeparator();
    skins.addItem(28, "Small GUI Size", true, getWidth() == 754);
    skins.addItem(27, "Default GUI Size", true, getWidth() == 1508);
    skins.addItem(29, "Large GUI Size", true, getWidth() == 3016);
    skins.addItem(33, "Show Sticker", true, p.ShowSticker != 0);
    menu.addSubMenu("Skin", skins);
    menu.addSeparator();

    juce::PopupMenu views;
    const char* const viewItems[5] = { "Classic", "Grid", "Analyzer", "Randomizer", "Setup" };
    for (int i = 0; i < 5; ++i) {
        auto* v = view(i);
        views.addItem(64 + i, viewItems[i], isKov3Skin, v != nullptr && v->isVisible());
    }
    // The probe scope has no selector position; this is its way in.
    views.addItem(69, "Probe Scope", isKov3Skin, waveformView != nullptr && waveformView->isVisible());
    menu.addSubMenu("View", views);
    menu.addSeparator();

    juce::PopupMenu engine;
    const int e = p.EmulationEngine;
    engine.addItem(41, "KOV2", true, e == 0);
    engine.addItem(48, "KOV3.2", true, e == 7);
    engine.addItem(43, "KOV3.3 (Model 1)", true, e == 2);
    engine.addItem(45, "KOV3.3 (Model 2)", true, e == 4);
    engine.addSeparator();
    engine.addItem(61, "VCO Model 1", true, p.VCOMode == 0);
    engine.addItem(62, "VCO Model 2", true, p.VCOMode == 1);
    engine.addItem(63, "VCO Model 3", true, p.VCOMode == 2);
    engine.addItem(59, "VCO Vibrato", true, p.UseVibrato != 0);
    engine.addItem(52, "VCA Clicks", true, p.VCAClicks != 0);
    engine.addItem(53, "VCA Noise", true, p.VCANoise != 0);
    engine.addItem(60, "VCO Phase Reset", true, p.VCOPhaseReset != 0);
    engine.addSeparator();
    engine.addItem(54, "Defect Slide (C35)", e == 4, p.DefectSlide != 0);
    engine.addItem(55, "Defect Accent Capacitor (C13)", e == 4, p.DefectAccent != 0);
    engine.addItem(56, "Reduced Accent Knob (VR4)", e == 4, p.ReducedAccent != 0);
    engine.addItem(38, "Output Limiter", true, p.OutputClipping != 0);
    menu.addSubMenu("Emulation Engine", engine);

    const auto patterns = listedFiles(patternFiles.get());
    for (int n = 0; n < patterns.size(); ++n) menu.addItem(patternListBase + n, patterns[n].getFileNameWithoutExtension());
    return menu;
}

void PluginEditor::showPatchMenu()
{
    auto menu = buildPatchMenu();
    juce::Component::SafePointer<PluginEditor> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(patchDisplay.get()), [safe](int id) {
        if (safe != nullptr && id > 0) safe->menuItemSelected(id, safe.getComponent());
    });
}

// ---------------------------------------------------------------- commands

void PluginEditor::menuItemSelected(int id, PluginEditor*)
{
    auto& p = processor;
    auto& s = *synth;
    auto toggle = [](PluginProcessor::Int& v) { v = v != 0 ? 0 : 1; };
    // Settings change as undoable edits named like their items.
    auto set = [&p](const char* key, int value, const char* name) { p.edits.setSetting(key, value, name); };
    auto toggleSetting = [&p](const char* key, PluginProcessor::Int& v, const char* name) {
        p.edits.setSetting(key, v != 0 ? 0 : 1, juce::String("Toggle ") + name);
    };

    if (id >= patternListBase) {
        const auto files = listedFiles(patternFiles.get());
        const int n = id - patternListBase;
        if (n < files.size()) {
            lastFilePath = files[n].getFullPathName();
            const auto file = files[n];
            p.edits.editOnMessageThread("Load Pattern", [&p, &s, file] { p.loadPatch(s.currentPattern, file); }, true);
            repaint();
        }
        return;
    }
    if (id >= skinListBase && id <= 198) {
        const auto files = listedFiles(skinFiles.get());
        if (id - skinListBase < files.size()) applySkinFile(files[id - skinListBase]);
        return;
    }

    switch (id) {
        case 1: loadPatternsWithDialog(); break;
        case 2: savePatternWithDialog(); break;
        case 3: p.edits.patternOperation(kov3::opCopy); break;
        case 4: p.edits.patternOperation(kov3::opPaste); repaint(); break;
        case 5: p.edits.patternOperation(kov3::opRepeat); break;
        case 6: undo(); break;
        case 9: redo(); break;
        case 71: chainAddCurrent(); break;
        case 72: chainRemoveEntry(-1); break;
        case 73: chainClear(); break;
        case 7: set("MidiMode", p.MidiMode != 0 ? 0 : 1, p.MidiMode != 0 ? "MIDI Mode: Pattern" : "MIDI Mode: Note"); break;
        case 8: set("SyncMode", p.SyncMode == 1 ? 0 : 1, p.SyncMode == 1 ? "Sync Mode: Midi Trigger" : "Sync Mode: Host"); break;
        case 10: toggle(p.midiLearnActive); p.noteChange(); break;
        case 11: toggle(p.midiKeyLearnActive); p.noteChange(); break;
        case 12:
            // The audio thread learns into the same maps: the reset lands whole.
            p.handOver.apply([&p] {
                for (int n = 0; n < 128; ++n) p.midiCCMap[n] = p.midiKeyMap[n] = -1;
            });
            p.noteChange();
            break;
        case 13:
        case 14: {
            const bool save = id == 14;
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
            break;
        }
        case 15: toggleSetting("MidiOutput", p.MidiOutput, "MIDI Output"); break;
        case 39: toggleSetting("useMTS", p.useMTS, "MTS-ESP"); break;
        case 16: {
            ChooserRequest r { "Import KOV1/ReBirth/technoBox2/TB-03/TD-3 Patterns/T8",
                               "*.rbs;*.tb;*.ph;*.prm;*.pat;*.seq;*.prm",
                               importFolder.isDirectory() ? importFolder : usableFolder(p.patternFolder),
                               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
            chooseFiles(r, [this](const juce::Array<juce::File>& files) {
                if (files.isEmpty() || !openableOrSay(files[0])) return;
                importFolder = files[0].getParentDirectory();
                importPattern(files[0], synth->currentPattern);
            });
            break;
        }
        case 17:
            if (p.TuningMode > 0) {
                set("TuningMode", 0, "Tuning Off");
                break;
            }
            {
                ChooserRequest r { "Import Tuning File (.tun)", "*.tun", usableFolder(p.patternFolder),
                                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
                chooseFiles(r, [this](const juce::Array<juce::File>& files) {
                    if (files.isEmpty() || !openableOrSay(files[0])) return;
                    lastFilePath = files[0].getFullPathName();
                    processor.loadTuningFile(files[0]);
                });
            }
            break;
        case 18: {
            ChooserRequest r { "Export Reason Patch", "*.repatch",
                               proposedFile(exportFolder.isDirectory() ? exportFolder : p.patternFolder, ".repatch"),
                               juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting };
            chooseFiles(r, [this](const juce::Array<juce::File>& files) {
                if (files.isEmpty()) return;
                kov3::ReasonKnobs knobs;
                for (int k = 0; k < 7; ++k)
                    knobs.values[k] = processor.getParameters()[kov3::rbsKnobParameters[k]]->getValue();
                const auto file = files[0].withFileExtension(".repatch");
                const std::string text = kov3::reasonPatchText(synth->current(), knobs);
                exportFolder = file.getParentDirectory();
                postMessage((kov3::writeWholeFile(file.getFullPathName().toRawUTF8(), text.data(), text.size())
                                 ? "Exported " : "Could not write ") + file.getFileName(), 50);
            });
            break;
        }
        case 19: {
            ChooserRequest r { "Export Pattern as MIDI", "*.mid",
                               proposedFile(exportFolder.isDirectory() ? exportFolder : p.patternFolder, ".mid"),
                               juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting };
            chooseFiles(r, [this](const juce::Array<juce::File>& files) {
                if (files.isEmpty()) return;
                const auto file = files[0].withFileExtension(".mid");
                const auto bytes = midiExportBytes();
                exportFolder = file.getParentDirectory();
                postMessage((kov3::writeWholeFile(file.getFullPathName().toRawUTF8(), bytes.data(), bytes.size())
                                 ? "Exported " : "Could not write ") + file.getFileName(), 50);
            });
            break;
        }
        case 20:
            p.edits.edit("Pattern Triplet", [](kov3::Synth303& engine) {
                auto& P = engine.current();
                P.setTriplet(!P.triplet());
            });
            break;
        case 21: case 22: case 23: case 24: case 25: {
            const int values[5] = { 0, 8, 16, 32, 64 };
            const char* const names[5] = { "MPC Swing 50%", "MPC Swing 66%", "MPC Swing 75%", "MPC Swing 80%",
                                           "MPC Swing 100%" };
            const int shuffle = values[id - 21];
            p.edits.edit(names[id - 21], [shuffle](kov3::Synth303& engine) { engine.current().setShuffle(shuffle); });
            break;
        }
        case 27: setSize(1508, 552); skinScale = 1.0f; break;
        case 28: setSize(754, 276); skinScale = 0.75f; break;
        case 29: setSize(3016, 1104); skinScale = 1.25f; break;
        case 30: {
            ChooserRequest r { "Select Skin File", "*.kov3skin;*.kov2skin;*.skn", p.patternFolder.getParentDirectory(),
                               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
            chooseFiles(r, [this](const juce::Array<juce::File>& files) {
                if (files.isEmpty()) return;
                lastFilePath = files[0].getFullPathName();
                applySkinFile(files[0]);
            });
            break;
        }
        case 33: toggleSetting("ShowSticker", p.ShowSticker, "Show Sticker"); break;
        case 38: toggleSetting("OutputClipping", p.OutputClipping, "Output Limiter"); break;
        case 41: case 48: case 43: case 45: {
            // Choosing the engine already selected resets nothing.
            const int mode = id == 41 ? 0 : id == 48 ? 7 : id == 43 ? 2 : 4;
            const char* name = id == 41 ? "KOV2" : id == 48 ? "KOV3.2" : id == 43 ? "KOV3.3 (Model 1)" : "KOV3.3 (Model 2)";
            set("EmulationEngine", mode, name);
            break;
        }
        case 61: case 62: case 63: {
            const char* const names[3] = { "VCO Model 1", "VCO Model 2", "VCO Model 3" };
            set("VCOMode", id - 61, names[id - 61]);
            break;
        }
        case 59: set("UseVibrato", 1 - (int) p.UseVibrato, "Toggle VCO Vibrato"); break;
        case 52: set("VCAClicks", 1 - (int) p.VCAClicks, "Toggle VCA Clicks"); break;
        case 53: set("VCANoise", 1 - (int) p.VCANoise, "Toggle VCA Noise"); break;
        case 60: set("VCOPhaseReset", 1 - (int) p.VCOPhaseReset, "Toggle VCO Phase Reset"); break;
        case 54: set("DefectSlide", 1 - (int) p.DefectSlide, "Toggle Defect Slide"); break;
        case 55: set("DefectAccent", 1 - (int) p.DefectAccent, "Toggle Defect Accent"); break;
        case 56: set("ReducedAccent", p.ReducedAccent ^ 1, "Toggle Reduced Accent"); break;
        case 64: case 65: case 66: case 67: case 68: {
            const int index = id - 64;
            if (auto* v = view(index)) v->setVisible(!v->isVisible());
            p.SelectedView = index;
            if (auto* selector = findWidget("selectViewKnob")) selector->setValue(index * 0.25, juce::sendNotificationAsync);
            break;
        }
        case 69: p.SelectedView = -1; break;
        default: break;
    }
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
    _copyPattern303 = synth->patterns[slot];
    for (int i = 0; i < kov3::kNumParameters; ++i) _copyParameters[i] = processor.getParameters()[i]->getValue();
    const juce::String nameBackup = processor.patternNames[slot];

    chooserPreview = std::make_unique<PatchPreviewComponent>(*this);
    ChooserRequest r { "Load Pattern...", "*.pat", patternStartFolder(),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::canSelectMultipleItems,
                       chooserPreview.get() };
    juce::Component::SafePointer<PluginEditor> safe(this);
    chooseFiles(r, [safe, slot, nameBackup](const juce::Array<juce::File>& chosen) {
        if (safe == nullptr) return;
        auto& self = *safe;
        auto& proc = self.processor;
        juce::Array<juce::File> files;
        for (const auto& f : chosen)
            if (self.openableOrSay(f)) files.add(f);
        if (files.isEmpty()) {
            // Cancelled: everything the preview loaded goes back.
            const kov3::Ver303Pattern restored = _copyPattern303;
            proc.handOver.apply([&] { self.synth->patterns[slot] = restored; });
            for (int i = 0; i < kov3::kNumParameters; ++i) proc.getParameters()[i]->setValue(_copyParameters[i]);
            proc.settleKnobsPending = true;
            proc.patternNames[slot] = nameBackup;
            proc.noteChange();
            return;
        }
        proc.patternFolder = files[0].getParentDirectory();
        self.patternFiles->setDirectory(proc.patternFolder, false, true);
        self.lastFilePath = files[0].getFullPathName();
        // What the preview loaded goes back first, so the edit's "before" is
        // the slot and sound as they were when the dialog opened.
        const kov3::Ver303Pattern restored = _copyPattern303;
        proc.handOver.apply([&] { self.synth->patterns[slot] = restored; });
        for (int i = 0; i < kov3::kNumParameters; ++i) proc.getParameters()[i]->setValue(_copyParameters[i]);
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
