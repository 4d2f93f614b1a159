// The analyzer and probe-scope views: loading, markers, steps, playing,
// Detect, and the scope recording while the sequencer runs.
#include "EditorTestHelpers.h"
#include <cstring>
#include "editor/AnalyzerView.h"
#include "editor/PanelDisplays.h"
#include "tests/engine/AnalyzerMaterial.h"
#include "tests/processor/TestHelpers.h"

using namespace kov3test;

namespace {

// The file chooser is replaced so that it returns `answer` at once, with no dialog; a width of 754
// makes base units pixels.
struct Analyzer : EditorTest
{
    CPatternAnalyzer* view = nullptr;
    juce::Array<juce::File> answer;

    void SetUp() override
    {
        openEditor(754);
        editor->dialogs.chooserOverride = [this](const FileDialogs::Request&, FileDialogs::Result done) {
            done(answer);
        };
        view = dynamic_cast<CPatternAnalyzer*>(editor->views.analyzerView.get());
        ASSERT_NE(view, nullptr);
        // timerCallback is what applies SelectedView, so the analyzer is visible when each test
        // starts.
        processor->SelectedView = 2;
        editor->timerCallback();
    }

    // scaledRect maps a control's base-unit rectangle into the view's pixels.
    juce::Point<float> centreOf(int tag) { return view->scaledRect(*view->getControlWithTag(tag)).getCentre(); }
    void press(int tag) { const auto p = centreOf(tag); click(*view, p.x, p.y); }
    // A bar of 16 steps: a note on every even step, rests between; the tone
    // is 132 Hz, a little sharp of C3.
    juce::File writeBar(const char* name, double rate = 44100.0)
    {
        // Two seconds: at 44100 Hz, 88200 frames, 5512 per step, and a tone of 2756 samples on
        // each even step.
        const int frames = (int) (rate * 2.0);
        juce::AudioBuffer<float> bar(1, frames);
        bar.clear();
        const int perStep = frames / 16;
        for (int step = 0; step < 16; step += 2)
            for (int i = 0; i < perStep / 2; ++i)
                bar.setSample(0, step * perStep + i, 0.6f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 132.0 * i / rate));
        const auto file = folder.root.getChildFile(name);
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(bar, 0, frames);
        return file;
    }

    juce::File writeWav(const char* name, const std::vector<float>& x, double rate)
    {
        juce::AudioBuffer<float> b(1, (int) x.size());
        // Scaled by 0.8, then written as 24-bit mono.
        for (int i = 0; i < (int) x.size(); ++i) b.setSample(0, i, 0.8f * x[(size_t) i]);
        const auto file = folder.root.getChildFile(name);
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
        return file;
    }

    // The analyzer view as drawn, at the panel's own scale.
    juce::Image snapshot() { return view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f); }
};

// Keeps a picture of the panel as a test artefact when a folder is given.
void keep(const juce::Image& image, const char* name)
{
    // Pictures are written only when KOV3X_ARTEFACTS names a folder; otherwise nothing is kept.
    if (const char* dir = std::getenv("KOV3X_ARTEFACTS")) {
        const auto file = juce::File(dir).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        if (out.openedOk()) juce::PNGImageFormat().writeImageToStream(image, out);
    }
}

// How much of an amber tint a column of the view holds between the step
// lines' ends.
int amberPixels(const juce::Image& image, int x)
{
    int count = 0;
    // The top and bottom 50 pixels are skipped.
    for (int y = 50; y < image.getHeight() - 50; ++y) {
        const auto c = image.getPixelAt(x, y);
        // A pixel counts as amber when red exceeds blue by more than 20 and green exceeds blue by
        // more than 10.
        count += c.getRed() > c.getBlue() + 20 && c.getGreen() > c.getBlue() + 10;
    }
    return count;
}

TEST_F(Analyzer, LoadDetectAndThePattern)
{
    EXPECT_TRUE(view->isVisible());
    answer = { writeBar("line.wav") };
    // Tag 106 loads the file the chooser returns.
    press(106);
    EXPECT_EQ(processor->AudioFilename, answer[0].getFullPathName());
    EXPECT_EQ(processor->wavePlayer.wave().frames(), 88200);
    // Tag 102 runs Detect on the loaded wave.
    press(102);
    const auto& P = processor->synth->current();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(P.has(i, kov3::StepBits::gate), i % 2 == 0) << i;
        // Integer division by 12 gives 4 for notes 48 to 59, the octave the 132 Hz tone should
        // read as.
        if (i % 2 == 0) EXPECT_EQ(kov3::Ver303Pattern::midiNote(P.steps[i]) / 12, 4) << "C3 octave at step " << i;
    }
    (void) editor->createComponentSnapshot(view->getBounds());
}

TEST_F(Analyzer, DetectOnNothingLoadedMakesRests)
{
    // With nothing loaded, Detect must leave all 16 steps as rests.
    press(102);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(processor->synth->current().has(i, kov3::StepBits::gate)) << i;
}

TEST_F(Analyzer, DetectCanBeUndone)
{
    // Pitch 7 on every step ensures Detect changes the pattern; memcmp then compares it byte for
    // byte.
    for (int i = 0; i < 16; ++i) processor->synth->current().setPitch(i, 7);
    const auto before = processor->synth->current();
    press(102);
    ASSERT_NE(std::memcmp(&before, &processor->synth->current(), sizeof before), 0);
    EXPECT_EQ(editor->undoLabel(), "Detect");
    editor->menu.select(6);  // "Undo Detect"
    EXPECT_EQ(std::memcmp(&before, &processor->synth->current(), sizeof before), 0);
}

TEST_F(Analyzer, StepsControlDragsTheLength)
{
    const auto c = centreOf(107);
    struct Case { float dy; int length; };
    // Dragging down 1 pixel shortens the length to 15; up 3 leaves it at 16; up 4 lengthens it to
    // 17.
    for (const auto& k : { Case { 1, 15 }, Case { -3, 16 }, Case { -4, 17 } }) {
        processor->synth->current().setLength(16);
        drag(*view, c, c + juce::Point<float>(0, k.dy), 1);
        EXPECT_EQ(processor->synth->current().length(), k.length) << k.dy;
    }
}

TEST_F(Analyzer, MarkersAndSeeking)
{
    answer = { writeBar("line.wav") };
    press(106);
    // The wave area starts 105 pixels in and ends 5 pixels before the right edge.
    const float x0 = 105.0f, W = (float) view->getWidth() - x0 - 5.0f, h = (float) view->getHeight();
    processor->wavePlayer.WaveRightMarkerPos = 0.5;
    view->markerRight = 0.5f;
    // Left marker dragged past the right one takes the view's right along.
    drag(*view, { x0 + 2, h - 4 }, { x0 + W * 0.8f, h - 4 }, 4);
    EXPECT_NEAR(view->markerLeft, 0.8f, 0.01f);
    EXPECT_NEAR(view->markerRight, 0.8f, 0.01f);
    EXPECT_NEAR((double) processor->wavePlayer.WaveLeftMarkerPos, 0.8, 0.01);
    // The player's right marker stays at 0.5 even though the view's has moved.
    EXPECT_NEAR((double) processor->wavePlayer.WaveRightMarkerPos, 0.5, 1e-9);

    // "Play Wave" without a click plays from the start; after a click from there.
    press(100);
    EXPECT_EQ((int) processor->wavePlayer.PlayWaveBuffer, 1);
    // Playing without a prior click must start within the first 10 frames.
    renderLeft(*processor, 1, 1);
    EXPECT_LT((double) processor->wavePlayer.playPosition, 10.0);
    // Stop, click a quarter of the way in to seek, then play again: 88200 * 0.25 = 22050 frames,
    // within 600.
    press(100);
    click(*view, x0 + W * 0.25f, 40);
    press(100);
    renderLeft(*processor, 1, 1);
    EXPECT_NEAR((double) processor->wavePlayer.playPosition, 88200 * 0.25, 600.0);
}

TEST_F(Analyzer, HelpOverlayAndDroppedAudio)
{
    // Tag 103 shows help; the next press on another control hides it.
    press(103);
    EXPECT_TRUE(view->showHelp);
    press(102);
    EXPECT_FALSE(view->showHelp);

    processor->SelectedView = 0;
    editor->timerCallback();
    editor->filesDropped({ writeBar("dropped.wav").getFullPathName() }, 1, 1);
    // Lets the dropped file's asynchronous load finish before the check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    editor->timerCallback();
    EXPECT_EQ((int) processor->SelectedView, 2);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(processor->AudioFilename.endsWith("dropped.wav"));
}

TEST_F(Analyzer, ALoopDroppedWithoutMarkersIsReadOnAWholePassAndSaysWhere)
{
    // Four bars of a factory line at 128 bpm, recorded from its ninth step.
    const double rate = 44100.0, bpm = 128.0;
    Line line;
    for (const Line& l : factoryLines())
        if (l.name.rfind("acid-02", 0) == 0) line = l;
    ASSERT_EQ(line.pattern.playLength(), 16);
    const double step = stepSamples(line.pattern, bpm, rate);
    const std::vector<float> played = renderOurs(line.pattern, soundOf(line.meta), bpm, rate, 6 * 16);
    // The loop starts 24 steps in (one bar plus 8 steps) and runs 64 steps, four bars.
    const auto from = (long) std::lround((16 + 8) * step), to = from + (long) std::lround(64 * step);
    const std::vector<float> loop(played.begin() + from, played.begin() + to);
    answer = { writeWav("loop.wav", loop, rate) };
    press(106);
    ASSERT_EQ(processor->wavePlayer.wave().frames(), (int) loop.size());
    processor->synth->current().setLength(16);
    ASSERT_EQ(view->markerLeft, 0.0f);
    ASSERT_EQ(view->markerRight, 1.0f);

    press(102);
    editor->timerCallback();
    // The panel reports the tempo it found and which bar the markers hold.
    EXPECT_EQ(editor->patchDisplay->message, "128.0 bpm, bar 1 of 3");
    keep(editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f), "panel-analyzer-loop.png");
    // The markers hold one whole pass, from a downbeat (the recording's
    // first lies eight steps in), and the processor keeps them.
    const double frames = (double) loop.size();
    EXPECT_NEAR((view->markerRight - view->markerLeft) * frames, 16 * step, 0.05 * step);
    // The recording's downbeats lie at 8 steps plus whole bars, so the remainder is the left
    // marker's distance from the nearest one.
    const double offBar = std::remainder(view->markerLeft * frames - 8 * step, 16 * step);
    EXPECT_LT(std::fabs(offBar), 0.25 * step) << offBar / step << " steps off the one";
    EXPECT_EQ((double) processor->wavePlayer.WaveLeftMarkerPos, (double) view->markerLeft);
    EXPECT_EQ((double) processor->wavePlayer.WaveRightMarkerPos, (double) view->markerRight);
    const Score s = scoreOf(line.pattern, processor->synth->current());
    // At least 15 of the 16 steps must match in pitch and gate.
    EXPECT_GE(s.pitchAndGate, 15) << "; step  played (note A S)  read\n" << s.table;

    // Markers placed by hand are read as they are: no second search.
    const float left = view->markerLeft, right = view->markerRight;
    press(102);
    EXPECT_EQ(view->markerLeft, left);
    EXPECT_EQ(view->markerRight, right);
}

TEST_F(Analyzer, StepsReadWithLittleConfidenceAreMarked)
{
    // A bar of Cs with the fifth note a quarter tone sharp: between two
    // semitones, it cannot be read with confidence.
    const double rate = 44100.0;
    // Sixteen steps of 5512 frames, each sounding for 2756; 65.406 Hz is C, and step 4 is raised
    // by 2^(0.5/12), a quarter tone.
    std::vector<float> bar(88200, 0.0f);
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 2756; ++k) {
            const double f = 65.406 * (i == 4 ? std::pow(2.0, 0.5 / 12.0) : 1.0);
            bar[(size_t) (i * 5512 + k)] = 0.7f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * f * k / rate);
        }
    answer = { writeWav("quarter.wav", bar, rate) };
    press(106);
    processor->synth->current().setLength(16);
    press(102);
    ASSERT_TRUE(view->confidenceShown());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view->confidence.isUnsure(i), i == 4) << "step " << i + 1;

    // The fifth step's slot is tinted, its neighbours' are not.
    const float x0 = 105.0f * view->scale, W = (float) view->getWidth() - x0 - 5.0f;
    const auto slot = [&](int i) { return (int) (x0 + W * (i + 0.5f) / 16.0f); };
    juce::Image drawn = snapshot();
    EXPECT_GT(amberPixels(drawn, slot(4)), 20);
    EXPECT_EQ(amberPixels(drawn, slot(3)), 0);
    EXPECT_EQ(amberPixels(drawn, slot(5)), 0);
    keep(drawn, "view-analyzer-unsure.png");

    // Moving a marker makes the marks stale: they go.
    const float h = (float) view->getHeight();
    // Dragging the left marker to 10% must clear the confidence marks and their tint.
    drag(*view, { x0 + 2, h - 4 }, { x0 + W * 0.1f, h - 4 }, 4);
    EXPECT_FALSE(view->confidenceShown());
    EXPECT_EQ(amberPixels(snapshot(), slot(4)), 0);
}

TEST_F(Analyzer, ScopeRecordsTheProbeWhileRunning)
{
    auto* scope = dynamic_cast<CWaveformDisplay*>(editor->views.waveformView.get());
    ASSERT_NE(scope, nullptr);
    // A SelectedView of -1 shows the probe scope.
    processor->SelectedView = -1;
    editor->timerCallback();
    EXPECT_TRUE(scope->isVisible());
    // The channel buttons wrap both ways.
    click(*scope, 80, 8);
    EXPECT_EQ((int) processor->scopeChannel, 15);
    click(*scope, 250, 8);
    click(*scope, 250, 8);
    EXPECT_EQ((int) processor->scopeChannel, 1);

    processor->getParameters()[1]->setValueNotifyingHost(0.5f);
    click(*scope, 20, 8);  // Play
    EXPECT_EQ((int) processor->synth->running, 1);
    renderLeft(*processor, 44100, 512);
    int nonZero = 0;
    // At least 1000 non-zero samples show that the scope recorded while the sequencer ran.
    for (int i = 0; i < 44100; ++i) nonZero += processor->scopeBuffer[(size_t) i] != 0.0f;
    EXPECT_GT(nonZero, 1000);
    EXPECT_GT((int) processor->scopeWriteIndex, 0);
    editor->timerCallback();
    EXPECT_STRNE(scope->getControlWithTag(102)->label, "Text");
    EXPECT_STREQ(scope->getControlWithTag(106)->label, "Stop");
    (void) editor->createComponentSnapshot(scope->getBounds());
}

}
