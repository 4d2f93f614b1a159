#pragma once
#include "editor/CustomDisplay.h"
#include "sequencer/PatternAnalyzer.h"

// Turns a recorded bar of a bass line into the current pattern: the wave
// with its two markers and the step grid between them, and the buttons to
// load, play and detect. Detect on markers left around the whole of a loop
// finds the loop's tempo and a whole pass of the line and sets the markers
// on it; the steps it read with little confidence stay marked until the
// markers or the length change.
class CPatternAnalyzer : public MyCustomDisplay
{
public:
    CPatternAnalyzer(PluginEditor* owner);
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void onIdle(bool shown) override;
    void buttonClicked(int tag) override;

    void detect();

    float markerLeft = 0.0f, markerRight = 1.0f;
    bool positionChosen = false;
    juce::File audioFolder;
    bool showHelp = false, helpShownLast = false;
    int helpFrame = 0;
    int dragStartLength = 16;
    int lengthGesture = 0;  // the edit history's id of the steps drag

    // How sure the last Detect was of each step, and the markers and length
    // it read them at.
    kov3::StepConfidence confidence;
    float readLeft = -1.0f, readRight = -1.0f;
    // True while the marks of the last Detect still describe the grid shown.
    bool confidenceShown() const;

private:
    enum Grab { nothing, leftMarker, rightMarker, seeking, stepsControl };
    Grab grab = nothing;
    float x0() const { return 105.0f * scale; }
    float waveWidth() const { return (float) getWidth() - x0() - 5.0f; }
    void setLabel(int tag, const char* text);
};

// The probe scope: one bar of one of the engine's probe channels.
class CWaveformDisplay : public MyCustomDisplay
{
public:
    explicit CWaveformDisplay(PluginEditor* owner);
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void onIdle(bool shown) override;
    void buttonClicked(int tag) override;

    float timeZoom = 1.0f, amplitudeZoom = 1.0f, scrollOffset = 0.0f, dragAnchor = 0.0f;

private:
    bool handleGrabbed = false;
};
