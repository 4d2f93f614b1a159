#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;
class CPatchDisplay;

// What the panel's message display says: the start-up text, transient
// messages held for a number of 50 ms ticks, and in between the status
// line or, while MIDI learn is on, what is being learned. The editor owns
// one and ticks it from its timer.
class PanelMessages
{
public:
    explicit PanelMessages(PluginProcessor& owner) : processor(owner) {}

    void setDisplay(CPatchDisplay* d) { display = d; }
    // Shows a text for `hold` ticks.
    void post(const juce::String& text, int hold);
    // Ends the current hold, so the status line returns at the next tick.
    void endHold();
    // A parameter's value in words ("Cutoff: 50%"), as its control moves.
    void showValue(int parameterIndex);
    // One 50 ms tick of the display.
    void tick();

    juce::String statusLine() const;
    juce::String learnFeedback() const;
    bool showingStartup() const { return state >= 10 && state <= 12; }
    bool startupOver() const { return state < 10; }

    // While set (the editor's construction), nothing is posted.
    bool suppressed = false;

private:
    void setText(const juce::String& text);

    PluginProcessor& processor;
    CPatchDisplay* display = nullptr;
    int state = 10, hold = 0, blink = 0;
};

// A parameter's value as the display shows it when its control moves.
juce::String parameterValueMessage(int parameterIndex, float value);
