#include "editor/SetupView.h"
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "engine/Synth303.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"

namespace {
// The settings of the switches tagged 100 and on, in their order.
constexpr const char* switchKeys[] = { "UseVibrato", "VCAClicks", "VCANoise", "SyncMode", "MidiMode", "VCOPhaseReset",
                                       "OutputClipping" };
}

CSetupView::CSetupView(PluginEditor* owner)
{
    editor = owner;
    struct KnobRow { const char* name; int x, y; };
    const KnobRow knobs[] = {
        { "Reso Trim", 134, 8 },  { "Gate Trim", 134, 74 }, { "Detune", 501, 8 },    { "Bass Boost", 501, 74 },
        { "Noise Level", 432, 74 }, { "VCF Trim", 554, 8 }, { "Treble Boost", 554, 74 }, { "Drive", 216, 8 },
        { "Highpass", 324, 8 },   { "VCO Shift", 324, 74 }, { "VCO Base", 378, 74 },   { "Distortion", 270, 8 },
        { "shuffleKnob", 216, 74 }, { "tempoKnob", 270, 74 },
    };
    // Knobs are 48 units wide on a 54-unit pitch so their rings never
    // touch; each sits under its caption and the lower row ends inside the
    // view's 133 units.
    for (const auto& k : knobs) {
        auto* knob = addCustomKnob(k.x + 8, k.y == 8 ? 15 : 81, k.name);
        const juce::String name(k.name);
        if (name == "VCO Shift") vcoShiftKnob = knob;
        else if (name == "VCO Base") vcoBaseKnob = knob;
        else if (name == "shuffleKnob") shuffleKnob = knob;
        else if (name == "tempoKnob") tempoKnob = knob;
    }
    auto* mode = new CustomSlider("Dist Mode");
    mode->setComponentID("Dist Mode");
    mode->positions = 2;
    mode->positionNames = { "Saturate", "Foldback" };
    mode->setRange(0.0, 1.0, 1.0);
    mode->setSliderStyle(juce::Slider::LinearHorizontal);
    mode->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    mode->addListener(this);
    mode->setBounds(397, 31, 80, 16);
    addAndMakeVisible(mode);
    sliders.add(mode);
    sliderBounds.add({ 397, 31, 80, 16 });

    struct Row { int tag; int type; float x, y, w, h; const char* label; };
    const Row rows[] = {
        { 99, toggleSwitch, 5, 8, 32, 12, "VCO Mode" },  { 100, toggleButton, 25, 24, 8, 8, "Vibrato" },
        { 101, toggleButton, 25, 40, 8, 8, "VCA Clicks" }, { 102, toggleButton, 25, 56, 8, 8, "VCA Noise" },
        { 103, toggleButton, 25, 72, 8, 8, "Host Sync" }, { 104, toggleButton, 25, 88, 8, 8, "Midi Mode" },
        { 105, toggleButton, 25, 104, 8, 8, "VCO Phase Reset" }, { 106, toggleButton, 25, 120, 8, 8, "Output Limiter" },
    };
    for (const auto& r : rows) addControl(r.tag, r.type, r.x, r.y, r.w, r.h, r.label, 0);
    const float captionY[8] = { 5, 19, 35, 51, 67, 83, 99, 115 };
    for (int i = 0; i < 8; ++i) {
        const char* text = rows[i].tag == 104 ? "Note Mode" : rows[i].label;
        if (auto* c = addControl(rows[i].tag, leftLabel, 40, captionY[i], 96, 16, text, 0)) c->fontHeight = 12;
    }
    struct Caption { int tag; float x, y, w, h; const char* text; };
    const Caption captions[] = {
        { 1200, 134, 1, 64, 14, "RESO TRIM" }, { 1202, 134, 67, 64, 14, "GATE TRIM" }, { 1204, 501, 1, 64, 14, "DETUNE" },
        { 1206, 501, 67, 64, 14, "BASS" },      { 1102, 428, 67, 72, 14, "VCA NOISE" }, { 1212, 554, 1, 64, 14, "VCF TRIM" },
        { 1210, 554, 67, 64, 14, "TREBLE" },    { 1302, 216, 1, 64, 14, "DRIVE" },     { 1304, 324, 1, 64, 14, "HIPASS" },
        { 1208, 270, 1, 64, 14, "DISTORT" },    { 1308, 397, 1, 80, 14, "DIST MODE" }, { 1310, 216, 67, 64, 14, "SHUFFLE" },
        { 1312, 270, 67, 64, 14, "TEMPO" },     { 1314, 324, 67, 64, 14, "V.SHIFT" },  { 1315, 378, 67, 64, 14, "V.BASE" },
    };
    for (const auto& c : captions) addControl(c.tag, label, c.x, c.y, c.w, c.h, c.text, 0);
    setScale(1.0f);
}

CSetupView::~CSetupView()
{
    for (auto* s : sliders) s->removeListener(this);
}

CustomKnob* CSetupView::addCustomKnob(int x, int y, const char* name)
{
    auto* knob = new CustomKnob(name);
    knob->setBounds(x, y, 48, 48);
    knob->setRange(0.0, 1.0, 0.0);
    knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    knob->addListener(this);
    addAndMakeVisible(knob);
    sliders.add(knob);
    sliderBounds.add({ x, y, 48, 48 });
    return knob;
}

void CSetupView::resized()
{
    for (int i = 0; i < sliders.size(); ++i) {
        const auto& b = sliderBounds.getReference(i);
        sliders[i]->setBounds((int) (b.getX() * scale), (int) (b.getY() * scale), (int) (b.getWidth() * scale),
                              (int) (b.getHeight() * scale));
        sliders[i]->scale = scale;
        if (auto* k = dynamic_cast<CustomKnob*>(sliders[i])) k->lineThickness = kov3ui::lineThickness();
        if (auto* c = dynamic_cast<CustomSlider*>(sliders[i])) c->lineThickness = kov3ui::lineThickness();
    }
}

void CSetupView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000));
    MyCustomDisplay::paint(g);
}

void CSetupView::buttonClicked(int tag)
{
    if (editor == nullptr) return;
    auto& p = editor->processor;
    // The same setting commands as the option menu's.
    if (tag >= 100 && tag < 100 + (int) std::size(switchKeys)) p.edits.toggleSetting(switchKeys[tag - 100]);
    if (tag == 106) {
        updateView();
        repaint();
    }
}

void CSetupView::valueChanged(int tag, float value)
{
    if (tag == 99 && editor != nullptr) {
        const int model = juce::jlimit(0, 2, (int) value);
        editor->processor.edits.changeSetting("VCOMode", model);
    }
}

void CSetupView::updateView()
{
    if (editor == nullptr) return;
    auto& p = editor->processor;
    if (auto* c = getControlWithTag(99)) setRecordValue(*c, (float) (int) p.VCOMode);
    // The caption names the model the switch stands on, as the menu does.
    const int model = (int) p.VCOMode;
    const juce::String caption = model >= 0 && model <= 2 ? "VCO Model " + juce::String(model + 1) : juce::String("VCO Mode");
    for (int i = 0; i < count; ++i)
        if (controls[i].tag == 99 && controls[i].type == leftLabel && caption != controls[i].label) {
            std::snprintf(controls[i].label, sizeof(controls[i].label), "%s", caption.toRawUTF8());
            repaint();
        }
    for (int i = 0; i < (int) std::size(switchKeys); ++i) {
        double value = 0.0;
        kov3::getSettingByKey(p, switchKeys[i], value);
        if (auto* c = getControlWithTag(100 + i)) setRecordValue(*c, value != 0.0 ? 1.0f : 0.0f);
    }
    if (synth != nullptr && shuffleKnob != nullptr)
        shuffleKnob->setValue((float) synth->current().shuffle() / 127.0f, juce::sendNotificationAsync);
    if (tempoKnob != nullptr)
        tempoKnob->setValue((float) (((double) p.Tempo - 120.0) / 119.0 + 0.5), juce::sendNotificationAsync);
}

void CSetupView::sliderValueChanged(juce::Slider* slider)
{
    if (editor == nullptr || synth == nullptr) return;
    const float v = (float) slider->getValue();
    const auto name = slider->getName();
    auto& edits = editor->processor.edits;
    // The knobs follow the pattern and the tempo (updateView); only a value
    // that differs from what they show is an edit, and one drag is one entry.
    if (!slider->isMouseButtonDown() || knobGesture == 0) knobGesture = edits.newGesture();
    if (name == "shuffleKnob") {
        const int shuffle = (int) (v * 127.0f);
        if (shuffle == synth->current().shuffle()) return;
        edits.edit("Pattern Shuffle", [shuffle](kov3::Synth303& s) { s.current().setShuffle(shuffle); }, knobGesture);
        editor->postMessage("Pattern Shuffle: " + juce::String(shuffle), 10);
    } else if (name == "tempoKnob") {
        // The audio thread hands the tempo to the step clock at its next
        // block whenever no host position overrides it.
        const double tempo = ((double) v - 0.5) * 119.0 + 120.0;
        if (std::abs(tempo - (double) editor->processor.Tempo) < 1e-3) return;
        edits.changeSetting("Tempo", tempo, knobGesture);
    }
}

void CSetupView::onIdle(bool isShown)
{
    updateView();
    const float s = scale;
    repaint(juce::Rectangle<int>((int) (200 * s), (int) (8 * s), (int) (300 * s), (int) (119 * s)).getIntersection(getLocalBounds()));
    const bool active = editor != nullptr && (int) editor->processor.VCOMode == 0;
    for (auto* k : { vcoShiftKnob, vcoBaseKnob })
        if (k != nullptr && k->enabled != active) {
            k->enabled = active;
            k->repaint();
        }
    MyCustomDisplay::onIdle(isShown);
}
