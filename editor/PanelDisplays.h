#pragma once
#include "editor/CustomDisplay.h"

class PluginProcessor;

namespace kov3ui {
// The build's platform as the version texts name it, e.g. "Linux x86 64-bit".
const char* platformText();
juce::String displayVersionText();  // the text display's start-up text
juce::String creditsVersionText();  // the credits view's version line

// "C-2" .. "G8": the MIDI note a pattern slot answers to.
juce::String patternNoteName(int slot);
}

// The message and pattern-name display of the panel.
class CPatchDisplay : public MyCustomDisplay
{
public:
    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

    juce::String message;
    juce::Colour textColour { 0xffffff00 };
    int tag = 1001;
    ValueChangedListener* listener = nullptr;
};

// The pattern number between the run and lock indicators.
class CPatternDigits : public MyCustomDisplay
{
public:
    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // Posts the current pattern's name and note to the text display.
    void updatePatchDisplay();

    juce::String digits { "000" };
    juce::Colour textColour { 0xffffff00 };
    int dragPattern = 0, dragY = 0;
    int mode = -1;
};
