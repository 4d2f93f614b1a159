#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class PluginEditor;
namespace kov3 { class Synth303; }

// The programming keys of the hardware as one picture: clicks on its keys
// become the same pattern operations as on the instrument, and its lamps
// and two digit readouts show the step under the cursor.
class CClassicView : public juce::Component, public juce::Timer, public juce::TooltipClient
{
public:
    // Names printed on the keys, in the order of _buttonlist.
    static const char* const keyNames[34];
    // A key pressed and released the way a click does it (the computer
    // keyboard's shortcuts come here too).
    void pressKey(int index, bool shift = false) { press(index, shift); }
    void releaseKey() { pressed = -1; endAudition(); repaint(); }
    // The key under the mouse and what it would do to the step under the
    // cursor.
    juce::String getTooltip() override;

    struct Key { int type; float x, y, w, h; };
    static const Key _buttonlist[34];
    static const float _lamps[21][2];
    static const int _lampAnimation[27];

    virtual void setSynth(kov3::Synth303* s) { synth = s; }
    virtual void setScale(float s) { scale = s; }
    virtual void onIdle(bool active);
    void timerCallback() override;
    virtual void buttonClicked(int) {}

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    // Which lamps are lit and in what colour for the step under the cursor
    // (the start-up sweep aside).
    struct Lamp { bool lit = false; juce::Colour colour; };
    void lampStates(Lamp lamps[21]) const;

    // Index of the key under a pixel position, 1000 / 1001 for the length
    // and cursor drag areas, -1 for none.
    int hitTest(juce::Point<int> p) const;

    juce::Image background, sprite;
    PluginEditor* editor = nullptr;
    kov3::Synth303* synth = nullptr;
    float scale = 1.0f;
    int pressed = -1;
    int dragStart = 0;
    int dragGesture = 0;  // the edit history's id of the drag or held key
    int auditionNote = -1;
    int idleCount = 0, repeatCountdown = 0, lampAnimationStep = 0, timerCount = 0;
    bool stickerDragging = false;

private:
    bool sweepRunning() const;
    void press(int index, bool shift);
    void audition(int note);
    void endAudition();
    void drawLamp(juce::Graphics&, int lamp, juce::Colour colour, bool lit);
    void drawDigits(juce::Graphics&, int value, float x, float y, float spacing, float size, juce::Colour);
    juce::Point<float> downPosition;
};
