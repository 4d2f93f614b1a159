// The analyzer and probe-scope views: loading, markers, steps, playing,
// Detect, and the scope recording while the sequencer runs.
#include "EditorTestHelpers.h"
#include <cstring>
#include "editor/AnalyzerView.h"
#include "tests/processor/TestHelpers.h"

using namespace kov3test;

namespace {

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
        processor->SelectedView = 2;
        editor->timerCallback();
    }

    juce::Point<float> centreOf(int tag) { return view->scaledRect(*view->getControlWithTag(tag)).getCentre(); }
    void press(int tag) { const auto p = centreOf(tag); click(*view, p.x, p.y); }
    // A bar of 16 steps: a note on every even step, rests between; the tone
    // is 132 Hz, a little sharp of C3.
    juce::File writeBar(const char* name, double rate = 44100.0)
    {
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
};

TEST_F(Analyzer, LoadDetectAndThePattern)
{
    EXPECT_TRUE(view->isVisible());
    answer = { writeBar("line.wav") };
    press(106);
    EXPECT_EQ(processor->AudioFilename, answer[0].getFullPathName());
    EXPECT_EQ(processor->wavePlayer.wave().frames(), 88200);
    press(102);
    const auto& P = processor->synth->current();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(P.has(i, kov3::StepBits::gate), i % 2 == 0) << i;
        if (i % 2 == 0) EXPECT_EQ(kov3::Ver303Pattern::midiNote(P.steps[i]) / 12, 4) << "C3 octave at step " << i;
    }
    (void) editor->createComponentSnapshot(view->getBounds());
}

TEST_F(Analyzer, DetectOnNothingLoadedMakesRests)
{
    press(102);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(processor->synth->current().has(i, kov3::StepBits::gate)) << i;
}

TEST_F(Analyzer, DetectCanBeUndone)
{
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
    const float x0 = 105.0f, W = (float) view->getWidth() - x0 - 5.0f, h = (float) view->getHeight();
    processor->wavePlayer.WaveRightMarkerPos = 0.5;
    view->markerRight = 0.5f;
    // Left marker dragged past the right one takes the view's right along.
    drag(*view, { x0 + 2, h - 4 }, { x0 + W * 0.8f, h - 4 }, 4);
    EXPECT_NEAR(view->markerLeft, 0.8f, 0.01f);
    EXPECT_NEAR(view->markerRight, 0.8f, 0.01f);
    EXPECT_NEAR((double) processor->wavePlayer.WaveLeftMarkerPos, 0.8, 0.01);
    EXPECT_NEAR((double) processor->wavePlayer.WaveRightMarkerPos, 0.5, 1e-9);

    // "Play Wave" without a click plays from the start; after a click from there.
    press(100);
    EXPECT_EQ((int) processor->wavePlayer.PlayWaveBuffer, 1);
    renderLeft(*processor, 1, 1);
    EXPECT_LT((double) processor->wavePlayer.playPosition, 10.0);
    press(100);
    click(*view, x0 + W * 0.25f, 40);
    press(100);
    renderLeft(*processor, 1, 1);
    EXPECT_NEAR((double) processor->wavePlayer.playPosition, 88200 * 0.25, 600.0);
}

TEST_F(Analyzer, HelpOverlayAndDroppedAudio)
{
    press(103);
    EXPECT_TRUE(view->showHelp);
    press(102);
    EXPECT_FALSE(view->showHelp);

    processor->SelectedView = 0;
    editor->timerCallback();
    editor->filesDropped({ writeBar("dropped.wav").getFullPathName() }, 1, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    editor->timerCallback();
    EXPECT_EQ((int) processor->SelectedView, 2);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(processor->AudioFilename.endsWith("dropped.wav"));
}

TEST_F(Analyzer, ScopeRecordsTheProbeWhileRunning)
{
    auto* scope = dynamic_cast<CWaveformDisplay*>(editor->views.waveformView.get());
    ASSERT_NE(scope, nullptr);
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
    for (int i = 0; i < 44100; ++i) nonZero += processor->scopeBuffer[(size_t) i] != 0.0f;
    EXPECT_GT(nonZero, 1000);
    EXPECT_GT((int) processor->scopeWriteIndex, 0);
    editor->timerCallback();
    EXPECT_STRNE(scope->getControlWithTag(102)->label, "Text");
    EXPECT_STREQ(scope->getControlWithTag(106)->label, "Stop");
    (void) editor->createComponentSnapshot(scope->getBounds());
}

}
