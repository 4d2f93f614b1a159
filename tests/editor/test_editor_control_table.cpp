// The control table against the real panel: every parameter's controls
// exist, make it the MIDI-learn target, show its value in words, and move
// the host parameter, the saved state and the engine.
#include "EditorTestHelpers.h"
#include "editor/SetupView.h"
#include "engine/OutputStage.h"
#include "processor/ParameterTable.h"
#include "tests/processor/TestHelpers.h"
#include <functional>

using namespace kov3test;
using kov3::parameterTable;

namespace {

// Fixture for the control-table test; it opens the editor through EditorTest and runs its timer
// until the display has left the start-up text, so every message check starts from a settled
// display.
struct ControlTable : EditorTest
{
    void SetUp() override
    {
        openEditor(754);
        // Ninety ticks is safely past the start-up text: the Panel tests below still see it after
        // 79 ticks and see the status line by 81.
        for (int i = 0; i < 90; ++i) editor->timerCallback();  // past the start-up text
    }

    // Finds a slider of the setup view by its component name. It returns nullptr when the current
    // setup view is not a CSetupView or when no slider carries the name, and the caller turns that
    // into an assertion naming the widget.
    juce::Slider* setupControl(const char* name)
    {
        auto* setup = dynamic_cast<CSetupView*>(editor->views.setupView.get());
        if (setup == nullptr) return nullptr;
        for (auto* s : setup->sliders)
            if (s->getName() == name) return s;
        return nullptr;
    }
};

// What the engine received of each parameter after a block.
double engineValue(PluginProcessor& p, int index)
{
    // Reads the fields the audio side plays, not the host parameters, so a value that stops at the
    // parameter layer fails here. Drive is the one value read from the output stage rather than
    // the synth.
    const auto& s = *p.synth;
    switch (index) {
        case kov3::kTuning: return s.tuning;
        case kov3::kCutoff: return s.cutoff;
        case kov3::kResonance: return s.resonance;
        case kov3::kEnvmod: return s.envMod;
        case kov3::kDecay: return s.decay;
        case kov3::kAccent: return s.accentLevel;
        case kov3::kVolume: return s.volume;
        case kov3::kWaveform: return s.waveform;
        case kov3::kHighpass: return s.highpass;
        case kov3::kDrive: return p.outputStage->drive;
        case kov3::kDistort: return s.distort;
        case kov3::kDistortMode: return s.distortMode;
        case kov3::kResoTrim: return s.resoTrim;
        case kov3::kGateTrim: return s.gateTrim;
        case kov3::kDetune: return s.detune;
        case kov3::kBassBoost: return s.bassBoost;
        case kov3::kVCFTrim: return s.vcfTrim;
        case kov3::kTrebleBoost: return s.trebleBoost;
        case kov3::kPregain: return s.pregain;
        case kov3::kVCANoiseLevel: return s.vcaNoiseLevel;
        case kov3::kVCOFlutter: return s.vcoFlutter;
        case kov3::kVCOOffset: return s.vcoOffset;
        // -1 for an index with no case here: checked values lie between 0 and 1, so the engine
        // check fails within 1e-3 for any parameter left out of this switch.
        default: return -1.0;
    }
}

// The panel's words for a value, as the instrument has always shown them.
juce::String expectedMessage(int index, float v)
{
    const juce::String name = parameterTable[index].name;
    switch (index) {
        // Worked example: v = 0.75 gives (int) 75 and (0.75 - 0.5) * 24 = +6.0, so the text is
        // "Tuning: 75%, +6.0 semitones", as the Panel test also expects.
        case kov3::kTuning: return juce::String::formatted("Tuning: %d%%, %+2.1f semitones", (int) (v * 100), (v - 0.5) * 24.0);
        case kov3::kWaveform: return v > 0 ? "Waveform: Square" : "Waveform: Saw";
        // Distort mode splits at 0.5 and shows only the mode name, without the parameter name.
        case kov3::kDistortMode: return v < 0.5f ? "Saturate" : "Foldback";
        case kov3::kBassBoost:
        // v * 12 - 6 maps 0..1 onto -6..+6 dB; for example, v = 0.625 shows ": 1.5dB".
        case kov3::kTrebleBoost: return name + juce::String::formatted(": %2.1fdB", v * 12.0 - 6.0);
        // The percentage is truncated, not rounded: 0.625 shows 62%.
        default: return name + ": " + juce::String((int) (v * 100)) + "%";
    }
}

TEST_F(ControlTable, EveryControlReachesTheHostTheStateAndTheEngine)
{
    // Counts the table rows that have no control on either the front panel or the setup view.
    int withoutControl = 0;
    for (int i = 0; i < kov3::kNumParameters; ++i) {
        const auto& row = parameterTable[i];
        SCOPED_TRACE(row.id);
        std::vector<juce::Slider*> controls;
        // A row may name a front widget, a setup widget, both or neither. A named widget that
        // cannot be found ends this parameter's checks at once.
        if (row.frontWidget != nullptr) {
            auto* front = editor->findWidget(row.frontWidget);
            ASSERT_NE(front, nullptr) << row.frontWidget;
            controls.push_back(front);
        }
        if (row.setupWidget != nullptr) {
            auto* setup = setupControl(row.setupWidget);
            ASSERT_NE(setup, nullptr) << row.setupWidget;
            controls.push_back(setup);
        }
        if (controls.empty()) ++withoutControl;

        // Non-integer rows start at 0.75 and drop by 0.125 for each control. A row with two
        // controls therefore sets 0.625 and then 0.5, so a value left over from the first control
        // cannot pass for the second. Integer rows flip the control away from its current side.
        float value = 0.75f;
        for (auto* control : controls) {
            SCOPED_TRACE(control->getName());
            // Integer parameters have two positions; the others move on.
            value = row.isInteger ? (control->getValue() > 0.5 ? 0.0f : 1.0f) : value - 0.125f;
            // Cleared before each move so that the learn-target check proves this move set it.
            processor->midiLearnTarget = -1;
            userSets(*control, value);
            EXPECT_NEAR(processor->getParameters()[i]->getValue(), value, 1e-3) << "the host parameter";
            EXPECT_EQ((int) processor->midiLearnTarget, i) << "the learn target";
            // The expected text is built from the value the host parameter holds after the move,
            // so it checks the display against what the host received.
            EXPECT_EQ(editor->patchDisplay->message, expectedMessage(i, processor->getParameters()[i]->getValue()));
            EXPECT_TRUE(control->getTooltip().startsWith(row.name)) << control->getTooltip();
        }
        // Rows without a control never set a value, so there is nothing to check in the engine or
        // in the state.
        if (controls.empty()) continue;

        // The engine plays the value from the next block.
        renderLeft(*processor, 64, 64);
        // For a row with two controls, the engine must hold the value the last control set.
        EXPECT_NEAR(engineValue(*processor, i), value, 1e-3) << "the engine";

        // The state carries it into a fresh instance.
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        auto reopened = makeProcessor();
        // A new processor from makeProcessor reads the saved block. The tolerance is tighter here
        // because the state carries the stored value itself, not a position on a control.
        reopened->setStateInformation(state.getData(), (int) state.getSize());
        EXPECT_NEAR(reopened->getParameters()[i]->getValue(), value, 1e-6) << "the state";
    }
    // Exactly one parameter has no control. The next check ties that parameter to Pregain through
    // its missing front widget.
    EXPECT_EQ(withoutControl, 1) << "only Pregain is reached by hosts and files alone";
    EXPECT_EQ(parameterTable[kov3::kPregain].frontWidget, nullptr);
}

}
