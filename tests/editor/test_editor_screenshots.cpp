// The panel as a user sees it: the editor rendered to pictures at the
// default size and at half size, kept as test artefacts.
#include "EditorTestHelpers.h"
#include "editor/ClassicView.h"
#include "editor/PatternView.h"
#include "editor/AnalyzerView.h"
#include "editor/SetupView.h"
#include "tests/processor/TestHelpers.h"

using namespace kov3test;

namespace {

// Artefacts go to KOV3X_ARTEFACTS when it is set, otherwise to the system temp folder; the folder
// is created if absent.
juce::File artefactDir()
{
    const char* dir = std::getenv("KOV3X_ARTEFACTS");
    juce::File f = dir != nullptr ? juce::File(dir) : juce::File::getSpecialLocation(juce::File::tempDirectory);
    f.createDirectory();
    return f;
}

void save(const juce::Image& image, const juce::String& name)
{
    const auto file = artefactDir().getChildFile(name);
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first to
    // avoid leaving stale bytes after the new PNG.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// Largest difference over red, green and blue, 0 to 255; alpha is ignored.
int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()) });
}

// A pattern with something on every row, so every view has content.
void fillDemoPattern(kov3::Synth303& s)
{
    // Accent falls on steps 0, 4, 8 and 12, slide on 2, 7 and 12, up on 3 and 10, and step 9 has
    // its gate cleared, making it the one rest.
    auto& P = s.current();
    P.setLength(16);
    const int pitches[16] = { 0, 12, 3, 0, 7, 10, 0, 15, 5, 0, 24, 3, 12, 7, 0, 19 };
    for (int i = 0; i < 16; ++i) {
        std::uint16_t w = kov3::StepBits::gate;
        if (i % 4 == 0) w |= kov3::StepBits::accent;
        if (i % 5 == 2) w |= kov3::StepBits::slide;
        if (i % 7 == 3) w |= kov3::StepBits::up;
        if (i == 9) w &= (std::uint16_t) ~kov3::StepBits::gate;
        P.steps[i] = kov3::Ver303Pattern::withPitch(w, pitches[i]);
    }
}

struct Screenshots : EditorTest
{

    void SetUp() override
    {
        openEditor(0);
    }

    // Snapshot of the whole editor at scale 1, so image pixels match editor pixels.
    juce::Image shot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }
};

TEST_F(Screenshots, PanelAtDefaultAndHalfSize)
{
    // The skin's background is the reference for bare-panel pixels; its coordinates are those of
    // the 1508 by 552 size.
    const auto background = juce::ImageFileFormat::loadFrom(folder.root.getChildFile("KOV3-SilverBox-2/background.png"));
    ASSERT_TRUE(background.isValid());
    for (auto [w, h] : { std::pair<int, int> { 1508, 552 }, { 754, 276 } }) {
        SCOPED_TRACE(juce::String(w) + "x" + juce::String(h));
        editor->setSize(w, h);
        // A few timer ticks let the editor catch up on the new size before the snapshot.
        for (int i = 0; i < 3; ++i) editor->timerCallback();
        const auto image = shot();
        save(image, "panel-" + juce::String(w) + "x" + juce::String(h) + ".png");
        ASSERT_EQ(image.getWidth(), w);
        ASSERT_EQ(image.getHeight(), h);
        // Spots of bare panel show the skin's background.
        const float f = (float) w / 1508.0f;
        // The third spot works out to (1000, 230).
        for (auto [bx, by] : { std::pair<int, int> { 20, 300 }, { 1440, 400 }, { 1000, 470 * 0 + 230 }, { 60, 520 } }) {
            const auto expected = background.getPixelAt(bx, by);
            const auto seen = image.getPixelAt((int) (bx * f), (int) (by * f));
            // A tolerance of 24 per channel allows for resampling at half size.
            EXPECT_LE(channelDistance(expected, seen), 24) << bx << "," << by;
        }
    }
}

TEST_F(Screenshots, AKnobShowsItsParameter)
{
    auto* cutoff = editor->findWidget("cutoffKnob");
    // Captures only the cutoff knob's rectangle, so the count below measures the knob alone.
    auto region = [&] { return editor->createComponentSnapshot(cutoff->getBounds(), true, 1.0f); };
    processor->parameters.getParameter("kParameterCutoff")->setValueNotifyingHost(0.0f);
    // Running the message loop lets the parameter change reach the knob and repaint it before the
    // capture.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    const auto at0 = region();
    processor->parameters.getParameter("kParameterCutoff")->setValueNotifyingHost(1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    const auto at1 = region();
    int changed = 0;
    for (int y = 0; y < at0.getHeight(); ++y)
        for (int x = 0; x < at0.getWidth(); ++x)
            if (channelDistance(at0.getPixelAt(x, y), at1.getPixelAt(x, y)) > 40) ++changed;
    // More than 50 pixels must differ by over 40 in some channel between the minimum and maximum
    // cutoff.
    EXPECT_GT(changed, 50);
}

// One bar of the demo line played by the processor itself, as a recording
// for the analyzer.
void loadRenderedBar(PluginProcessor& p)
{
    // A separate processor plays the demo pattern file from the source tree, so the recording does
    // not disturb the processor under test.
    auto source = makeProcessor();
    const auto demo = juce::File(juce::String(std::getenv("KOV3X_SOURCE_DIR"))).getChildFile("data/patterns/acid-01.pat");
    source->loadPatch(0, demo);
    source->synth->startSequencer();
    // 88200 frames at 44100 Hz is two seconds of audio.
    const int frames = 88200;
    std::vector<float> right;
    const auto left = renderLeft(*source, frames, 512, {}, &right);
    // Only the left channel is handed to the wave player, as a one-channel recording.
    const float* channels[1] = { left.data() };
    p.wavePlayer.load(channels, 1, frames, 44100.0);
}

TEST_F(Screenshots, EachViewWithAPattern)
{
    fillDemoPattern(*processor->synth);
    // Step 1 of the demo pattern has pitch 12.
    processor->synth->editStep = 1;  // pitch 12: C lamp red, upper C lamp lit
    loadRenderedBar(*processor);
    for (int i = 0; i < 100; ++i) editor->timerCallback();  // past the start-up text and lamp sweep
    struct View { int index; const char* name; };
    for (const View v : { View { 0, "classic" }, View { 1, "pattern" }, View { 2, "analyzer" }, View { 3, "randomizer" },
                          View { 4, "setup" }, View { -1, "scope" } }) {
        processor->SelectedView = v.index;
        for (int i = 0; i < 12; ++i) editor->timerCallback();
        // The scope case starts the sequencer and renders one second only after the scope is
        // selected, then ticks again so the trace is drawn.
        if (v.index == -1) {
            // The voice records what the scope shows only once the scope is up.
            processor->synth->startSequencer();
            renderLeft(*processor, 44100, 512);
            for (int i = 0; i < 12; ++i) editor->timerCallback();
        }
        // Pending repaints are run before the snapshot.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        auto* view = editor->view(v.index);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        const auto image = shot();
        save(image, juce::String("view-") + v.name + ".png");
        // The view area is no longer bare panel: the view draws over it.
        const auto inside = editor->createComponentSnapshot(view->getBounds(), true, 1.0f);
        int lit = 0;
        // Every second pixel in each direction is sampled; more than 200 pixels brighter than 0.6
        // means the view has drawn over the panel.
        for (int y = 0; y < inside.getHeight(); y += 2)
            for (int x = 0; x < inside.getWidth(); x += 2)
                if (inside.getPixelAt(x, y).getBrightness() > 0.6f) ++lit;
        EXPECT_GT(lit, 200) << v.name;
    }
    // The credits page is only saved as a picture; nothing is checked on it.
    editor->views.splashOpen = true;
    for (int i = 0; i < 40; ++i) editor->timerCallback();
    save(shot(), "view-credits.png");
}


// The setup view at the default and the large size: no knob ring touches
// another or its caption, and everything stays inside the view; the scope's
// trace keeps below its buttons. The pictures are kept for a look.
TEST_F(Screenshots, SetupAndScopeFitAtDefaultAndLargeSize)
{
    loadRenderedBar(*processor);
    for (int i = 0; i < 100; ++i) editor->timerCallback();
    auto* setup = dynamic_cast<CSetupView*>(editor->views.setupView.get());
    ASSERT_NE(setup, nullptr);
    for (int width : { 1508, 3016 }) {
        // The height keeps the 1508 to 552 ratio, so 3016 wide gives 1104 high.
        editor->setSize(width, width * 552 / 1508);
        processor->SelectedView = 4;
        for (int i = 0; i < 12; ++i) editor->timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        save(shot(), "view-setup-" + juce::String(width) + ".png");
        const auto inside = setup->getLocalBounds();
        // For each slider: it lies inside the view, it does not intersect any later slider, so
        // each pair is checked once, and no label control overlaps it.
        for (int a = 0; a < setup->sliders.size(); ++a) {
            const auto ra = setup->sliders[a]->getBounds();
            EXPECT_TRUE(inside.contains(ra)) << setup->sliders[a]->getName() << " at " << width;
            for (int b = a + 1; b < setup->sliders.size(); ++b)
                EXPECT_FALSE(ra.intersects(setup->sliders[b]->getBounds()))
                    << setup->sliders[a]->getName() << " and " << setup->sliders[b]->getName() << " at " << width;
            for (int c = 0; c < setup->count; ++c)
                if (setup->controls[c].type == MyCustomDisplay::label)
                    EXPECT_FALSE(setup->scaledRect(setup->controls[c]).toNearestInt().intersects(ra))
                        << setup->controls[c].label << " over " << setup->sliders[a]->getName() << " at " << width;
        }
        processor->SelectedView = -1;
        for (int i = 0; i < 12; ++i) editor->timerCallback();
        processor->synth->startSequencer();
        renderLeft(*processor, 44100, 512);
        for (int i = 0; i < 12; ++i) editor->timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        save(shot(), "view-scope-" + juce::String(width) + ".png");
        // The buttons' band holds no trace: between the buttons it is dark.
        auto* scope = editor->view(-1);
        const auto image = editor->createComponentSnapshot(scope->getBounds(), true, 1.0f);
        // Scope measurements are given for a 754-wide editor, so at 1508 f is 2 and the button row
        // is sampled at y 36.
        const float f = (float) width / 754.0f;
        int bright = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, (int) (18.0f * f)).getBrightness() > 0.5f) ++bright;
        // Fewer than one pixel in twenty along that row may be bright.
        EXPECT_LT(bright, image.getWidth() / 20) << "trace under the buttons at " << width;
        // ...and below them the trace is drawn.
        int traced = 0;
        // From just below the buttons to three quarters of the height, every second pixel is
        // sampled; more than width / 8 bright pixels shows the trace was drawn.
        for (int y = (int) (30.0f * f); y < image.getHeight() * 3 / 4; y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                if (image.getPixelAt(x, y).getBrightness() > 0.5f) ++traced;
        EXPECT_GT(traced, image.getWidth() / 8) << "no trace at " << width;
    }
}
}
