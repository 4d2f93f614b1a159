// Small readouts: the setup view's dials name their values while they are
// moved, as the front knobs do, and the view selector does not claim a view
// while the probe scope, which has no position on it, is shown.
#include "EditorTestHelpers.h"
#include "editor/SetupView.h"

using namespace kov3test;

namespace {

struct Readouts : EditorTest
{
    void SetUp() override
    {
        openEditor(0);
        processor->SelectedView = 4;
        editor->timerCallback();
    }
    juce::Slider* setupSlider(const juce::String& name)
    {
        auto* setup = dynamic_cast<CSetupView*>(editor->view(4));
        if (setup == nullptr) return nullptr;
        for (auto* s : setup->sliders)
            if (s->getName() == name) return s;
        return nullptr;
    }
    juce::String shown() const { return editor->patchDisplay->message; }
};

}

TEST_F(Readouts, SetupDialsNameTheirValuesWhileMoved)
{
    struct Case { const char* slider; double value; const char* shows; };
    const Case cases[] = {
        { "Drive", 0.62, "Drive" },
        { "Reso Trim", 0.3, "Reso Trim" },
        { "tempoKnob", 0.5 + 8.0 / 119.0, "Tempo: 128.0 BPM" },
        { "shuffleKnob", 0.5, "Pattern Shuffle: 63" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        auto* slider = setupSlider(c.slider);
        ASSERT_NE(slider, nullptr);
        userSets(*slider, c.value);
        EXPECT_TRUE(shown().contains(c.shows)) << shown();
        EXPECT_TRUE(slider->getTooltip().isNotEmpty());
    }
    // A knob's tip follows the value while it is turned.
    auto* drive = setupSlider("Drive");
    userSets(*drive, 0.25);
    EXPECT_TRUE(drive->getTooltip().contains("25")) << drive->getTooltip();
    EXPECT_EQ((int) processor->midiLearnTarget, kov3::kDrive) << "the moved dial is the learn target";
}

TEST_F(Readouts, TheSelectorStandsAsideWhileTheScopeIsShown)
{
    auto* selector = editor->findWidget("selectViewKnob");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getAlpha(), 1.0f);
    processor->SelectedView = -1;  // the menu's Probe Scope
    editor->timerCallback();
    editor->refreshTooltips();
    EXPECT_TRUE(editor->view(-1)->isVisible());
    EXPECT_LT(selector->getAlpha(), 0.5f);
    EXPECT_EQ(selector->getTooltip(), "View: Probe Scope");
    // Turning it leaves the scope for the view it points at.
    userSets(*selector, 0.25);
    editor->timerCallback();
    editor->refreshTooltips();
    EXPECT_EQ((int) processor->SelectedView, 1);
    EXPECT_EQ(selector->getAlpha(), 1.0f);
    EXPECT_EQ(selector->getTooltip(), "View: Pattern Edit");
}
