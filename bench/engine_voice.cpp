// Engine mode 2 playing a 16-step acid line (notes, accents and slides)
// driven the way the processor drives it: note events between segments.
#include "engine/Synth303.h"
#include <benchmark/benchmark.h>
#include <vector>

namespace {

struct Step { int note; bool accent; bool slide; bool gate; };

const Step line[16] = {
    { 36, false, false, true }, { 36, true, false, true }, { 48, false, true, true }, { 43, false, false, true },
    { 39, true, false, true },  { 41, false, true, true }, { 41, false, false, false }, { 46, false, false, true },
    { 36, true, true, true },   { 48, false, false, true }, { 34, false, false, true }, { 36, true, false, true },
    { 51, false, true, true },  { 39, false, false, true }, { 0, false, false, false }, { 43, true, false, true },
};

void renderLine(benchmark::State& state, double rate)
{
    kov3::Synth303 synth;
    synth.initialize();
    synth.setSampleRate(rate);
    synth.cutoff = 0.5f;
    synth.resonance = 0.8f;
    synth.envMod = 0.6f;
    synth.decay = 0.4f;
    synth.accentLevel = 1.0f;
    synth.vcoMode = 1;
    const int stepLength = static_cast<int>(rate * 60.0 / 130.0 / 4.0);
    std::vector<float> out(static_cast<size_t>(stepLength));
    long long samples = 0;
    int step = 0;
    for (auto _ : state)
    {
        const Step& s = line[step];
        const Step& prev = line[(step + 15) % 16];
        if (s.gate)
        {
            if (!(prev.slide && prev.gate))
                synth.NoteOff();
            synth.NoteOn(s.note, s.accent ? 127 : 90);
        }
        synth.renderSegment(2, out.data(), stepLength / 2);
        if (!s.slide)
            synth.NoteOff();
        synth.renderSegment(2, out.data() + stepLength / 2, stepLength - stepLength / 2);
        benchmark::DoNotOptimize(out.data());
        samples += stepLength;
        step = (step + 1) % 16;
    }
    // Seconds per sample (printed with an n suffix for nanoseconds).
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(samples),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

void BM_Mode2_44k1(benchmark::State& state) { renderLine(state, 44100.0); }
void BM_Mode2_48k(benchmark::State& state) { renderLine(state, 48000.0); }
void BM_Mode2_96k(benchmark::State& state) { renderLine(state, 96000.0); }

}

BENCHMARK(BM_Mode2_44k1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mode2_48k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mode2_96k)->Unit(benchmark::kMicrosecond);
