#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class ValueChangedListener;

// Front-panel controls drawn from film strips: one picture per value step,
// stacked top to bottom in one image.
class CBitmapSlider : public juce::Slider
{
public:
    CBitmapSlider(juce::Image* strip, int frames, bool unused = false);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

    // Frame shown for the current value.
    int frameIndex() const;

    juce::Image* image = nullptr;  // owned by the editor
    int frames = 1;
    bool horizontal = false;
    int frameWidth = 0, frameHeight = 0;
    int tag = 0;
    int paramIndex = -1;
    bool showText = false;
    juce::String text { "000" };

protected:
    void drawFrame(juce::Graphics&, int frame, juce::Rectangle<float> target);
    bool dragAllowed() const;
};

class CHorizontalSwitch : public CBitmapSlider
{
public:
    using CBitmapSlider::CBitmapSlider;
};

// Toggles between 0 and 1 on every press.
class CBitmapButton : public CBitmapSlider
{
public:
    using CBitmapSlider::CBitmapSlider;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override {}
};

// Pattern up/down: positions 0 (upper half held), 1 (released), 2 (lower
// half held); reports each change to its listener.
class CBitmapRocker : public CBitmapSlider
{
public:
    using CBitmapSlider::CBitmapSlider;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    double position = 1.0, previousPosition = -1.0;
    ValueChangedListener* listener = nullptr;
    bool neutralFirst = true;

private:
    void moveTo(double newPosition);
};

// A picture the user can drag around the panel and zoom with the wheel.
class CBitmapSticker : public CBitmapSlider
{
public:
    using CBitmapSlider::CBitmapSlider;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;

    juce::Point<int> downPosition;
    float zoom = 1.0f;
};

// A lamp: its first frame while the value is above 0, or a red dot at
// `dot` (parent coordinates) when it has no picture.
class CMovieBitmap : public CBitmapSlider
{
public:
    using CBitmapSlider::CBitmapSlider;
    void paint(juce::Graphics&) override;
    float dot[4] = { 0, 0, 0, 0 };
};

struct WidgetRow
{
    int type;  // 0 knob, 1 two-state, 2 switch, 3 rocker, 4 sticker, 5 movie
    float x, y, w, h;
    const char* image;
    int frames;
    const char* name;  // the control table's front widget name for controls that move a parameter
};

extern const WidgetRow widgets_front[14];

// Creates and sets up the widget of one table row (range, style, frames).
std::unique_ptr<CBitmapSlider> createFrontWidget(const WidgetRow& row, juce::Image* strip);

// Vector-drawn controls of the setup view.
class ResizeableSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;
    float scale = 1.0f;
};

class CustomKnob : public ResizeableSlider
{
public:
    explicit CustomKnob(const juce::String& name);
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    float lineThickness = 1.0f, hover = 0.0f;
    bool enabled = true;
};

class CustomSlider : public ResizeableSlider
{
public:
    using ResizeableSlider::ResizeableSlider;
    void paint(juce::Graphics&) override;
    float lineThickness = 1.0f, hover = 0.0f;
    int positions = 2;
    juce::StringArray positionNames;  // shown beside the ball instead of a number
};

namespace kov3ui {
// The simple knob of the custom views: ring, pointer and tick marks.
void paintSimpleKnob(juce::Graphics&, juce::Rectangle<float> r, float value, int ticks, bool enabled,
                     float hover, float scale, float lineThickness);
}
