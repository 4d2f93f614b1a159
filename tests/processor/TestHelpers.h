#pragma once
#include "processor/PluginProcessor.h"
#include "tools/render/SimulatedTransport.h"
#include <atomic>
#include <cmath>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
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

// One host block of n frames starting at `pos`: a cleared buffer, the
// events that fall inside it, processBlock.
inline void processSpan(PluginProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                        const std::vector<TimedMidi>& events, int pos, int n)
{
    buffer.setSize(2, n, false, false, true);
    buffer.clear();
    midi.clear();
    for (const auto& e : events)
        if (e.sample >= pos && e.sample < pos + n)
            midi.addEvent(e.message, e.sample - pos);
    p.processBlock(buffer, midi);
}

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
        processSpan(p, buffer, midi, events, pos, n);
        for (int i = 0; i < n; ++i)
        {
            out.push_back(buffer.getSample(0, i));
            if (right != nullptr)
                right->push_back(buffer.getSample(1, i));
        }
    }
    return out;
}

// A mono 16-bit WAV at 44.1 kHz of a 441 Hz sine.
inline juce::File writeTone(const juce::File& file, int frames = 44100, float amplitude = 0.5f)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100.0, 1, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();  // the writer owns it now
    juce::AudioBuffer<float> tone(1, frames);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample(0, i, amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0)));
    writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    return file;
}

// An audio thread as a sound card drives one: blocks under a host
// transport, about one every `pause`, until stopped. `beforeBlock` may add
// the block's MIDI; `afterBlock` reads the output and the MIDI out.
class AudioThread
{
public:
    using Hook = std::function<void(int block, juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    AudioThread(PluginProcessor& p, kov3::SimulatedTransport& transport, int blockSize,
                std::chrono::microseconds pause, Hook beforeBlock, Hook afterBlock = {})
        : thread([this, &p, &transport, blockSize, pause, beforeBlock, afterBlock] {
              juce::AudioBuffer<float> buffer(2, blockSize);
              juce::MidiBuffer midi;
              midi.ensureSize(4096);
              for (int b = 0; !stopping; ++b)
              {
                  buffer.clear();
                  midi.clear();
                  if (beforeBlock)
                      beforeBlock(b, buffer, midi);
                  transport.samplePosition = static_cast<juce::int64>(b) * blockSize;
                  p.processBlock(buffer, midi);
                  if (afterBlock)
                      afterBlock(b, buffer, midi);
                  ++done;
                  std::this_thread::sleep_for(pause);
              }
          })
    {
    }
    ~AudioThread() { stop(); }

    int blocks() const { return done; }
    void waitForBlocks(int n) const
    {
        while (done < n)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> done { 0 };
    std::thread thread;
};

}
