/*
 * Runs the editor's file dialogs. Each action builds a Request with a title, file patterns, a
 * start file or folder and browser flags, passes it to choose, and does its work in a completion
 * callback that receives the chosen files, empty on cancel. choose routes the request to an
 * installed override, to the panel's own OpenDialog, or to a framework FileChooser, and holds at
 * most one of each at a time. Two background directory lists keep pattern and skin files listed
 * for the panel. Pattern loading previews files into the current slot while the dialog is open,
 * then rolls that back before making the real load a single undoable edit.
 */
#include "editor/FileDialogs.h"
#include "editor/PluginEditor.h"
#include "editor/OpenDialog.h"
#include "engine/Synth303.h"
#include "files/PatternExport.h"
#include "files/PatternFile.h"
#include "files/PatternImport.h"
#include "files/SettingsFiles.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"

namespace {

// Loads each file the load dialog selects, so the user hears it at once.
class PatchPreviewComponent : public juce::FilePreviewComponent
{
public:
    // Kept tiny, since it only reacts to the selection and shows nothing.
    explicit PatchPreviewComponent(PluginProcessor& p) : processor(p) { setSize(20, 20); }
    void selectedFileChanged(const juce::File& file) override
    {
        // Folders and names that do not exist are ignored.
        if (!file.existsAsFile()) return;
        // Loads straight into the current slot without an edit, so loadPatterns restores the slot
        // from its backup afterwards.
        processor.loadPatch(processor.synth->currentPattern, file);
        processor.noteChange();
    }

private:
    PluginProcessor& processor;
};

juce::Array<juce::File> listedFiles(const juce::DirectoryContentsList* list)
{
    juce::Array<juce::File> files;
    // With no list the result is empty.
    if (list == nullptr) return files;
    for (int i = 0; i < list->getNumFiles(); ++i) files.add(list->getFile(i));
    return files;
}

constexpr int openOne = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int saveOne = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;

}

FileDialogs::FileDialogs(PluginEditor& owner) : editor(owner)
{
    // The pattern list scans on this object's own thread, while the skin list uses the scanner
    // shared through skinScanner.
    patternList = std::make_unique<juce::DirectoryContentsList>(&patternFilter, patternScanThread);
    skinList = std::make_unique<juce::DirectoryContentsList>(&skinScanner->filter, skinScanner->thread);
}

FileDialogs::~FileDialogs()
{
    // Open dialogs and the preview they may refer to go first. The pattern thread is then stopped,
    // waiting with no timeout, before the list it fills is destroyed.
    closeOpenWindow();
    chooser.reset();
    preview.reset();
    patternScanThread.stopThread(-1);
    // The shared scanner only stops with the last editor of the process.
    patternList.reset();
    skinList.reset();
}

void FileDialogs::startListing()
{
    const auto& folder = editor.processor.patternFolder;
    // Skins are listed from the pattern folder's parent, and both scans run at low priority.
    patternList->setDirectory(folder, false, true);
    skinList->setDirectory(folder.getParentDirectory(), false, true);
    patternScanThread.startThread(juce::Thread::Priority::low);
    skinScanner->thread.startThread(juce::Thread::Priority::low);
}

juce::Array<juce::File> FileDialogs::patternFiles() const { return listedFiles(patternList.get()); }
juce::Array<juce::File> FileDialogs::skinFiles() const { return listedFiles(skinList.get()); }
// False when there is no list.
bool FileDialogs::patternListStillLoading() const { return patternList != nullptr && patternList->isStillLoading(); }

void FileDialogs::showPatternFolder(const juce::File& folder)
{
    // The folder is also stored on the processor, so later dialogs start from it.
    editor.processor.patternFolder = folder;
    patternList->setDirectory(folder, false, true);
}

// ---------------------------------------------------------------- names and folders

juce::File FileDialogs::patternStartFolder() const
{
    const auto& p = editor.processor;
    // Starts in the folder of the file the current slot was last loaded from or saved to, when
    // that path is absolute and its folder still exists; otherwise in the pattern folder.
    const auto& name = p.patternNames[juce::jlimit(0, 127, (int) p.synth->currentPattern)];
    if (name.isNotEmpty() && juce::File::isAbsolutePath(name) && juce::File(name).getParentDirectory().isDirectory())
        return juce::File(name).getParentDirectory();
    return usableFolder(p.patternFolder);
}

juce::File FileDialogs::usableFolder(const juce::File& folder)
{
    // Data folders are made on first use; a dialog never starts in a folder
    // that does not exist.
    if (!folder.isDirectory()) folder.createDirectory();
    if (folder.isDirectory()) return folder;
    // Falls back to the home folder when the folder cannot be created.
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::String FileDialogs::currentPatternName() const
{
    const auto& p = editor.processor;
    const int current = juce::jlimit(0, 127, (int) p.synth->currentPattern);
    const auto& path = p.patternNames[current];
    auto name = juce::File::createFileWithoutCheckingPath(path).getFileNameWithoutExtension();
    // A slot without a file is named by its number. Example: index 4 gives "Pattern 005".
    if (path.isEmpty() || name.isEmpty()) name = "Pattern " + juce::String(current + 1).paddedLeft('0', 3);
    return name;
}

juce::File FileDialogs::proposedFile(const juce::File& folder, const juce::String& extension) const
{
    // The name is made legal for the file system before the extension-carrying child file is
    // built.
    return usableFolder(folder).getChildFile(juce::File::createLegalFileName(currentPatternName() + extension));
}

bool FileDialogs::openableOrSay(const juce::File& file)
{
    // What the dialog returns is the name the user typed or picked; a name
    // that is not there is reported, never swapped for another file.
    if (file.existsAsFile()) return true;
    editor.postMessage("File not found: " + file.getFileName(), 60);
    return false;
}

void FileDialogs::choose(const Request& request, Result done)
{
    // An installed override receives the request and the callback instead of any dialog.
    if (chooserOverride) {
        chooserOverride(request, std::move(done));
        return;
    }
    // The framework's own dialog once the window is big enough to hold it;
    // for opening, the panel's, which says why a typed name cannot open.
    const bool native = !(editor.getWidth() >= 600 && editor.getHeight() >= 450);
    // A preview forces the panel dialog for opening at any window size.
    if ((!native || request.preview != nullptr) && (request.flags & juce::FileBrowserComponent::openMode) != 0) {
        // Only one panel dialog is open at a time; a new request replaces the previous one.
        closeOpenWindow();
        openWindow = OpenDialog::launch(std::make_unique<OpenDialog>(request.flags, request.start, request.patterns,
                                                                     request.preview, std::move(done)),
                                        request.title, &editor);
        return;
    }
    chooser = std::make_unique<juce::FileChooser>(request.title, request.start, request.patterns,
                                                  native && request.preview == nullptr);
    chooser->launchAsync(request.flags, [done = std::move(done)](const juce::FileChooser& fc) {
        juce::Array<juce::File> files;
        // Empty File entries are dropped, so a cancel reaches done as an empty array.
        for (const auto& f : fc.getResults())
            if (f != juce::File()) files.add(f);
        done(files);
    }, request.preview);
}

void FileDialogs::closeOpenWindow()
{
    // getComponent is null once the window is gone, and then nothing is closed.
    if (auto* window = openWindow.getComponent()) {
        if (auto* dialog = dynamic_cast<OpenDialog*>(window->getContentComponent())) dialog->forget();
        delete window;
    }
}

// ---------------------------------------------------------------- dialogs

void FileDialogs::midiMap(bool save)
{
    auto& p = editor.processor;
    // Saving proposes KOV3x.map in the pattern folder, while loading starts in that folder.
    Request r { save ? "Save MidiCC Map" : "Load MidiCC Map", "*.map",
                save ? usableFolder(p.patternFolder).getChildFile("KOV3x.map") : usableFolder(p.patternFolder),
                save ? saveOne : openOne };
    choose(r, [this, save](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        // Only loading checks that the file exists; a save may name a new file.
        if (!save && !openableOrSay(files[0])) return;
        lastFilePath = files[0].getFullPathName();
        if (save) editor.processor.saveMidiMap(files[0]);
        else editor.processor.loadMidiMap(files[0]);
        editor.postMessage((save ? "Saved " : "Loaded ") + files[0].getFileName(), 50);
    });
}

void FileDialogs::importPattern()
{
    Request r { "Import KOV1/ReBirth/technoBox2/TB-03/TD-3 Patterns/T8", "*.rbs;*.tb;*.ph;*.prm;*.pat;*.seq;*.prm",
                importFolder.isDirectory() ? importFolder : usableFolder(editor.processor.patternFolder), openOne };
    choose(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty() || !openableOrSay(files[0])) return;
        importFolder = files[0].getParentDirectory();
        importInto(files[0], editor.processor.synth->currentPattern);
    });
}

void FileDialogs::importInto(const juce::File& file, int slot)
{
    auto& p = editor.processor;
    juce::String message;
    // A ReBirth song brings its knobs too: they are part of the edit.
    p.edits.editOnMessageThread("Import Pattern", [&] { message = p.importPatternFile(file, slot); }, true);
    if (message.isNotEmpty()) editor.postMessage(message, 50);
    // A recording goes to the analyzer, which then shows it.
    if (file.hasFileExtension("wav;aif;aiff;mp3;flac;ogg"))
        if (auto* selector = editor.findWidget("selectViewKnob")) selector->setValue(0.5, juce::sendNotificationAsync);
}

void FileDialogs::tuning()
{
    Request r { "Import Tuning File (.tun)", "*.tun", usableFolder(editor.processor.patternFolder), openOne };
    choose(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty() || !openableOrSay(files[0])) return;
        lastFilePath = files[0].getFullPathName();
        editor.processor.loadTuningFile(files[0]);
    });
}

void FileDialogs::exportAs(const juce::String& title, const juce::String& extension,
                           std::function<std::string()> contents)
{
    Request r { title, "*" + extension,
                proposedFile(exportFolder.isDirectory() ? exportFolder : editor.processor.patternFolder, extension),
                saveOne };
    choose(r, [this, extension, contents](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        // The extension is forced to the expected one, whatever the user typed.
        const auto file = files[0].withFileExtension(extension);
        // The contents are produced only after a file has been chosen, so a cancel computes
        // nothing.
        const std::string bytes = contents();
        exportFolder = file.getParentDirectory();
        const bool written = kov3::writeWholeFile(file.getFullPathName().toRawUTF8(), bytes.data(), bytes.size());
        editor.postMessage((written ? "Exported " : "Could not write ") + file.getFileName(), 50);
    });
}

void FileDialogs::exportReason()
{
    exportAs("Export Reason Patch", ".repatch", [&p = editor.processor] {
        kov3::ReasonKnobs knobs;
        // Seven knob values are read from the parameters listed in rbsKnobParameters.
        for (int k = 0; k < 7; ++k) knobs.values[k] = p.getParameters()[kov3::rbsKnobParameters[k]]->getValue();
        return kov3::reasonPatchText(p.synth->current(), knobs);
    });
}

void FileDialogs::exportMidi()
{
    // The same bytes as the drag handle's: the whole chain when one is set.
    exportAs("Export Pattern as MIDI", ".mid", [&p = editor.processor] {
        const auto bytes = p.exportMidiBytes();
        return std::string(bytes.begin(), bytes.end());
    });
}

void FileDialogs::skin()
{
    Request r { "Select Skin File", "*.kov3skin;*.kov2skin;*.skn", editor.processor.patternFolder.getParentDirectory(),
                openOne };
    choose(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        lastFilePath = files[0].getFullPathName();
        editor.applySkinFile(files[0]);
    });
}

// ---------------------------------------------------------------- pattern files

bool FileDialogs::savePatternTo(const juce::File& chosen)
{
    auto& p = editor.processor;
    // Every pattern is saved with the .pat extension.
    const auto file = chosen.withFileExtension(".pat");
    lastFilePath = file.getFullPathName();
    const auto& pattern = p.synth->current();
    kov3::Ver303PatternMetaData meta;
    meta.reset();
    meta.setValue("Shuffle:", (float) pattern.shuffle());
    meta.setValue("Triplet:", pattern.triplet() ? 1.0f : 0.0f);
    const char* names[kov3::kNumParameters];
    float values[kov3::kNumParameters];
    for (int i = 0; i < kov3::kNumParameters; ++i) {
        names[i] = kov3::parameterTable[i].name;
        values[i] = p.getParameters()[i]->getValue();
    }
    const auto path = file.getFullPathName();
    // The parameter file is written only when the pattern file succeeds, and both must succeed for
    // ok.
    const bool ok = kov3::savePatternFile(pattern, path.toRawUTF8(), &meta)
                    && kov3::writeParamFile(path.toRawUTF8(), names, values, kov3::kNumParameters);
    // The slot's name, the folder and the list are updated even when writing failed.
    p.patternNames[juce::jlimit(0, 127, (int) p.synth->currentPattern)] = path;
    showPatternFolder(file.getParentDirectory());
    // Refreshed so the panel's list shows the new file.
    patternList->refresh();
    return ok;
}

void FileDialogs::savePattern()
{
    Request r { "Save Pattern...", "*.pat",
                patternStartFolder().getChildFile(juce::File::createLegalFileName(currentPatternName() + ".pat")), saveOne };
    choose(r, [this](const juce::Array<juce::File>& files) {
        if (files.isEmpty()) return;
        const auto file = files[0].withFileExtension(".pat");
        editor.postMessage((savePatternTo(file) ? "Saved " : "Could not write ") + file.getFileName(), 50);
    });
}

void FileDialogs::loadPatterns()
{
    auto& p = editor.processor;
    const int slot = juce::jlimit(0, 127, (int) p.synth->currentPattern);
    // The slot's content, name and the sound as they were when the dialog
    // opened: the preview loads each file it selects, and a cancel (or the
    // edit that the chosen files make) starts again from here.
    struct Backup
    {
        kov3::Ver303Pattern pattern;
        float sound[kov3::kNumParameters];
        juce::String name;
    };
    // Shared so the callback, which runs after this method returns, keeps the backup alive.
    auto backup = std::make_shared<Backup>();
    backup->pattern = p.synth->patterns[slot];
    for (int i = 0; i < kov3::kNumParameters; ++i) backup->sound[i] = p.getParameters()[i]->getValue();
    backup->name = p.patternNames[slot];

    closeOpenWindow();  // it may still show the preview replaced here
    preview = std::make_unique<PatchPreviewComponent>(p);
    Request r { "Load Pattern...", "*.pat", patternStartFolder(),
                openOne | juce::FileBrowserComponent::canSelectMultipleItems, preview.get() };
    // If the editor is destroyed before the dialog finishes, the callback does nothing.
    juce::Component::SafePointer<PluginEditor> safe(&editor);
    choose(r, [safe, slot, backup](const juce::Array<juce::File>& chosen) {
        if (safe == nullptr) return;
        auto& self = safe->dialogs;
        auto& proc = safe->processor;
        juce::Array<juce::File> files;
        for (const auto& f : chosen)
            if (self.openableOrSay(f)) files.add(f);
        auto restore = [&] {
            const kov3::Ver303Pattern restored = backup->pattern;
            proc.handOver.apply([&] { proc.synth->patterns[slot] = restored; });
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
        self.showPatternFolder(files[0].getParentDirectory());
        self.lastFilePath = files[0].getFullPathName();
        // What the preview loaded goes back first, so the edit's "before" is
        // the slot, its name and the sound as they were when the dialog opened.
        restore();
        proc.edits.editOnMessageThread(files.size() == 1 ? "Load Pattern" : "Load Patterns", [&] {
            // Files fill consecutive slots from the current one, and any that would go past slot
            // 127 are skipped. Example: four files chosen at slot 126 load only two.
            for (int i = 0; i < files.size() && slot + i <= 127; ++i) proc.loadPatch(slot + i, files[i]);
        }, true);
        safe->repaint();
        // Names a single file, or gives the count when several were loaded.
        safe->postMessage("Loaded " + (files.size() == 1 ? files[0].getFileName()
                                                         : juce::String(files.size()) + " patterns"), 50);
    });
}
