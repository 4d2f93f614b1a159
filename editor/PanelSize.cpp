/*
 * Holds the size menu's table and the arithmetic that turns any requested size into one the panel
 * can take. Every height is derived from a width by the default aspect, 552 / 1508.
 */
#include "editor/PanelSize.h"
#include <cmath>

namespace kov3ui {

const PanelSizeChoice panelSizeChoices[5] = {
    { 28, "Small GUI Size", 0.5f, 0.75f },
    { 27, "Default GUI Size", 1.0f, 1.0f },
    { 74, "125% GUI Size", 1.25f, 1.0f },
    { 75, "150% GUI Size", 1.5f, 1.0f },
    { 29, "Large GUI Size", 2.0f, 1.25f },
};

namespace {
int heightForWidth(int width)
{
    // Rounds to the nearest pixel; a width of 754 gives a height of 276.
    return (int) std::lround((double) width * defaultPanelHeight / defaultPanelWidth);
}
}

juce::Rectangle<int> panelSizeFor(float factor)
{
    // A factor of 1.25 gives a width of 1885 and a height of 690.
    const int width = (int) std::lround(defaultPanelWidth * (double) factor);
    return { width, heightForWidth(width) };
}

juce::Rectangle<int> usableScreenArea(const juce::Component* component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    // The display is chosen by falling back in turn. It is the display under a showing component,
    // then the primary display, then the first one listed, and finally a bare 3016 x 1104 area.
    if (component != nullptr && component->isShowing())
        display = displays.getDisplayForRect(component->getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr && !displays.displays.isEmpty())
        display = &displays.displays.getReference(0);
    // Without a display (no X server), the limits alone apply.
    if (display == nullptr || display->userArea.isEmpty())
        return { 0, 0, maxPanelWidth, heightForWidth(maxPanelWidth) };
    return display->userArea;
}

juce::Rectangle<int> fittedPanelSize(int width, int height, juce::Rectangle<int> area)
{
    // A size nobody could have dragged (zero, negative) is the default.
    if (width <= 0 || height <= 0)
        width = defaultPanelWidth;
    int w = juce::jlimit(minPanelWidth, maxPanelWidth, width);
    // The area bounds the width directly and, through the aspect, by its height.
    if (area.getWidth() > 0)
        w = juce::jmin(w, area.getWidth());
    // The area's height caps the width through the aspect. For example, a height of 800 allows at
    // most floor(800 * 1508 / 552) = 2185.
    if (area.getHeight() > 0)
        w = juce::jmin(w, (int) std::floor((double) area.getHeight() * defaultPanelWidth / defaultPanelHeight));
    // The minimum width is applied after the area limits, so it wins over an area too small for
    // it.
    w = juce::jmax(w, minPanelWidth);
    return { w, juce::jmax(minPanelHeight, heightForWidth(w)) };
}

bool panelSizeFits(const PanelSizeChoice& choice, juce::Rectangle<int> area)
{
    const auto size = panelSizeFor(choice.factor);
    // A choice fits only if both its width and its height are within the area.
    return size.getWidth() <= area.getWidth() && size.getHeight() <= area.getHeight();
}

}
