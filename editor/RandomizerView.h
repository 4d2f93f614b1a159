#pragma once
#include "editor/CustomDisplay.h"
#include <deque>

// Rules for generating the current pattern: root, octaves, scale notes and
// the share of notes, gates, slides and accents, from a seed the user steps
// through.
class CAdvancedRandomView : public MyCustomDisplay
{
public:
    explicit CAdvancedRandomView(PluginEditor* owner);
    void paint(juce::Graphics&) override;
    void onIdle(bool active) override;
    void buttonClicked(int tag) override;
    void valueChanged(int tag, float value) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;

    // Controls into settings; regenerates while "apply" is on.
    void updateAdvancedRandom();
    // Settings into controls.
    void update();

    std::deque<std::uint32_t> seedHistory;
    int applyGesture = 0;  // the edit history's id of the running apply

private:
    static float scaleNaturalX(int degree);
};
