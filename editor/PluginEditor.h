#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/BitmapWidgets.h"
#include "editor/CustomDisplay.h"
#include "editor/MidiDragHandle.h"
#include "editor/ChainStrip.h"
#include "editor/PanelDisplays.h"
#include "editor/PanelMessages.h"
#include "editor/ViewStack.h"
#include "editor/SkinConfig.h"
#include "sequencer/Pattern.h"
#include "processor/EditHistory.h"

class PluginProcessor;
namespace kov3 { class Synth303; }

// Paints the switchboard picture in place of the front panel for skins of
// the older, picture-only kind.
class Kov2Display : public juce::Component
{
public:
    void paint(juce::Graphics&) override;
    juce::Image switchboard;
    kov3::Synth303* synth = nullptr;
};

// The instrument's window: a skinned bitmap front panel with its knobs and
// displays over a stack of switchable views. Everything here runs on the
// message thread; changes of many engine values go through the processor's
// hand-over.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Slider::Listener,
                     public juce::Button::Listener,
                     public juce::Label::Listener,
                     public ValueChangedListener,
                     public juce::Timer,
                     public juce::FileDragAndDropTarget
{
public:
    explicit PluginEditor(PluginProcessor& owner);
    ~PluginEditor() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    int getControlParameterIndex(juce::Component&) override;
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;
    void buttonClicked(juce::Button*) override {}
    void labelTextChanged(juce::Label*) override {}
    void valueChanged(int tag, float value) override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    juce::Slider* userSlider = nullptr;  // the control the user is moving

    bool ReadSkinConfig(const char* name);
    bool WriteGUIConfig();

    // ---- the option menu (editor/OptionMenu.cpp)
    // Builds the menu from the current state and shows it; the chosen id
    // goes to menuItemSelected.
    void showPatchMenu();
    juce::PopupMenu buildPatchMenu();
    void menuItemSelected(int id, PluginEditor* editor);
    // One entry of the menu: its text, whether it is enabled and ticked, and
    // what choosing it does, made together from the current state.
    struct MenuEntry
    {
        enum Kind { command, separator, submenu, endSubmenu };
        Kind kind = command;
        int id = 0;
        juce::String label;
        bool enabled = true, ticked = false;
        std::function<void()> action;
    };
    std::vector<MenuEntry> menuEntries();

    // A file dialog request; tests answer it through chooserOverride
    // instead of a window.
    struct ChooserRequest
    {
        juce::String title, patterns;
        juce::File start;
        int flags = 0;
        juce::FilePreviewComponent* preview = nullptr;
    };
    using ChooserResult = std::function<void(const juce::Array<juce::File>&)>;
    std::function<void(const ChooserRequest&, ChooserResult)> chooserOverride;
    void chooseFiles(const ChooserRequest&, ChooserResult);

    void loadPatternsWithDialog();
    void savePatternWithDialog();
    void midiMapWithDialog(bool save);
    void importWithDialog();
    void tuningWithDialog();
    void exportReasonWithDialog();
    void exportMidiWithDialog();
    void exportWithDialog(const juce::String& title, const juce::String& extension,
                          std::function<std::string()> contents);
    void skinWithDialog();
    bool savePattern(const juce::File& file);
    void applySkinFile(const juce::File& file);
    juce::String lastFilePath;
    juce::File importFolder, exportFolder;  // where the last import and export went
    juce::File patternStartFolder() const;
    // The folder itself once it exists (made here if need be), else home.
    static juce::File usableFolder(const juce::File& folder);
    juce::String currentPatternName() const;
    // The Standard MIDI File of Export Pattern as MIDI.
    std::vector<std::uint8_t> midiExportBytes() const;
    // The current pattern's name with `extension`, in `folder`.
    juce::File proposedFile(const juce::File& folder, const juce::String& extension) const;
    // True for a file that exists; otherwise says so on the display.
    bool openableOrSay(const juce::File& file);
    // Imports one file (a pattern of this or another program, or audio for
    // the analyzer) into a pattern slot.
    void importPattern(const juce::File& file, int slot);

    // Said on the display once the start-up text is over (a damaged skin,
    // a data folder that cannot be written).
    juce::String startupNotice;
    // Gui.ini is left as it is on close: it names a skin that could not be
    // shown, or holds a value too long to keep.
    bool keepGuiConfig = false;

    // ---- panel messages (editor/PanelMessages.h)
    // Shows a text on the panel display for `hold` ticks of 50 ms.
    void postMessage(const juce::String& text, int hold);
    // Ends the current hold, so the status line returns at the next tick.
    void endMessageHold();

    // ---- undo and redo of the processor's edit history
    void undo();
    void redo();
    // The name of the edit Undo (Redo) would take back (do again), or empty.
    juce::String undoLabel() const;
    juce::String redoLabel() const;

    // ---- the computer keyboard while the panel has focus
    bool keyPressed(const juce::KeyPress&) override;
    bool keyStateChanged(bool isKeyDown) override;
    int heldNoteKey = -1;  // key code of the note key sounding, or -1

    // ---- hover values
    // "Cutoff 62 %", "Tuning +0.3 semitones": a parameter's name and value.
    juce::String valueTooltip(int parameterIndex) const;
    void refreshTooltips();
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int tooltipTicks = 0;

    // ---- engine actions shared by the displays and the menus
    void toggleSequencer();
    void toggleNoteMode();
    void stepPattern(float rockerValue);

    CBitmapSlider* findWidget(const juce::String& name) const;
    // The view whose printed name around the selector lies under a point in
    // base units, or -1.
    static int viewLabelAt(juce::Point<float> basePoint);
    // Turns the selector to a view (0 classic .. 4 setup) and shows it.
    void selectView(int index);
    juce::Component* view(int index) const;  // 0 classic .. 4 setup, -1 waveform

    PluginProcessor& processor;
    kov3::Synth303* synth;
    PanelMessages messages;

    int TextColorR = 255, TextColorG = 255, TextColorB = 0, TextColorA = 255;
    int LitColorR = 255, LitColorG = 255, LitColorB = 255, LitColorA = 255;
    int UnlitColorR = 140, UnlitColorG = 140, UnlitColorB = 140, UnlitColorA = 255;
    float skinScale = 1.0f;
    // The skin this panel shows, from Gui.ini and the skin file. Each panel
    // has its own: a reopened panel reads Gui.ini again.
    char skinDir[1024] = "KOV3-SilverBox-2.kov3skin";  // skin file, relative to the data folder
    char skinName[1024] = "KOV3-SilverBox-2";          // skinDir without its extension; names the graphics folder
    char graphicsDir[1024] = "";                       // data folder + skinName + "/"
    char backgroundFilename[1024] = "";                // a user's own background picture, or empty
    bool isKov2Skin = false, isKov3Skin = false;
    juce::File skinFile;

    juce::Image background, backgroundScaled, overlay, overlayScaled;
    juce::OwnedArray<juce::Image> strips;
    juce::Image builtinImage, switchboardImage, logoImage;

    std::unique_ptr<CBitmapSlider> widgets[14];
    int widgetCount = 0;

    std::unique_ptr<CPatchDisplay> patchDisplay;
    std::unique_ptr<CPatternDigits> patternDigits;
    std::unique_ptr<CMovieBitmap> statusLight;
    std::unique_ptr<CBitmapButton> menuButton;
    std::unique_ptr<Kov2Display> kov2Display;

    // The switchable views and the credits (editor/ViewStack.h).
    ViewStack views;

    std::unique_ptr<MidiDragHandle> midiDragHandle;  // beside the classic and pattern views
    std::unique_ptr<ChainStrip> chainStrip;          // above the pattern view

    // ---- the pattern chain (undoable edits)
    void chainAddCurrent();
    void chainRemoveEntry(int entry);  // -1: the last one
    void chainClear();
    void setChainUndoably(const std::vector<int>& chain, const juce::String& label);
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::ComponentBoundsConstrainer constrainer;

    int previousView = -1000;


    // ---- refresh state
    kov3::ChangeReader viewsChange;  // the views repaint after any change
    int patternRepeat = 0;
    int lastShownPattern = -1, lastShownRunning = -1;
    juce::int64 lastTimerTime = 0, timerInterval = 0;

    juce::Colour textColour() const;
    juce::Colour litColour() const;
    juce::Colour unlitColour() const;
    float layoutScale() const { return (float) getWidth() / 754.0f; }

private:
    kov3ui::SkinSettings skinSettings() const;
    void takeSkinSettings(const kov3ui::SkinSettings&);
    void createWidgets();
    juce::Image skinPicture(const char* fileName) const;
    void readEmbeddedDefaultSkinConfig();
    bool usingDefaultSkin = false;
    void rescalePanelPicture();
    bool panelPictureStale = false;
    void createAttachments();
    void leaveView(int previous);

    juce::WildcardFileFilter patternFileFilter { "*.pat", "*", "Patch File Filter" };
    juce::TimeSliceThread patternScanThread { "Directory Scanner Thread" };
public:
    std::unique_ptr<juce::DirectoryContentsList> patternFiles, skinFiles;

private:
    // The skin-file list's scanner is shared by every editor of the process.
    struct SkinScanner
    {
        juce::TimeSliceThread thread { "Skin Directory Scanner Thread" };
        juce::WildcardFileFilter filter { "*.kov2skin;*.skn;*.kov3skin", "", "Skin file Filter" };
    };
    juce::SharedResourcePointer<SkinScanner> skinScanner;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::FilePreviewComponent> chooserPreview;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};
