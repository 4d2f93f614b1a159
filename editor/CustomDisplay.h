#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class PluginEditor;
namespace kov3 { class Synth303; }

namespace kov3ui {
// The width of drawn lines: finer on screens of more than twice the
// standard density. Read from the screen each time, never stored.
float lineThickness();
}

// How custom displays and the pattern rocker report to the editor.
class ValueChangedListener
{
public:
    virtual ~ValueChangedListener() = default;
    virtual void valueBegin(int /*tag*/) {}
    virtual void valueEnd(int /*tag*/) {}
    virtual void valueChanged(int /*tag*/, float /*value*/) {}
};

// One simple control of a custom display, drawn and hit-tested by the
// display itself.
struct ControlRecord
{
    int tag = 0;
    int type = 0;
    float x = 0, y = 0, w = 0, h = 0;  // base units
    char label[64] = {};
    float value = 0;
    float previousValue = -1;
    float reserved1 = 0, reserved2 = 0;
    float fontHeight = 12;
    float cornerSize = 2.0f;
    float hoverTarget = 0;
    float hoverLevel = 0;
    float pressLevel = 0;
    bool needsRepaint = true;
    bool showText = false;
    char text[256] = {};
    bool enabled = true;
};

// Base of the panel's custom-drawn surfaces: a flat list of simple
// controls (buttons, sliders, toggles, labels) in one colour family.
class MyCustomDisplay : public juce::Component
{
public:
    enum ControlType { button = 0, knob = 1, verticalSlider = 2, roundedButton = 3, toggleButton = 4, label = 5,
                       leftLabel = 6, simpleKnob = 7, toggleSwitch = 8, button2 = 9 };
    static constexpr int maxControls = 128;

    MyCustomDisplay();

    virtual void setSynth(kov3::Synth303* s) { synth = s; }
    virtual void setScale(float s) { scale = s; }
    // Appends a control; returns null when the display is full.
    virtual ControlRecord* addControl(int tag, int type, float x, float y, float w, float h, const char* label,
                                      float value);
    virtual ControlRecord* getControlWithTag(int tag);
    virtual void drawLabel(juce::Graphics&, juce::Rectangle<float> r, const char* label, bool enabled);
    virtual void drawLeftLabel(juce::Graphics&, juce::Rectangle<float> r, const char* label);
    virtual void drawButton(juce::Graphics&, juce::Rectangle<float> r, const char* label, juce::Colour frame,
                            juce::Colour text);
    virtual void drawButton2(juce::Graphics&, juce::Rectangle<float> r, const char* label, juce::Colour frame,
                             juce::Colour text);
    virtual void drawSimpleKnob(juce::Graphics&, juce::Rectangle<float> r, float value, int ticks, bool enabled);
    virtual void drawKnob(juce::Graphics&, juce::Rectangle<float> r, float value, const char* const* names,
                          int count, int ticks);
    virtual void drawSlider(juce::Graphics&, juce::Rectangle<float> r, float value);
    virtual void drawRoundedButton(juce::Graphics&, juce::Rectangle<float> r, float corner, float value,
                                   float press, const char* label);
    virtual void drawToggleButton(juce::Graphics&, juce::Rectangle<float> r, float value, const char* label);
    virtual void drawToggleSwitch(juce::Graphics&, juce::Rectangle<float> r, float value, const char* label);
    virtual void drawPlayButton(juce::Graphics&, juce::Rectangle<float> r, bool playing);
    virtual void onIdle(bool active);
    virtual void invalidateRects();
    virtual void buttonClicked(int /*tag*/) {}
    virtual void valueBegin(int /*tag*/) {}
    virtual void valueEnd(int /*tag*/) {}
    virtual void valueChanged(int /*tag*/, float /*value*/) {}

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    // Index of the control under a point (the last one added wins), or -1.
    int hitTestControls(juce::Point<int> p) const;
    juce::Rectangle<float> scaledRect(const ControlRecord&) const;

    PluginEditor* editor = nullptr;
    kov3::Synth303* synth = nullptr;
    float scale = 1.0f;
    int activeIndex = -1, activeTag = -1;
    juce::Point<int> downPoint;
    float downValue = 0;
    int hoverIndex = -1;
    float hovering = 0;
    juce::Rectangle<float> hoverRect, previousHoverRect;
    int frameCount = 0;
    float hover = 0;
    int count = 0;
    ControlRecord controls[maxControls];

protected:
    void setRecordValue(ControlRecord&, float v);
    void drawTextFitted(juce::Graphics&, const juce::String&, juce::Rectangle<float>, juce::Justification);
};

// The credits: the logo fading in and the credits text scrolling up.
class CSplashView : public MyCustomDisplay
{
public:
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void onIdle(bool active) override;

    juce::Image logo;
    float scrollOffset = 0;
    static const char* const creditsText;
};
