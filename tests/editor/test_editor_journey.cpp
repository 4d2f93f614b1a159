// A new user's first line, walked through the real panel and played by the
// standalone application's own audio player (JUCE's AudioProcessorPlayer,
// which hands the processor a play head that counts samples but reports no
// transport): program sixteen steps in the classic view with clicks on its
// keys, start the sequencer from the panel, record what the player renders,
// then turn the setup view's tempo knob and record again.
#include "EditorTestHelpers.h"
#include "editor/ClassicView.h"
#include "editor/SetupView.h"
#include "sequencer/PatternAnalyzer.h"
#include <juce_audio_utils/juce_audio_utils.h>

using namespace kov3test;

namespace {

// An audio device that never opens anything: the player only asks it for
// its rate and block size.
struct DummyDevice : juce::AudioIODevice
{
    DummyDevice() : juce::AudioIODevice("dummy", "dummy") {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

struct Journey : EditorTest
{
    DummyDevice device;
    juce::AudioProcessorPlayer player;

    void SetUp() override
    {
        openEditor(754);
        tick(90);  // past the start-up text
        player.setProcessor(processor.get());
        player.audioDeviceAboutToStart(&device);
    }
    void TearDown() override
    {
        player.audioDeviceStopped();
        player.setProcessor(nullptr);
        EditorTest::TearDown();
    }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) editor->timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    void clickEditor(float x, float y) { click(*editor, x, y); tick(2); }
    void pressKey(int index)
    {
        auto* classic = editor->views.classicView.get();
        const auto& k = CClassicView::_buttonlist[index];
        click(*classic, k.x + k.w / 2, k.y + k.h / 2);
    }
    // Seconds of audio as the device callback asks for them, left channel.
    std::vector<float> record(double seconds)
    {
        std::vector<float> out;
        std::vector<float> left(512), right(512);
        float* channels[2] = { left.data(), right.data() };
        const int blocks = (int) (seconds * 48000.0 / 512.0);
        for (int b = 0; b < blocks; ++b) {
            player.audioDeviceIOCallbackWithContext(nullptr, 0, channels, 2, 512, {});
            out.insert(out.end(), left.begin(), left.end());
            if (b % 8 == 0) tick();  // the editor's timer runs alongside
        }
        return out;
    }
};

// Sample positions where a note starts: the level rises through a quarter of
// the loudest level after having been below a twentieth of it.
std::vector<int> onsets(const std::vector<float>& x)
{
    std::vector<float> env(x.size());
    float e = 0.0f, top = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        e = std::max(std::fabs(x[i]), e * 0.995f);
        env[i] = e;
        top = std::max(top, e);
    }
    std::vector<int> at;
    bool armed = true;
    for (size_t i = 0; i < x.size(); ++i) {
        if (armed && env[i] > 0.25f * top) {
            at.push_back((int) i);
            armed = false;
        } else if (env[i] < 0.05f * top) {
            armed = true;
        }
    }
    return at;
}

TEST_F(Journey, ProgramALineOnTheClassicKeysAndPlayItAtTheSetupTempo)
{
    // CLASSIC is picked by clicking its printed name by the selector.
    processor->SelectedView = 1;
    tick(2);
    clickEditor(138.0f, 54.0f);
    ASSERT_EQ((int) processor->SelectedView, 0) << "clicking CLASSIC selects the classic view";
    ASSERT_TRUE(editor->views.classicView->isVisible());

    // Per step: a note key, then NEXT.
    // A key pressed on a step that already holds its note climbs an octave
    // (the pattern starts as gated Cs), so the line avoids the low C.
    const int line[16] = { 2, 2, 12, 3, 5, 7, 2, 10, 2, 3, 12, 7, 5, 3, 10, 2 };
    for (int semitone : line) {
        pressKey(semitone);
        pressKey(19);
    }
    const auto& programmed = processor->synth->current();
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(programmed.has(i, kov3::StepBits::gate)) << i;
        ASSERT_EQ(kov3::Ver303Pattern::midiNote(programmed.steps[i]), 36 + line[i]) << "step " << i;
    }

    // The panel's play: the triangle at the left of the pattern number.
    auto* digits = editor->patternDigits.get();
    click(*digits, 4.0f, digits->getHeight() / 2.0f);

    for (double bpm : { 120.0, 149.75 }) {
        if (bpm != 120.0) {
            // The setup view's TEMPO knob drives the clock without a host.
            clickEditor(170.0f, 99.0f);  // SETUP, at four o'clock
            ASSERT_EQ((int) processor->SelectedView, 4);
            auto* setup = dynamic_cast<CSetupView*>(editor->views.setupView.get());
            ASSERT_NE(setup, nullptr);
            for (auto* s : setup->sliders)
                if (s->getName() == "tempoKnob") s->setValue(0.75, juce::sendNotificationSync);
            record(0.1);
        }
        ASSERT_EQ((int) processor->synth->running, 1) << bpm << " bpm: the sequencer runs";
        const std::vector<float> audio = record(5.0);
        const double step = 48000.0 * 60.0 / bpm / 4.0;
        const auto at = onsets(audio);
        ASSERT_GE(at.size(), 30u) << bpm << " bpm";
        // Every onset on the sixteenth grid of the panel's tempo.
        for (size_t i = 1; i < at.size(); ++i) {
            const double steps = (at[i] - at[0]) / step;
            // Within 3 ms: the level crossing lags the note start by what the
            // attack takes; a clock at another tempo drifts a step in 16.
            EXPECT_NEAR(steps, std::round(steps), 144.0 / step) << bpm << " bpm, onset " << i;
        }
        // One bar from the first onset of step 1 reads back as the line.
        int first = -1;
        for (size_t i = 0; i + 16 < at.size() && first < 0; ++i)
            if (std::fabs((at[i + 16] - at[i]) - 16.0 * step) < 48.0 && at[i] > 2 * step) first = at[i] - 24;
        ASSERT_GE(first, 0);
        const int bar = (int) std::lround(16 * step);
        ASSERT_LE((size_t) (first + bar), audio.size());
        kov3::Ver303Pattern read;
        read.setLength(16);
        kov3::detectPattern(audio.data() + first, bar, 48000.0, read);
        // The bar may start on any step of the loop: find the rotation.
        int best = 0;
        for (int r = 0; r < 16; ++r) {
            int right = 0;
            for (int i = 0; i < 16; ++i)
                right += kov3::Ver303Pattern::midiNote(read.steps[i]) == 36 + line[(i + r) % 16];
            best = std::max(best, right);
        }
        EXPECT_GE(best, 15) << bpm << " bpm: pitches as programmed";
    }
}

}
