#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class PluginEditor;

// The panel's file dialogs (patterns, MIDI maps, imports, tunings, exports,
// skins), the folders they remember, and the background listings of the
// pattern and skin folders the option menu shows. Message thread only.
class FileDialogs
{
public:
    explicit FileDialogs(PluginEditor& owner);
    ~FileDialogs();

    // A dialog request; tests answer it through chooserOverride instead of
    // a window.
    struct Request
    {
        juce::String title, patterns;
        juce::File start;
        int flags = 0;
        juce::FilePreviewComponent* preview = nullptr;
    };
    using Result = std::function<void(const juce::Array<juce::File>&)>;
    std::function<void(const Request&, Result)> chooserOverride;
    void choose(const Request&, Result);

    void loadPatterns();
    void savePattern();
    void midiMap(bool save);
    void importPattern();
    void tuning();
    void exportReason();
    void exportMidi();
    void skin();

    // Writes the current pattern and the sound to `file` (.pat and its
    // parameter file); false when either could not be written.
    bool savePatternTo(const juce::File& file);
    // Imports one file (a pattern of this or another program, or audio for
    // the analyzer) into a pattern slot, as one undoable edit.
    void importInto(const juce::File& file, int slot);
    // True for a file that exists; otherwise says so on the display.
    bool openableOrSay(const juce::File& file);

    juce::String currentPatternName() const;
    juce::File patternStartFolder() const;
    // The folder itself once it exists (made here if need be), else home.
    static juce::File usableFolder(const juce::File& folder);
    // The current pattern's name with `extension`, in `folder`.
    juce::File proposedFile(const juce::File& folder, const juce::String& extension) const;

    // Starts listing the pattern folder and the skins beside it.
    void startListing();
    juce::Array<juce::File> patternFiles() const;
    juce::Array<juce::File> skinFiles() const;
    bool patternListStillLoading() const;

    juce::String lastFilePath;
    juce::File importFolder, exportFolder;  // where the last import and export went

private:
    // Both exports ask for a name next to the last export, write the whole
    // file through a temporary one and say how it went.
    void exportAs(const juce::String& title, const juce::String& extension, std::function<std::string()> contents);
    void showPatternFolder(const juce::File& folder);
    void closeOpenWindow();

    PluginEditor& editor;
    std::unique_ptr<juce::FileChooser> chooser;
    // The open dialog's window while one is up (it deletes itself).
    juce::Component::SafePointer<juce::DialogWindow> openWindow;
    std::unique_ptr<juce::FilePreviewComponent> preview;

    juce::WildcardFileFilter patternFilter { "*.pat", "*", "Patch File Filter" };
    juce::TimeSliceThread patternScanThread { "Directory Scanner Thread" };
    std::unique_ptr<juce::DirectoryContentsList> patternList, skinList;
    // The skin-file list's scanner is shared by every editor of the process.
    struct SkinScanner
    {
        juce::TimeSliceThread thread { "Skin Directory Scanner Thread" };
        juce::WildcardFileFilter filter { "*.kov2skin;*.skn;*.kov3skin", "", "Skin file Filter" };
    };
    juce::SharedResourcePointer<SkinScanner> skinScanner;
};
