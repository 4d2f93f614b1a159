#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class PluginEditor;

// The pattern chain above the pattern view: the bank slots played in order,
// the one playing lit, and keys to add the current pattern, take off the
// last entry and clear. Shift-click (or right-click) on an entry takes off
// that entry. Every change goes through the editor, which makes it undoable.
class ChainStrip : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ChainStrip(PluginEditor& owner) : editor(owner) {}
    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    // Repaints when the chain or the playing entry changed (editor's timer).
    void refresh();

    enum Part { none = -1, addKey = -2, removeKey = -3, clearKey = -4 };
    // What lies under a point: a key, an entry index (0..) or none.
    int partAt(juce::Point<float> p) const;
    juce::Rectangle<float> partBounds(int part) const;
    float scale = 1.0f;

private:
    PluginEditor& editor;
    std::vector<int> shown;
    int shownPlaying = -2;
    static constexpr float keyWidth = 14, entryWidth = 19, labelWidth = 30;
};
