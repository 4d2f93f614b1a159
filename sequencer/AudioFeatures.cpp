#include "sequencer/AudioFeatures.h"

#include <algorithm>
#include <cmath>

namespace kov3 {

LevelEnvelope::LevelEnvelope(const float* x, int count, double sampleRate)
{
    step = std::max(1.0, sampleRate / 1000.0);
    if (x == nullptr || count <= 0)
        return;
    // A 12 ms window holds one cycle of a 41 Hz sine's square (the lowest E
    // a bass line commonly plays) and is still short against a 16th note at
    // 200 bpm. The window is cut at frame boundaries, so only one running
    // sum a frame is kept, however long the recording. Samples that are no
    // number (a damaged file) count as silence.
    const int reach = std::max(1, static_cast<int>(std::lround(0.006 * sampleRate / step)));
    const int n = static_cast<int>(count / step) + 1;
    std::vector<double> sum(static_cast<std::size_t>(n) + 1, 0.0);
    double running = 0.0;
    int k = 0;
    for (int f = 0; f <= n; ++f)
    {
        const int end = std::min(count, static_cast<int>(std::lround(f * step)));
        for (; k < end; ++k)
            if (std::isfinite(x[k]))
                running += static_cast<double>(x[k]) * x[k];
        sum[static_cast<std::size_t>(f)] = running;
    }
    level.resize(static_cast<std::size_t>(n));
    for (int f = 0; f < n; ++f)
    {
        const int a = std::max(0, f - reach), b = std::min(n, f + reach);
        const double samples = std::min(static_cast<double>(count), b * step) - a * step;
        const double energy = sum[static_cast<std::size_t>(b)] - sum[static_cast<std::size_t>(a)];
        level[static_cast<std::size_t>(f)] = samples > 0.0 && energy > 0.0 ? static_cast<float>(std::sqrt(energy / samples)) : 0.0f;
    }
    std::vector<float> sorted(level);
    const std::size_t q = sorted.size() * 95 / 100;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(q), sorted.end());
    loud = sorted[q];
}

int LevelEnvelope::clampFrame(int f) const
{
    const int n = static_cast<int>(level.size());
    return f < 0 ? 0 : (f >= n ? n - 1 : f);
}

int LevelEnvelope::frameOf(double sample) const { return static_cast<int>(std::lround(sample / step)); }

// The frame of [from, to] whose level `better` prefers over every other.
template <typename Better>
float LevelEnvelope::extremeOver(int from, int to, int* where, Better better) const
{
    if (level.empty())
        return 0.0f;
    from = clampFrame(from);
    to = std::max(from, clampFrame(to));
    int best = from;
    for (int f = from; f <= to; ++f)
        if (better(level[static_cast<std::size_t>(f)], level[static_cast<std::size_t>(best)]))
            best = f;
    if (where != nullptr)
        *where = best;
    return level[static_cast<std::size_t>(best)];
}

float LevelEnvelope::maxOver(int from, int to, int* where) const
{
    return extremeOver(from, to, where, [](float a, float b) { return a > b; });
}

float LevelEnvelope::minOver(int from, int to, int* where) const
{
    return extremeOver(from, to, where, [](float a, float b) { return a < b; });
}

std::vector<float> onsetStrength(const LevelEnvelope& env)
{
    const int n = env.frames();
    std::vector<float> out(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
    // Levels far below the loud notes are noise or tails; their relative
    // swings mean nothing.
    const float floor = std::max(env.loudLevel() * 0.01f, 1e-9f);
    const int lookBack = 8;  // ms: an attack of the envelope's window
    for (int f = 0; f < n; ++f)
    {
        const float now = std::max(env.at(f), floor);
        const float before = std::max(env.minOver(f - lookBack, f), floor);
        const float rise = 20.0f * std::log10(now / before);
        // Weighted by how loud the result is, so a rise out of silence into
        // a loud note outweighs the same rise into a faint tail.
        out[static_cast<std::size_t>(f)] = rise > 0.0f ? rise * std::min(1.0f, now / std::max(env.loudLevel(), 1e-9f)) : 0.0f;
    }
    return out;
}

float periodOf(const float* x, int from, int to, double sampleRate, float* aperiodicity, std::vector<float>& d)
{
    if (aperiodicity != nullptr)
        *aperiodicity = 1.0f;
    const int span = to - from;
    const int longestPeriod = static_cast<int>(sampleRate / lowestNoteFrequency) + 1;
    const int minLag = std::max(2, static_cast<int>(sampleRate / highestNoteFrequency));
    // Two and a half cycles of a low note are enough when the compared
    // stretch is shorter than a period.
    const int maxLag = std::min(longestPeriod, span - span / 4);
    if (x == nullptr || maxLag <= minLag + 2)
        return 0.0f;
    const int window = span - maxLag;
    d.assign(static_cast<std::size_t>(maxLag + 2), 1.0f);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        const float* a = x + from;
        const float* b = x + from + lag;
        const int w = std::min(window, span - lag);
        for (int j = 0; j < w; ++j)
        {
            const double diff = static_cast<double>(a[j]) - b[j];
            sum += diff * diff;
        }
        running += sum;
        d[static_cast<std::size_t>(lag)] = running > 0.0 ? static_cast<float>(sum * lag / running) : 1.0f;
    }
    // The deepest dip is the period or a multiple of it; the shortest lag
    // whose own dip comes close to it is the period. A resonant filter rings
    // between the cycles and leaves shallower dips just short of the
    // period, which a first-dip-below-a-threshold rule takes for it.
    float deepest = 1.0f;
    for (int lag = minLag; lag <= maxLag; ++lag)
        deepest = std::min(deepest, d[static_cast<std::size_t>(lag)]);
    if (deepest > 0.5f)
        return 0.0f;
    const float enough = deepest + 0.06f + 0.25f * deepest;
    int best = -1;
    for (int lag = minLag; lag <= maxLag && best < 0; ++lag)
    {
        if (d[static_cast<std::size_t>(lag)] <= enough)
        {
            while (lag + 1 <= maxLag && d[static_cast<std::size_t>(lag + 1)] < d[static_cast<std::size_t>(lag)])
                ++lag;
            best = lag;
        }
    }
    const float l = d[static_cast<std::size_t>(best - 1)], c = d[static_cast<std::size_t>(best)],
                r = d[static_cast<std::size_t>(best + 1)];
    const float bend = l - 2.0f * c + r;
    const float shift = bend > 0.0f ? 0.5f * (l - r) / bend : 0.0f;
    if (aperiodicity != nullptr)
        *aperiodicity = std::max(0.0f, c);
    return static_cast<float>(best) + std::max(-0.5f, std::min(0.5f, shift));
}

double noteOfPeriod(double period, double sampleRate)
{
    return period > 0.0 ? 69.0 + 12.0 * std::log2(sampleRate / period / 440.0) : 0.0;
}

}
