// One plug-in instance as a host runs it: processBlock at 48 kHz with
// 64-sample blocks, the internal sequencer playing the demo line under a
// rolling transport, the output stage on. The time column is the cost of a
// block; the counter says how many instances fit in real time on one core.
#include "processor/PluginProcessor.h"
#include "tools/render/SimulatedTransport.h"
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

void processBlockAt48k(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    PluginProcessor p;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
    p.changeEngineModel(static_cast<int>(state.range(0)));
    p.VCAClicks = 0;
    if (const char* source = std::getenv("KOV3X_SOURCE_DIR"))
        p.loadPatch(0, juce::File(juce::String(source) + "/data/patterns/acid-01.pat"));
    kov3::SimulatedTransport transport(130.0, rate);
    p.setPlayHead(&transport);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    for (auto _ : state)
    {
        buffer.clear();
        transport.samplePosition = position;
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[block - 1]);
        position += block;
    }
    p.setPlayHead(nullptr);
    const double blockSeconds = block / rate;
    // Real time per CPU time: the instances one core could run.
    state.counters["instances_per_core"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds,
                                                              benchmark::Counter::kIsRate);
}

}

BENCHMARK(processBlockAt48k)->ArgName("mode")->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);
