#pragma once
#include "processor/PluginProcessor.h"
#include "tools/render/SimulatedTransport.h"
#include <memory>
#include <vector>

namespace kov3test {

// A processor prepared for offline rendering at the given rate and block.
inline std::unique_ptr<PluginProcessor> makeProcessor(double rate = 44100.0, int block = 512)
{
    auto p = std::make_unique<PluginProcessor>();
    p->setRateAndBufferSizeDetails(rate, block);
    p->prepareToPlay(rate, block);
    return p;
}

struct TimedMidi
{
    int sample;
    juce::MidiMessage message;
};

// Renders `frames` samples in blocks of `block`, delivering each event in
// the block that contains it; returns the left channel.
inline std::vector<float> renderLeft(PluginProcessor& p, int frames, int block,
                                     const std::vector<TimedMidi>& events = {},
                                     std::vector<float>* right = nullptr)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < frames; pos += block)
    {
        const int n = std::min(block, frames - pos);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        midi.clear();
        for (const auto& e : events)
            if (e.sample >= pos && e.sample < pos + n)
                midi.addEvent(e.message, e.sample - pos);
        p.processBlock(buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out.push_back(buffer.getSample(0, i));
            if (right != nullptr)
                right->push_back(buffer.getSample(1, i));
        }
    }
    return out;
}

}

