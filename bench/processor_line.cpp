// One plug-in instance playing what a user plays, the whole processBlock
// (block frame, engine, output stage) in 512-sample blocks as the offline
// renderer runs it:
//
//   line 0: a line played from MIDI in note mode, eight notes a second,
//           accents and slides, resonance 0.85, envelope modulation 0.6;
//   line 1: a factory line with its own knob settings, the internal
//           sequencer following a rolling transport at the line's tempo.
//
// The counter is the real-time factor: seconds of audio per second of CPU.
#include "processor/PluginProcessor.h"
#include "tools/render/SimulatedTransport.h"
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr int kBlock = 512;

struct PlayedStep { int note; bool accent; bool slide; };

// The slid steps hold their key into the next one, which then glides.
const PlayedStep kPlayed[16] = {
    { 36, false, false }, { 36, true, false },  { 48, false, true },  { 43, false, false },
    { 39, true, false },  { 41, false, true },  { 41, false, false }, { 46, false, false },
    { 36, true, true },   { 48, false, false }, { 34, false, false }, { 36, true, false },
    { 51, false, true },  { 39, false, false }, { 43, false, false }, { 43, true, false },
};

void setParameter(PluginProcessor& p, const char* id, float value)
{
    if (auto* parameter = p.parameters.getParameter(id))
        parameter->setValueNotifyingHost(value);
}

// The played line's MIDI events that fall into [from, from + kBlock).
void playedEvents(juce::MidiBuffer& midi, juce::int64 from, double rate)
{
    const double stepLength = rate / 8.0;
    const auto first = static_cast<juce::int64>(static_cast<double>(from) / stepLength) - 1;
    for (juce::int64 k = std::max<juce::int64>(0, first); k * stepLength < static_cast<double>(from + kBlock); ++k)
    {
        const PlayedStep& s = kPlayed[k % 16];
        const auto on = static_cast<juce::int64>(static_cast<double>(k) * stepLength);
        // A slid key is released just after the next key goes down.
        const auto off = static_cast<juce::int64>(static_cast<double>(k) * stepLength + (s.slide ? 1.1 : 0.5) * stepLength);
        if (on >= from && on < from + kBlock)
            midi.addEvent(juce::MidiMessage::noteOn(1, s.note, static_cast<juce::uint8>(s.accent ? 127 : 80)),
                          static_cast<int>(on - from));
        if (off >= from && off < from + kBlock)
            midi.addEvent(juce::MidiMessage::noteOff(1, s.note), static_cast<int>(off - from));
    }
}

void realLine(benchmark::State& state)
{
    const int line = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const double rate = static_cast<double>(state.range(2));
    PluginProcessor p;
    p.setRateAndBufferSizeDetails(rate, kBlock);
    p.prepareToPlay(rate, kBlock);
    p.changeEngineModel(mode);
    p.VCAClicks = 0;
    kov3::SimulatedTransport transport(130.0, rate);
    if (line == 0)
    {
        p.MidiMode = 1;
        setParameter(p, "kParameterResonance", 0.85f);
        setParameter(p, "kParameterEnvmod", 0.6f);
    }
    else
    {
        if (const char* source = std::getenv("KOV3X_SOURCE_DIR"))
            p.loadPatch(0, juce::File(juce::String(source) + "/data/patterns/factory/acid-01-minor-bounce.pat"));
        else
            state.SkipWithError("KOV3X_SOURCE_DIR is not set");
        p.setPlayHead(&transport);
    }
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    for (auto _ : state)
    {
        midi.clear();
        if (line == 0)
            playedEvents(midi, position, rate);
        buffer.clear();
        transport.samplePosition = position;
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[kBlock - 1]);
        position += kBlock;
    }
    p.setPlayHead(nullptr);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / rate,
                                                      benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void linesModesAndRates(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "line", "mode", "rate" });
    for (int line = 0; line <= 1; ++line)
        for (int mode = 0; mode <= 8; ++mode)
            for (int rate : { 44100, 48000, 96000 })
                b->Args({ line, mode, rate });
}

}

BENCHMARK(realLine)->Apply(linesModesAndRates)->Unit(benchmark::kMicrosecond);
