/*
 * Lets the user set up the pattern randomizer with density sliders, a root knob, twelve scale
 * switches, octave and order switches, an apply switch and seed buttons. updateAdvancedRandom
 * reads control moves back into the processor's randomizerSettings and, while apply is on,
 * regenerates the current pattern through the edit history. On idle, update writes the settings
 * back to the controls, so values changed outside this view show. Tags link the two directions:
 * 101–104 are the densities, 105 the root, 106–117 the scale degrees, 118–122 the switches,
 * 123–125 the buttons and 126–129 the percentage labels.
 */
#include "editor/RandomizerView.h"
#include "editor/PluginEditor.h"
#include "engine/Synth303.h"
#include "processor/PluginProcessor.h"
#include <cstdlib>
#include <ctime>

namespace {
// Scale switches laid out as a keyboard octave: white keys below, black above.
const float scaleKeyX[12] = { 150, 162, 174, 186, 198, 222, 234, 246, 258, 270, 282, 294 };
const bool scaleKeyBlack[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
const char* const scaleNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

CAdvancedRandomView::CAdvancedRandomView(PluginEditor* owner)
{
    editor = owner;
    // Slider values run against density: value 0 means 100 %, as mapped in updateAdvancedRandom.
    for (int i = 0; i < 4; ++i) addControl(101 + i, verticalSlider, 420.0f + 48.0f * (float) i, 26, 12, 80, "", 0.5f);
    addControl(105, simpleKnob, 40, 40, 50, 50, "", 0);
    for (int i = 0; i < 12; ++i) {
        const float x = scaleNaturalX(i);
        addControl(106 + i, toggleButton, x, scaleKeyBlack[i] ? 34.0f : 54.0f, 10, 10, scaleNames[i], 0);
    }
    addControl(118, toggleButton, 150, 84, 8, 8, "Fixed Order", 0);
    addControl(121, toggleButton, 150, 100, 8, 8, "-2 Oct", 0);
    addControl(119, toggleButton, 210, 100, 8, 8, "-1 Oct", 0);
    addControl(120, toggleButton, 270, 100, 8, 8, "+1 Oct", 0);
    addControl(122, toggleButton, 330, 100, 8, 8, "+2 Oct", 0);
    addControl(123, roundedButton, 330, 20, 60, 20, "apply", 0);
    addControl(124, button, 330, 48, 60, 18, "Next Seed", 0);
    addControl(125, button, 330, 72, 60, 18, "Prev Seed", 0);
    for (int i = 0; i < 4; ++i) addControl(126 + i, label, 404.0f + 48.0f * (float) i, 110, 44, 14, "", 0);
}

float CAdvancedRandomView::scaleNaturalX(int degree) { return scaleKeyX[degree]; }

void CAdvancedRandomView::mouseDown(const juce::MouseEvent& e)
{
    MyCustomDisplay::mouseDown(e);
    // Settings are read back, and the pattern possibly regenerated, only when the press or drag is
    // on a control (activeIndex not negative).
    if (activeIndex >= 0) updateAdvancedRandom();
}

void CAdvancedRandomView::mouseDrag(const juce::MouseEvent& e)
{
    MyCustomDisplay::mouseDrag(e);
    if (activeIndex >= 0) updateAdvancedRandom();
}

void CAdvancedRandomView::valueChanged(int tag, float)
{
    // Any moved control from the densities to Prev Seed becomes the processor's MIDI-learn target;
    // the labels 126–129 cannot.
    if (editor != nullptr && tag >= 101 && tag <= 125) editor->processor.midiLearnTarget = tag;
}

void CAdvancedRandomView::buttonClicked(int tag)
{
    if (editor == nullptr || synth == nullptr) return;
    auto& r = editor->processor.randomizerSettings;
    switch (tag) {
        case 123:
            // While apply is on, every move of a control generates the
            // pattern again; all of that is one entry.
            r.apply = r.apply != 0 ? 0 : 1;
            // Switching apply off sets the gesture to 0, so the next switch-on opens a fresh undo
            // entry.
            applyGesture = r.apply != 0 ? editor->processor.edits.newGesture() : 0;
            break;
        case 124:
            // The old seed is pushed so Prev Seed can step back to it; std::rand is reseeded from
            // the clock first.
            std::srand((unsigned) std::time(nullptr));
            seedHistory.push_back((std::uint32_t) (int) r.seed);
            r.seed = std::rand();
            break;
        case 125:
            // With an empty history the seed stays as it is.
            if (!seedHistory.empty()) {
                r.seed = (int) seedHistory.back();
                seedHistory.pop_back();
            }
            break;
        default: break;
    }
}

void CAdvancedRandomView::updateAdvancedRandom()
{
    if (editor == nullptr || synth == nullptr) return;
    auto& p = editor->processor;
    auto& r = p.randomizerSettings;
    auto value = [this](int tag) { auto* c = getControlWithTag(tag); return c != nullptr ? c->value : 0.0f; };
    r.patLength = synth->current().length();
    // The density is the inverse of the slider, truncated: value 0.25 gives 100 − 25 = 75 %.
    r.noteDensity = (int) (100.0f - 100.0f * value(101));
    r.gateDensity = (int) (100.0f - 100.0f * value(102));
    r.slideDensity = (int) (100.0f - 100.0f * value(103));
    r.accentDensity = (int) (100.0f - 100.0f * value(104));
    // The root is truncated into 0..11: a knob at 0.5 gives 5.5, so root 5.
    r.root = (int) (value(105) * 11.0f);
    for (int i = 0; i < 12; ++i) r.scale[i] = value(106 + i) > 0 ? 1 : 0;
    r.fixedScale = value(118) > 0 ? 1 : 0;
    // 119 and 120 are the one-octave switches and 121 and 122 the two-octave ones, matching the
    // captions given in the constructor.
    r.lowerRange = value(119) > 0 ? 1 : 0;
    r.upperRange = value(120) > 0 ? 1 : 0;
    r.lowerRange2 = value(121) > 0 ? 1 : 0;
    r.upperRange2 = value(122) > 0 ? 1 : 0;
    r.randomizeNote = r.randomizeGate = r.randomizeSlide = r.randomizeAccent = 1;
    if (r.apply == 1) {
        // The generator is shared with learned controllers on the audio
        // thread, so the whole generation lands between two blocks.
        if (applyGesture == 0) applyGesture = p.edits.newGesture();  // apply switched on by a controller
        // The lambda works on the synth handed in by edit; setting the seed first means a given
        // seed and settings give the same pattern again.
        p.edits.edit("Randomize Pattern", [&p](kov3::Synth303& s) {
            p.generator.setSeed(static_cast<std::uint32_t>(p.randomizerSettings.seed));
            s.current().AdvancedRandom(p.randomizerSettings, p.generator);
        }, applyGesture);
    }
    repaint();
}

void CAdvancedRandomView::update()
{
    if (editor == nullptr) return;
    const auto& r = editor->processor.randomizerSettings;
    const int densities[4] = { r.noteDensity, r.gateDensity, r.slideDensity, r.accentDensity };
    for (int i = 0; i < 4; ++i) {
        if (auto* c = getControlWithTag(101 + i))
            if (activeTag != 101 + i) setRecordValue(*c, (100.0f - (float) densities[i]) / 100.0f);
        if (auto* c = getControlWithTag(126 + i)) {
            char text[16];
            std::snprintf(text, sizeof(text), "%d%%", densities[i]);
            // A label is rewritten and flagged for repaint only when its text differs.
            if (std::strcmp(text, c->label) != 0) {
                std::snprintf(c->label, sizeof(c->label), "%s", text);
                c->needsRepaint = true;
            }
        }
    }
    if (auto* c = getControlWithTag(105))
        if (activeTag != 105 && (int) (c->value * 11.0f) != (int) r.root) setRecordValue(*c, (float) (int) r.root / 11.0f);
    for (int i = 0; i < 12; ++i)
        if (auto* c = getControlWithTag(106 + i)) setRecordValue(*c, r.scale[i] != 0 ? 1.0f : 0.0f);
    const std::pair<int, int> flags[] = { { 118, r.fixedScale }, { 119, r.lowerRange }, { 120, r.upperRange },
                                          { 121, r.lowerRange2 }, { 122, r.upperRange2 }, { 123, r.apply } };
    for (auto [tag, v] : flags)
        if (auto* c = getControlWithTag(tag)) setRecordValue(*c, v != 0 ? 1.0f : 0.0f);
}

void CAdvancedRandomView::onIdle(bool active)
{
    // An inactive view skips both the sync and the base idle work.
    if (!active) return;
    update();
    MyCustomDisplay::onIdle(active);
}

void CAdvancedRandomView::paint(juce::Graphics& g)
{
    const float s = scale;
    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colour(0xfadce6ff));
    g.setFont(12.0f * s);
    auto text = [&](const char* t, float x, float y, float w) {
        g.drawText(t, juce::Rectangle<float>(x * s, y * s, w * s, 14 * s), juce::Justification::centred, true);
    };
    text("ROOT", 40, 18, 50);
    text("SCALE", 150, 14, 156);
    text("NOTE", 404, 8, 44);
    text("GATE", 452, 8, 44);
    text("SLIDE", 500, 8, 44);
    text("ACCENT", 548, 8, 44);
    if (editor != nullptr) {
        const auto& r = editor->processor.randomizerSettings;
        text(kov3::noteName(r.root), 40, 94, 50);
        g.setFont(10.0f * s);
        g.drawText("Seed " + juce::String((int) r.seed), juce::Rectangle<float>(300 * s, 116 * s, 120 * s, 12 * s),
                   juce::Justification::centredLeft, true);
    }
    g.setFont(10.0f * s);
    const std::pair<int, const char*> captions[] = { { 118, "Fixed Order" }, { 121, "-2 Oct" }, { 119, "-1 Oct" },
                                                     { 120, "+1 Oct" }, { 122, "+2 Oct" } };
    // Each switch caption is placed 11 units right of its control and 3 above it, so it follows
    // the control's position.
    for (auto [tag, caption] : captions)
        if (auto* c = getControlWithTag(tag))
            g.drawText(caption, juce::Rectangle<float>((c->x + 11) * s, (c->y - 3) * s, 60 * s, 14 * s),
                       juce::Justification::centredLeft, true);
    // Base painting comes last, so the controls are drawn over the black fill and the texts.
    MyCustomDisplay::paint(g);
}
