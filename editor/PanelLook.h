#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The panel's look for what JUCE draws itself, its tooltips and popup
// menus: their text grows and shrinks with the panel, so a menu on a panel
// at twice the size is as readable as the panel's own lettering.
class PanelLook : public juce::LookAndFeel_V4
{
public:
    // The panel's width over its default width; text never shrinks below
    // a size that still reads.
    void setPanelScale(float panelScale) { scale = juce::jlimit(0.75f, 4.0f, panelScale); }
    float textScale() const { return scale; }

    juce::Font getPopupMenuFont() override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& text, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    juce::TextLayout tooltipLayout(const juce::String& text, juce::Colour colour) const;
    float scale = 1.0f;
};
