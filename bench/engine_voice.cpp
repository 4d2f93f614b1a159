// Every engine mode playing the same 16-step acid line (notes, accents and
// slides), driven the way the processor drives it: note events between
// segments, engine mode 5 at twice the host rate with the processor's
// pairwise average back to the host rate.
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

constexpr int kDoubleRateMode = 5;

// Renders `count` host samples starting at out, as the processor would.
void renderHost(kov3::Synth303& synth, int mode, double rate, float* out, int count, std::vector<float>& twice)
{
    if (mode != kDoubleRateMode)
    {
        synth.renderSegment(mode, out, count);
        return;
    }
    synth.setSampleRate(2.0 * rate);
    synth.renderSegment(mode, twice.data(), 2 * count);
    for (int i = 0; i < count; ++i)
        out[i] = 0.5f * (twice[2 * i] + twice[2 * i + 1]);
    synth.setSampleRate(rate);
}

void renderLine(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const double rate = static_cast<double>(state.range(1));
    kov3::Synth303 synth;
    synth.initialize();
    synth.setSampleRate(rate);
    // The path powers the processor gives engine modes 4 and 5.
    kov3::PathPowers::Entries sustain, shape;
    if (kov3::Synth303::usesPathPowers(mode))
    {
        sustain = kov3::PathPowers::makeEntries();
        shape = kov3::PathPowers::makeEntries();
        synth.swapPathPowers(sustain, shape);
    }
    synth.cutoff = 0.5f;
    synth.resonance = 0.8f;
    synth.envMod = 0.6f;
    synth.decay = 0.4f;
    synth.accentLevel = 1.0f;
    synth.vcoMode = 1;
    const int stepLength = static_cast<int>(rate * 60.0 / 130.0 / 4.0);
    std::vector<float> out(static_cast<size_t>(stepLength));
    std::vector<float> twice(2 * static_cast<size_t>(stepLength));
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
        // Modes 0 and 8 add to the channel, so it starts every step cleared
        // as the processor's output buffer would.
        std::fill(out.begin(), out.end(), 0.0f);
        renderHost(synth, mode, rate, out.data(), stepLength / 2, twice);
        if (!s.slide)
            synth.NoteOff();
        renderHost(synth, mode, rate, out.data() + stepLength / 2, stepLength - stepLength / 2, twice);
        benchmark::DoNotOptimize(out.data());
        samples += stepLength;
        step = (step + 1) % 16;
    }
    // Seconds per sample (printed with an n suffix for nanoseconds).
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(samples),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

void allModesAndRates(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "mode", "rate" });
    for (int mode = 0; mode <= 8; ++mode)
        for (int rate : { 44100, 48000, 96000 })
            b->Args({ mode, rate });
}

}

BENCHMARK(renderLine)->Apply(allModesAndRates)->Unit(benchmark::kMicrosecond);
