#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "editor/BitmapWidgets.h"
#include "editor/CustomDisplay.h"
#include "editor/FileDialogs.h"
#include "editor/MidiDragHandle.h"
#include "editor/OptionMenu.h"
#include "editor/ChainStrip.h"
#include "editor/PanelDisplays.h"
#include "editor/PanelMessages.h"
#include "editor/SafeImage.h"
#include "editor/PanelLook.h"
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

    bool ReadSkinConfig(const char* name);
    bool WriteGUIConfig();

    // Applies a skin file: Gui.ini names it from the next opening on.
    void applySkinFile(const juce::File& file);

    // Said on the display once the start-up text is over (a damaged skin,
    // a data folder that cannot be written).
    juce::String startupNotice;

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

    // ---- hover values
    // "Cutoff 62 %", "Tuning +0.3 semitones": a parameter's name and value.
    juce::String valueTooltip(int parameterIndex) const;
    void refreshTooltips();
    // Tooltips and popup menus drawn at the panel's scale.
    PanelLook panelLook;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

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
    FileDialogs dialogs;
    OptionMenu menu;

    int TextColorR = 255, TextColorG = 255, TextColorB = 0, TextColorA = 255;
    int LitColorR = 255, LitColorG = 255, LitColorB = 255, LitColorA = 255;
    int UnlitColorR = 140, UnlitColorG = 140, UnlitColorB = 140, UnlitColorA = 255;
    float skinScale = 1.0f;
    // The skin this panel shows, from Gui.ini and the skin file. Each panel
    // has its own: a reopened panel reads Gui.ini again.
    char skinDir[1024] = "KOV3-SilverBox-2.kov3skin";  // skin file, relative to the data folder
    char skinName[1024] = "KOV3-SilverBox-2";          // skinDir without its extension; names the graphics folder
    char graphicsDir[1024] = "";                       // data folder + skinName + "/"
    bool isKov2Skin = false, isKov3Skin = false;

    juce::Image background, overlay, switchboardImage;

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


    juce::Colour textColour() const;
    juce::Colour litColour() const;
    juce::Colour unlitColour() const;
    float layoutScale() const { return (float) getWidth() / 754.0f; }

private:
    kov3ui::SkinSettings skinSettings() const;
    void takeSkinSettings(const kov3ui::SkinSettings&);
    void createWidgets();
    juce::Image skinPicture(const char* fileName);
    kov3ui::SkinPixelBudget pixelBudget;
    void readEmbeddedDefaultSkinConfig();
    bool usingDefaultSkin = false;
    void rescalePanelPicture();
    bool panelPictureStale = false;
    void createAttachments();
    void leaveView(int previous);

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;

    juce::Slider* userSlider = nullptr;  // the control the user is moving
    // Gui.ini is left as it is on close: it names a skin that could not be
    // shown, or holds a value too long to keep.
    bool keepGuiConfig = false;
    int heldNoteKey = -1;  // key code of the note key sounding, or -1
    int tooltipTicks = 0;
    char backgroundFilename[1024] = "";  // a user's own background picture, or empty
    juce::File skinFile;
    juce::Image backgroundScaled, overlayScaled, builtinImage, logoImage;
    juce::OwnedArray<juce::Image> strips;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::ComponentBoundsConstrainer constrainer;

    int previousView = -1000;

    // ---- refresh state
    kov3::ChangeReader viewsChange;  // the views repaint after any change
    int patternRepeat = 0;
    int lastShownPattern = -1, lastShownRunning = -1;
    juce::int64 lastTimerTime = 0, timerInterval = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};
