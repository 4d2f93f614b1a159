#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// The panel's window sizes: what the size menu offers, and what any size
// (dragged, restored from a state, chosen) becomes before the window takes
// it. The panel keeps its aspect, never grows beyond twice its default
// width, and never beyond the usable area of the screen it is on.
namespace kov3ui {

constexpr int defaultPanelWidth = 1508, defaultPanelHeight = 552;
constexpr int minPanelWidth = 150, minPanelHeight = 50;
constexpr int maxPanelWidth = 2 * defaultPanelWidth;

// One size of the size menu.
struct PanelSizeChoice
{
    int menuId;
    const char* label;
    float factor;     // of the default size
    float skinScale;  // the SKIN_SCALE Gui.ini keeps for it
};
extern const PanelSizeChoice panelSizeChoices[5];

// factor × the default size, the height following the aspect.
juce::Rectangle<int> panelSizeFor(float factor);

// The usable area (without panels and docks) of the display showing
// `component`, or of the main display when it is not on screen (yet).
juce::Rectangle<int> usableScreenArea(const juce::Component* component);

// Any requested size (huge, negative, zero) made one the panel can take
// on a screen with `area`: the width within the limits and the area, the
// height from the width by the aspect, both fitting the area.
juce::Rectangle<int> fittedPanelSize(int width, int height, juce::Rectangle<int> area);

// The size menu's choices that fit `area` whole.
bool panelSizeFits(const PanelSizeChoice& choice, juce::Rectangle<int> area);

}
