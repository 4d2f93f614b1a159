#include "editor/SetupView.h"
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "engine/Synth303.h"
#include "processor/PluginProcessor.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsTable.h"

namespace {
// The settings of the switches tagged 100 and on, in their order.
constexpr const char* switchKeys[] = { "UseVibrato", "VCAClicks", "VCANoise", "SyncMode", "MidiMode", "VCOPhaseReset",
                                       "OutputClipping" };
}

CSetupView::CSetupView(PluginEditor* owner)
{
    editor = owner;
    // The bound controls and their captions stand where the control table
    // puts them: knobs 48 units wide on a 54-unit pitch so their rings never
    // touch, each under its caption, the lower row ending inside the view's
    // 133 units. An integer parameter gets a switch with its two names.
    int captionTag = 1200;
    for (int i = 0; i < kov3::kNumParameters; ++i) {
        const auto& row = kov3::parameterTable[i];
        if (row.setupWidget == nullptr) continue;
        const auto& box = row.setup.control;
        if (row.isInteger) {
            auto* toggle = new CustomSlider(row.setupWidget);
            toggle->positions = 2;
            toggle->positionNames = { kov3::valueWord(row.text, 0.0f), kov3::valueWord(row.text, 1.0f) };
            toggle->setRange(0.0, 1.0, 1.0);
            toggle->setSliderStyle(juce::Slider::LinearHorizontal);
            addBoundSlider(toggle, { box.x, box.y, box.w, box.h });
        } else {
            addCustomKnob(box.x, box.y, row.setupWidget);
        }
        const auto& c = row.setup.captionBox;
        addControl(captionTag++, label, c.x, c.y, c.w, c.h, row.setup.caption, 0);
    }
    vcoShiftKnob = dynamic_cast<CustomKnob*>(sliderFor(kov3::parameterTable[kov3::kVCOFlutter].setupWidget));
    vcoBaseKnob = dynamic_cast<CustomKnob*>(sliderFor(kov3::parameterTable[kov3::kVCOOffset].setupWidget));
    // The pattern's shuffle and the tempo are settings, not parameters.
    shuffleKnob = addCustomKnob(224, 81, "shuffleKnob");
    tempoKnob = addCustomKnob(278, 81, "tempoKnob");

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
    addControl(captionTag++, label, 216, 67, 64, 14, "SHUFFLE", 0);
    addControl(captionTag++, label, 270, 67, 64, 14, "TEMPO", 0);
    setScale(1.0f);
}

CSetupView::~CSetupView()
{
    for (auto* s : sliders) s->removeListener(this);
}

CustomKnob* CSetupView::addCustomKnob(int x, int y, const char* name)
{
    auto* knob = new CustomKnob(name);
    knob->setRange(0.0, 1.0, 0.0);
    knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    addBoundSlider(knob, { x, y, 48, 48 });
    return knob;
}

void CSetupView::addBoundSlider(ResizeableSlider* slider, juce::Rectangle<int> box)
{
    slider->setComponentID(slider->getName());
    slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider->setBounds(box);
    slider->addListener(this);
    // The panel shows a moved control's value on its display and in the
    // control's tip, as for the front knobs, and makes it the learn target.
    if (editor != nullptr) slider->addListener(editor);
    addAndMakeVisible(slider);
    sliders.add(slider);
    sliderBounds.add(box);
}

ResizeableSlider* CSetupView::sliderFor(const juce::String& name) const
{
    for (auto* s : sliders)
        if (s->getName() == name) return s;
    return nullptr;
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
        editor->postMessage("Tempo: " + juce::String((double) editor->processor.Tempo, 1) + " BPM", 10);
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
