// The sequencer under a playing host: steps start on the sample the clock
// arithmetic predicts, whatever block size the host uses.
#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

constexpr double rate = 44100.0;
constexpr double bpm = 130.0;

// Renders `frames` samples under the transport; records the output and, when
// `triggers` is given (block size 1 only), the samples where a note started.
std::vector<float> renderSequencer(int block, int frames, std::vector<int>* triggers = nullptr)
{
    auto p = kov3test::makeProcessor(rate, block);
    auto& pattern = p->synth->patterns[0];
    pattern.setLength(16);
    for (int i = 0; i < 16; ++i)
        pattern.steps[i] = static_cast<std::uint16_t>(0x0100 | (i % 5) * 2 | (i % 4 == 1 ? 0x1000 : 0));
    p->synth->currentPattern = 0;
    p->VCAClicks = 0;
    p->scopeVisible = triggers != nullptr ? 1 : 0; // the trigger channel of the probe
    kov3::SimulatedTransport transport(bpm, rate);
    p->setPlayHead(&transport);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < frames; pos += block)
    {
        const int n = std::min(block, frames - pos);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        transport.samplePosition = pos;
        p->processBlock(buffer, midi);
        for (int i = 0; i < n; ++i)
            out.push_back(buffer.getSample(0, i));
        if (triggers != nullptr && p->synth->probe.channel(4)[0] != 0.0f)
            triggers->push_back(pos);
    }
    p->setPlayHead(nullptr);
    return out;
}

}

TEST(SequencerTiming, StepsStartWhereTheClockPredicts)
{
    const double samplesPerStep = rate / (bpm / 60.0 * 4.0);
    const int frames = static_cast<int>(samplesPerStep * 20);
    std::vector<int> triggers;
    renderSequencer(1, frames, &triggers);
    ASSERT_GE(triggers.size(), 19u);
    for (size_t k = 0; k < triggers.size(); ++k)
        EXPECT_NEAR(triggers[k], k * samplesPerStep, 1.0) << "step " << k;
}

TEST(SequencerTiming, HostBlockSizeDoesNotMoveAnything)
{
    const int frames = 60000;
    const auto reference = renderSequencer(1, frames);
    for (int block : { 64, 4096 })
        EXPECT_EQ(renderSequencer(block, frames), reference) << "block " << block;
}
