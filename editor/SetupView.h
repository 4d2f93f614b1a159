#pragma once
#include "editor/BitmapWidgets.h"
#include "editor/CustomDisplay.h"

// Model options and trims the front panel does not carry: the oscillator
// model switch, seven setting switches, twelve knobs bound to parameters,
// the distortion-mode switch, and the pattern's shuffle and the tempo.
class CSetupView : public MyCustomDisplay, public juce::Slider::Listener
{
public:
    explicit CSetupView(PluginEditor* owner);
    ~CSetupView() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void onIdle(bool isShown) override;
    void buttonClicked(int tag) override;
    void valueChanged(int tag, float value) override;
    virtual void updateView();
    void sliderValueChanged(juce::Slider*) override;

    CustomKnob* addCustomKnob(int x, int y, const char* name);
    void addBoundSlider(ResizeableSlider*, juce::Rectangle<int> box);
    // The control of that name (a setup widget of the control table,
    // "shuffleKnob" or "tempoKnob"), or nullptr.
    ResizeableSlider* sliderFor(const juce::String& name) const;

    CustomKnob* shuffleKnob = nullptr;
    CustomKnob* tempoKnob = nullptr;
    CustomKnob* vcoShiftKnob = nullptr;
    CustomKnob* vcoBaseKnob = nullptr;
    int knobGesture = 0;  // the edit history's id of the shuffle or tempo drag
    juce::OwnedArray<ResizeableSlider> sliders;
    juce::Array<juce::Rectangle<int>> sliderBounds;
};
