#pragma once
#include "editor/CustomDisplay.h"
#include "processor/EditHistory.h"

// The step grid of the current pattern: 16 of its 64 steps at a time in
// seven rows (step, pitch, gate, down, up, accent, slide), with run/stop,
// clear and length buttons and a piano-roll lane for the pitches.
class CPatternView : public MyCustomDisplay, public juce::TooltipClient
{
public:
    // The step under the mouse: its note and flags.
    juce::String getTooltip() override;
    void setSynth(kov3::Synth303*) override;
    void setScale(float) override;
    void onIdle(bool active) override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;
    virtual void update();

    static constexpr float gridX = 100, gridY = 0, cellW = 28, cellH = 12, colPitch = 32, rowPitch = 18;
    float rowOffset(int row) const;
    juce::Rectangle<float> cellRect(int column, int row) const;  // base units

    enum HoverTag { none = -1, scrollThumb = 1000, pianoToggle = 1001, runStop = 1002, clear = 1003,
                    lengthButton = 1004, scrollBar = 1005 };

    int pageOffset = 0;
    bool pianoRoll = false;
    double pianoRollAmount = 0;
    int hoverColumn = -1, hoverRow = -1, hoverTag = none;
    float hoverAmount = 0, hoverTarget = 0;
    int pressMode = -1, pressedColumn = -1, pressedRow = -1;
    float dragStartY = 0, dragStartX = 0;
    int startOffset = 0, startValue = 0;
    int pitchSnapshot[64] = {};
    int gesture = 0;                  // the edit history's id of the press and drag
    kov3::ChangeReader changes;       // repaints after any change of the bank
    juce::Rectangle<float> playButton, clearButton, lengthButtonRect, playMarker, previousPlayMarker;

private:
    juce::Point<int> basePoint(const juce::MouseEvent&) const;
    int hoverTagAt(const juce::MouseEvent&) const;
    juce::Rectangle<float> thumbRect() const;  // pixels
    juce::Rectangle<float> pitchLabelRect() const;  // pixels
    void flagCell(int column, int row, bool on);
    void setPitchOf(int step, int pitch, const char* name);
};
