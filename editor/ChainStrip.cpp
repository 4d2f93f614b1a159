/*
 * Draws the pattern chain strip and turns clicks on it into editor calls. partBounds lays out a
 * label, three keys and one cell per chain entry from left to right in unscaled units times scale,
 * and both partAt and paint use that layout, so the hit areas match what is drawn. refresh copies
 * the processor's chain and playing entry into shown and shownPlaying. paint draws only those
 * copies, so a change appears once refresh has run.
 */
#include "editor/ChainStrip.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::Rectangle<float> ChainStrip::partBounds(int part) const
{
    // With scale 1 the keys span x 30–44, 44–58 and 58–72. Entry 0 starts after a 4-unit gap at 76
    // and is 18 wide, and entry 1 starts at 95.
    const float s = scale, h = (float) getHeight();
    switch (part) {
        case addKey: return { labelWidth * s, 0, keyWidth * s, h };
        case removeKey: return { (labelWidth + keyWidth) * s, 0, keyWidth * s, h };
        case clearKey: return { (labelWidth + 2 * keyWidth) * s, 0, keyWidth * s, h };
        default: break;
    }
    // Any other negative part, such as none, gets an empty rectangle, which contains no point.
    if (part < 0) return {};
    return { (labelWidth + 3 * keyWidth + 4 + (float) part * entryWidth) * s, 0, (entryWidth - 1) * s, h };
}

int ChainStrip::partAt(juce::Point<float> p) const
{
    for (int part : { (int) addKey, (int) removeKey, (int) clearKey })
        if (partBounds(part).contains(p)) return part;
    for (int i = 0; i < (int) shown.size(); ++i)
        if (partBounds(i).contains(p)) return i;
    return none;
}

void ChainStrip::refresh()
{
    const auto chain = editor.processor.getPatternChain();
    const int playing = editor.processor.getPlayingChainEntry();
    // The tooltip is rebuilt and the strip repainted only when something differs, so the timer's
    // regular calls cost little while nothing changes.
    if (chain != shown || playing != shownPlaying) {
        shown = chain;
        shownPlaying = playing;
        juce::String tip = "Pattern chain: ";
        if (shown.empty()) tip << "empty (+ adds the current pattern)";
        else tip << (int) shown.size() << " entries, " << (playing >= 0 ? "playing entry " + juce::String(playing + 1) : juce::String("stopped"));
        setTooltip(tip);
        repaint();
    }
}

void ChainStrip::mouseDown(const juce::MouseEvent& e)
{
    const int part = partAt(e.position);
    if (part == addKey) editor.chainAddCurrent();
    else if (part == removeKey) editor.chainRemoveEntry(-1);
    else if (part == clearKey) editor.chainClear();
    else if (part >= 0 && (e.mods.isShiftDown() || e.mods.isRightButtonDown())) editor.chainRemoveEntry(part);
    // Refreshes at once so the click shows without waiting for the editor's timer.
    refresh();
}

void ChainStrip::paint(juce::Graphics& g)
{
    const float s = scale;
    const auto area = getLocalBounds().toFloat();
    const auto ink = editor.textColour();
    g.setColour(juce::Colour(0xe015171c));
    g.fillRoundedRectangle(area, 3.0f * s);
    g.setFont(juce::Font(9.0f * s, juce::Font::bold));
    g.setColour(ink.withAlpha(0.85f));
    g.drawText("CHAIN", area.withWidth(labelWidth * s), juce::Justification::centred, false);
    const char* keys[3] = { "+", "-", "x" };
    for (int k = 0; k < 3; ++k) {
        // addKey - k steps through -2, -3 and -4, pairing the add, remove and clear keys with
        // their labels.
        const auto r = partBounds(addKey - k).reduced(1.5f * s);
        g.setColour(juce::Colour(0xff2a2d34));
        g.fillRoundedRectangle(r, 2.0f * s);
        g.setColour(ink);
        g.drawText(keys[k], r, juce::Justification::centred, false);
    }
    const bool playing = shownPlaying >= 0;
    g.setFont(juce::Font(9.0f * s));
    for (int i = 0; i < (int) shown.size(); ++i) {
        const auto r = partBounds(i).reduced(0.5f * s, 1.5f * s);
        // The first entry that does not fit is replaced by a count of the entries left. With 5
        // entries and room for 3, entry 3 shows "+2" and drawing stops.
        if (r.getRight() > area.getRight()) {
            g.setColour(ink);
            g.drawText("+" + juce::String((int) shown.size() - i), r.withRight(area.getRight()), juce::Justification::centred, false);
            break;
        }
        const bool lit = playing && i == shownPlaying;
        g.setColour(lit ? ink : juce::Colour(0xff2a2d34));
        g.fillRoundedRectangle(r, 2.0f * s);
        // Entries are dimmed while nothing plays, and the lit entry has black text on ink.
        g.setColour(lit ? juce::Colours::black : ink.withAlpha(playing ? 0.9f : 0.5f));
        // Slot numbers are zero-padded to three digits, so 7 shows as 007.
        g.drawText(juce::String(shown[(size_t) i]).paddedLeft('0', 3), r, juce::Justification::centred, false);
    }
}
