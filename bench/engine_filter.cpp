// Cost of one output sample of the double-rate ladder: two filter calls and
// the half-band decimation, as the classic and 2013 render loops run it.

#include "engine/Filter303.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kov3;

// Each iteration is one output sample. The first filter result goes to the decimator as the second
// argument and the later one as the first. `model2013` selects the filter at compile time, so both
// variants share the same input and cutoff sequences.
template <bool model2013>
void filterOutputSample(benchmark::State& state)
{
    const FilterTables& tables = embeddedFilterTables();
    // The rate ratio is 44100/48000 ≈ 0.919.
    const FilterRateCoeffs rc = FilterRateCoeffs::make(44100.0f / 48000.0f);
    FilterState fs;
    HalfBandDecimator dec;
    int n = 0;
    for (auto _ : state)
    {
        // A sawtooth input that advances 5/800 per iteration and repeats every 160 iterations: n=0
        // gives -1, n=159 gives 0.9875.
        const float x = 2.0f * float((n * 5) % 800) / 800.0f - 1.0f;
        // The cutoff runs from 0.2 up to about 0.6995 over 1024 iterations, then jumps back.
        const float c = 0.2f + 0.5f * float(n & 1023) / 1024.0f; // cutoff keeps moving
        ++n;
        float y1, y2;
        if (model2013)
        {
            y1 = vcf303_2013(fs, tables, x, c, 0.8f, rc, 0.5);
            y2 = vcf303_2013(fs, tables, x, c, 0.8f, rc, 0.5);
        }
        else
        {
            y1 = vcf303(fs, tables, x, c, 0.8f, rc, 0.5);
            y2 = vcf303(fs, tables, x, c, 0.8f, rc, 0.5);
        }
        benchmark::DoNotOptimize(dec.process(y2, y1));
    }
    // Items equal iterations, so the reported rate is output samples per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_Vcf303OutputSample(benchmark::State& state) { filterOutputSample<false>(state); }
void BM_Vcf303_2013OutputSample(benchmark::State& state) { filterOutputSample<true>(state); }

void BM_HalfBandDecimator(benchmark::State& state)
{
    HalfBandDecimator dec;
    double x = 0.0;
    for (auto _ : state)
    {
        // A slowly rising ramp and its negative keep the two decimator inputs changing every call.
        x += 0.001;
        benchmark::DoNotOptimize(dec.process(x, -x));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_Vcf303OutputSample);
BENCHMARK(BM_Vcf303_2013OutputSample);
BENCHMARK(BM_HalfBandDecimator);
