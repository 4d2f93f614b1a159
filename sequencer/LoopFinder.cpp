#include "sequencer/LoopFinder.h"
#include "sequencer/AudioFeatures.h"
#include "sequencer/PatternAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace kov3 {
namespace {

constexpr double slowest = 60.0, fastest = 200.0;  // bpm
constexpr double twoPi = 6.283185307179586;

struct Onset
{
    double frame;  // envelope frames (milliseconds)
    double weight;
};

// The attacks: local peaks of the onset strength that stand clear of the
// recording's ripple.
std::vector<Onset> onsetsOf(const std::vector<float>& strength)
{
    std::vector<float> sorted(strength);
    std::sort(sorted.begin(), sorted.end());
    const float strong = sorted.empty() ? 0.0f : sorted[sorted.size() * 99 / 100];
    const float threshold = std::max(0.2f * strong, 1e-6f);
    std::vector<Onset> out;
    const int n = static_cast<int>(strength.size()), reach = 25;
    for (int f = 0; f < n; ++f)
    {
        const float v = strength[static_cast<std::size_t>(f)];
        if (v < threshold)
            continue;
        bool peak = true;
        for (int g = std::max(0, f - reach); g <= std::min(n - 1, f + reach) && peak; ++g)
            if (strength[static_cast<std::size_t>(g)] > v || (strength[static_cast<std::size_t>(g)] == v && g < f))
                peak = false;
        if (peak)
            out.push_back({ static_cast<double>(f), static_cast<double>(v) });
    }
    return out;
}

// How well a grid of `period` frames holds the onsets, 0..1, and its phase.
double gridFit(const std::vector<Onset>& onsets, double period, double* phase)
{
    std::complex<double> sum(0.0, 0.0);
    double total = 0.0;
    for (const Onset& o : onsets)
    {
        sum += o.weight * std::polar(1.0, twoPi * o.frame / period);
        total += o.weight;
    }
    if (phase != nullptr)
    {
        double a = std::arg(sum) / twoPi * period;
        if (a < 0.0)
            a += period;
        *phase = a;
    }
    return total > 0.0 ? std::abs(sum) / total : 0.0;
}

}

std::string LoopReading::describe() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f bpm, bar %d of %d", bpm, bar, bars);
    return text;
}

LoopReading findLoop(const float* x, int count, double sampleRate, int steps)
{
    LoopReading loop;
    if (x == nullptr || count <= 0 || !(sampleRate > 0.0) || steps < 1)
        return loop;
    const LevelEnvelope env(x, count, sampleRate);
    const std::vector<Onset> onsets = onsetsOf(onsetStrength(env));
    if (onsets.size() < 4)
        return loop;

    // Sixteenths, or triplets for a line of 12 or 24 steps.
    const int perBeat = (steps % 12 == 0 && steps % 16 != 0) ? 3 : 4;
    const double msPerMinute = 60000.0;
    const auto periodAt = [&](double bpm) { return msPerMinute / (bpm * perBeat); };

    // The grid that holds the onsets best. Every grid also fits at its
    // halves and thirds, so of the grids two, three or four times as long
    // that hold the onsets nearly as well, the longest is the steps'.
    double bestFit = 0.0, bpm = 0.0;
    for (double b = slowest; b <= fastest; b += 0.1)
    {
        const double fit = gridFit(onsets, periodAt(b), nullptr);
        if (fit > bestFit)
        {
            bestFit = fit;
            bpm = b;
        }
    }
    if (bestFit < 0.5)
        return loop;
    for (int k = 4; k >= 2; --k)
    {
        const double centre = bpm / k;
        if (centre < slowest - 0.5)
            continue;
        double top = 0.0, at = centre;
        for (double b = centre * 0.985; b <= centre * 1.015; b += 0.02)
        {
            const double fit = gridFit(onsets, periodAt(b), nullptr);
            if (fit > top)
            {
                top = fit;
                at = b;
            }
        }
        if (top >= 0.75 * bestFit)
        {
            bpm = std::max(at, slowest);
            break;
        }
    }

    // Refined by a line through the onsets near the grid: step number
    // against time.
    double period = periodAt(bpm), phase = 0.0;
    gridFit(onsets, period, &phase);
    for (int pass = 0; pass < 2; ++pass)
    {
        double sw = 0, sn = 0, st = 0, snn = 0, snt = 0;
        for (const Onset& o : onsets)
        {
            const double k = std::round((o.frame - phase) / period);
            if (std::fabs(o.frame - phase - k * period) > 0.2 * period)
                continue;
            sw += o.weight;
            sn += o.weight * k;
            st += o.weight * o.frame;
            snn += o.weight * k * k;
            snt += o.weight * k * o.frame;
        }
        const double det = sw * snn - sn * sn;
        if (sw <= 0.0 || std::fabs(det) < 1e-9)
            break;
        const double slope = (sw * snt - sn * st) / det;
        if (!(slope > periodAt(fastest) * 0.9 && slope < periodAt(slowest) * 1.1))
            break;
        period = slope;
        phase = (st - slope * sn) / sw;
    }
    phase = std::fmod(phase, period);
    if (phase < 0.0)
        phase += period;
    bpm = msPerMinute / (period * perBeat);

    // The downbeat. A pass of the line read from any step of the grid
    // tells which step starts it: a line starts on a struck note, most
    // often on its key note in its lowest octave, and often accented; the attacks' strength on
    // the one and the half bar through the recording weighs in.
    const double hop = env.hop();
    const double lead = 0.004 * sampleRate;
    const int gridSteps = static_cast<int>((env.frames() - phase) / period) + 1;
    std::vector<double> stepStrength(static_cast<std::size_t>(std::max(gridSteps, 1)), 0.0);
    double strongest = 1e-9;
    for (const Onset& o : onsets)
    {
        const double k = std::round((o.frame - phase) / period);
        if (k >= 0 && k < gridSteps && std::fabs(o.frame - phase - k * period) <= 0.25 * period)
        {
            double& s = stepStrength[static_cast<std::size_t>(k)];
            s = std::max(s, o.weight);
            strongest = std::max(strongest, s);
        }
    }
    int downbeat = 0;
    {
        const double start = phase * hop - lead;
        const int a = std::max(0, static_cast<int>(std::lround(start)));
        const int b = std::min(count, static_cast<int>(std::lround(start + steps * period * hop)));
        Ver303Pattern read;
        read.setLength(steps);
        for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
            read.steps[i] = 0;
        detectPattern(x + a, b - a, sampleRate, read);
        const auto gated = [&](int i) { return read.has(((i % steps) + steps) % steps, StepBits::gate); };
        const auto struck = [&](int i) {
            const int j = ((i % steps) + steps) % steps, before = (j + steps - 1) % steps;
            return gated(j) && !(gated(before) && read.has(before, StepBits::slide));
        };
        int count12[12] = {};
        for (int i = 0; i < steps; ++i)
            if (gated(i))
                ++count12[((Ver303Pattern::midiNote(read.steps[i]) % 12) + 12) % 12];
        const int key = static_cast<int>(std::max_element(count12, count12 + 12) - count12);
        int root = 1000;
        for (int i = 0; i < steps; ++i)
            if (gated(i) && ((Ver303Pattern::midiNote(read.steps[i]) % 12) + 12) % 12 == key)
                root = std::min(root, Ver303Pattern::midiNote(read.steps[i]));
        const int perBar = 4 * perBeat;
        double best = -1.0;
        for (int c = 0; c < steps; ++c)
        {
            double score = struck(c) ? 3.0 : 0.0;
            if (gated(c) && ((Ver303Pattern::midiNote(read.steps[c]) % 12) + 12) % 12 == key)
                score += Ver303Pattern::midiNote(read.steps[c]) == root ? 3.0 : 2.0;
            if (gated(c) && read.has(c, StepBits::accent))
                score += 1.0;
            // The attacks on the one and on the half bar, through the whole
            // recording.
            double heard = 0.0;
            int bars = 0;
            for (int k = c; k < gridSteps; k += perBar)
            {
                heard += stepStrength[static_cast<std::size_t>(k)];
                if (k + perBar / 2 < gridSteps)
                    heard += 0.5 * stepStrength[static_cast<std::size_t>(k + perBar / 2)];
                ++bars;
            }
            score += bars > 0 ? heard / (bars * strongest) : 0.0;
            if (score > best)
            {
                best = score;
                downbeat = c;
            }
        }
    }

    // Attacks are found a few milliseconds into their rise; the step starts
    // just before.
    const double stepSamples = period * hop;
    double first = (phase + downbeat * period) * hop - lead;
    const double line = steps * stepSamples;
    while (first - line > -0.02 * sampleRate)
        first -= line;
    while (first < -0.02 * sampleRate)
        first += line;
    const int whole = static_cast<int>((count - first) / line + 0.02);
    if (whole < 1)
        return loop;

    // The pass that reads most steadily; the first of equals.
    int chosen = 0;
    float steadiest = -1.0f;
    std::vector<float> work;
    for (int j = 0; j < whole; ++j)
    {
        const int a = std::max(0, static_cast<int>(std::lround(first + j * line)));
        const int b = std::min(count, static_cast<int>(std::lround(first + (j + 1) * line)));
        Ver303Pattern p;
        p.setLength(steps);
        StepConfidence confidence;
        detectPattern(x + a, b - a, sampleRate, p, &confidence);
        float sum = 0.0f;
        for (int i = 0; i < confidence.steps; ++i)
            sum += confidence.value[i];
        const float mean = confidence.steps > 0 ? sum / static_cast<float>(confidence.steps) : 0.0f;
        if (mean > steadiest + 0.02f)
        {
            steadiest = mean;
            chosen = j;
        }
    }

    loop.found = true;
    loop.bpm = bpm;
    loop.stepSamples = stepSamples;
    loop.lineSamples = line;
    loop.lineStart = std::max(0.0, first + chosen * line);
    loop.bar = chosen + 1;
    loop.bars = whole;
    return loop;
}

}
