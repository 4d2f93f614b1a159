// Throws random automation, random MIDI, every engine mode and a wide range
// of sample rates and block sizes at the processor. Built with Address- and
// UndefinedBehaviorSanitizer, so a write outside a buffer fails the run; the
// test itself checks that every output sample is finite.
#include "processor/PluginProcessor.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

struct RobustnessRun
{
    double rate;
    int maxBlock;
    unsigned seed;
};

void hammer(const RobustnessRun& run)
{
    std::mt19937 rng(run.seed);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto unit = [&rng] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };

    PluginProcessor p;
    p.setRateAndBufferSizeDetails(run.rate, run.maxBlock);
    p.prepareToPlay(run.rate, run.maxBlock);
    juce::AudioBuffer<float> buffer(2, run.maxBlock);
    juce::MidiBuffer midi;
    const int totalFrames = static_cast<int>(run.rate * 1.5);

    for (int pos = 0; pos < totalFrames;)
    {
        const int n = std::min(uniform(1, run.maxBlock), totalFrames - pos);
        if (uniform(0, 40) == 0)
            p.EmulationEngine = uniform(0, 10);
        if (uniform(0, 60) == 0)
            p.MidiMode = uniform(0, 1);
        if (uniform(0, 80) == 0)
        {
            p.VCOMode = uniform(0, 4) == 4 ? 2000 : uniform(0, 3);
            p.VCANoise = uniform(0, 1);
            p.VCAClicks = uniform(0, 1);
            p.OutputClipping = uniform(0, 1);
            p.DefectAccent = uniform(0, 1);
            p.DefectSlide = uniform(0, 1);
            p.UseVibrato = uniform(0, 1);
            p.ImprovedEmulation = uniform(0, 1);
        }
        for (int k = uniform(0, 3); k > 0; --k)
            p.getParameters()[uniform(0, kov3::kNumParameters - 1)]->setValueNotifyingHost(unit());

        buffer.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, unit() * 0.1f); // host input is never read but must not matter
        midi.clear();
        for (int k = uniform(0, 4); k > 0; --k)
        {
            const int at = uniform(-2, n + 2); // also outside the block
            switch (uniform(0, 5))
            {
                case 0: midi.addEvent(juce::MidiMessage::noteOn(1, uniform(0, 127), static_cast<juce::uint8>(uniform(1, 127))), at); break;
                case 1: midi.addEvent(juce::MidiMessage::noteOff(1, uniform(0, 127)), at); break;
                case 2: midi.addEvent(juce::MidiMessage::pitchWheel(1, uniform(0, 16383)), at); break;
                case 3: midi.addEvent(juce::MidiMessage::controllerEvent(1, uniform(0, 127), uniform(0, 127)), at); break;
                case 4: midi.addEvent(juce::MidiMessage::allNotesOff(1), at); break;
                default:
                {
                    const juce::uint8 sysex[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x10, 0x00, 0xf7 };
                    midi.addEvent(sysex, uniform(1, static_cast<int>(sizeof sysex)), at);
                }
            }
        }
        if (uniform(0, 30) == 0)
            p.handleMidiCC(uniform(90, 130), uniform(0, 127));
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)))
                    << "rate " << run.rate << " seed " << run.seed << " at frame " << pos + i << " engine " << p.EmulationEngine;
        pos += n;
    }
}

}

TEST(ProcessorRobustness, RandomAutomationAndMidiStayFinite)
{
    const RobustnessRun runs[] = {
        { 22050.0, 8192, 1 }, { 32000.0, 16, 2 }, { 44100.0, 1, 3 }, { 44100.0, 4096, 4 },
        { 48000.0, 777, 5 }, { 88200.0, 64, 6 }, { 96000.0, 8192, 7 }, { 192000.0, 2048, 8 },
    };
    for (const auto& run : runs)
        hammer(run);
}

TEST(ProcessorRobustness, RandomStateBlobsNeverCrash)
{
    std::mt19937 rng(99);
    PluginProcessor p;
    // Found by fuzzing: invalid UTF-8 at the end of the text made the XML
    // parser read past its buffer.
    const unsigned char cutSequence[] = { 'V', 'C', '2', '!', 0x37, 0, 0, 0, '<', '?', '"', '2', '>', '<', '?', 'x',
                                          'm', 'l', ' ', 'r', 's', 'i', 'o', 'n', '=', '.', '0', '"', '?', '>', '<', 'w',
                                          't', 's', 'q', 'u', 'a', 'r', 'e', '_', 'd', 'K', 'O', 'V', '3', 'P', 'L', 'U',
                                          'G', 'I', 'N', 'S', 'T', 'T', 't', 'b', '_', 'd', 'c', '_', 0xca, 0xca, 0xca, 0xca,
                                          'n', 'o', 'i', 's', 'e' };
    p.setStateInformation(cutSequence, static_cast<int>(sizeof cutSequence));
    juce::MemoryBlock good;
    p.getStateInformation(good);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock blob = good;
        auto* bytes = static_cast<unsigned char*>(blob.getData());
        const int flips = 1 + static_cast<int>(rng() % 20);
        for (int k = 0; k < flips; ++k)
            bytes[rng() % blob.getSize()] = static_cast<unsigned char>(rng());
        const int size = static_cast<int>(rng() % (blob.getSize() + 1));
        p.setStateInformation(blob.getData(), size);
    }
    p.setRateAndBufferSizeDetails(44100.0, 512);
    p.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 50; ++b)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)));
    }
}
