/*
 * Scales the popup-menu font and tooltips by the panel scale. getTooltipBounds and drawTooltip
 * both get their text from tooltipLayout, so the measured and the drawn lines wrap the same way.
 */
#include "editor/PanelLook.h"

juce::Font PanelLook::getPopupMenuFont()
{
    return juce::Font(17.0f * scale);
}

juce::TextLayout PanelLook::tooltipLayout(const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.append(text, juce::Font(13.0f * scale, juce::Font::bold), colour);
    juce::TextLayout layout;
    // Lines wrap at 400 * scale with balanced lengths, so a long tip becomes lines of similar
    // width rather than one long line and a short remainder.
    layout.createLayoutWithBalancedLineLengths(s, 400.0f * scale);
    return layout;
}

juce::Rectangle<int> PanelLook::getTooltipBounds(const juce::String& text, juce::Point<int> screenPos,
                                                 juce::Rectangle<int> parentArea)
{
    // Only the size matters here, so the colour passed does not affect the result.
    const auto layout = tooltipLayout(text, juce::Colours::black);
    // The padding is 14 * scale across and 6 * scale down around the laid-out text.
    const int w = (int) (layout.getWidth() + 14.0f * scale), h = (int) (layout.getHeight() + 6.0f * scale);
    // Past the parent area's centre, the tip goes to the pointer's left or above it; otherwise it
    // goes 24 px right or 6 px below. The box is then pushed back inside the parent area.
    return juce::Rectangle<int>(screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin(parentArea);
}

void PanelLook::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds(width, height);
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRect(bounds);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(bounds, 1);
    tooltipLayout(text, findColour(juce::TooltipWindow::textColourId)).draw(g, bounds.toFloat());
}
