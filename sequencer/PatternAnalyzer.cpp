#include "sequencer/PatternAnalyzer.h"
#include "sequencer/WavePlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kov3 {
namespace {

struct StepReading
{
    int note;  // MIDI note; meaningful only when gate is set
    bool gate, accent, slide;
};

// Mean square of x over [from, to) divided by the window's nominal size;
// an empty or negative window measures nothing.
float meanSquare(const float* x, int from, int to)
{
    const int size = to - from;
    if (size <= 0)
        return 0.0f;
    float sum = 0.0f;
    for (int k = from; k < to; ++k)
        sum += x[k] * x[k];
    return sum / static_cast<float>(size);
}

StepReading readStep(const float* x, int s, int e, int t, double sampleRate, bool prevSlide,
                     int lastNote, std::vector<int>& crossing, std::vector<float>& period)
{
    float peak = -100000000.0f;
    for (int k = s; k < e; ++k)
        peak = std::max(peak, std::fabs(x[k]));
    const float threshold = static_cast<float>(-0.1 * static_cast<double>(peak));

    // Sound left 1000 samples before the end of the last quarter means the
    // note is still held into the next step.
    const int q = static_cast<int>(std::floor(static_cast<double>(s) + 0.75 * static_cast<double>(t)));
    const float tail = meanSquare(x, q, e - 1000);
    const float body = meanSquare(x, s, e - 1000);

    // Count a rising zero crossing only after the wave has gone clearly
    // negative, so ripples around zero do not split a period.
    bool armed = false, loud = false;
    float previous = 0.0f;
    int c = 0;
    for (int k = s; k < e; ++k)
    {
        const float v = x[k];
        if (std::fabs(v) > 0.5f)
            loud = true;
        if (v < threshold)
            armed = true;
        if (previous < 0.0f && v >= 0.0f && armed)
        {
            crossing[static_cast<std::size_t>(c++)] = k;
            armed = false;
        }
        previous = v;
    }
    for (int m = 0; m + 1 < c; ++m)
        period[static_cast<std::size_t>(m)] = static_cast<float>(crossing[static_cast<std::size_t>(m + 1)] - crossing[static_cast<std::size_t>(m)]);
    const int periods = c > 0 ? c - 1 : 0;

    float sum = 0.0f;
    int taken = 0;
    if (prevSlide)
    {
        // A glide is still moving: the period it arrives at is the note.
        if (c >= 2)
        {
            const auto first = period.begin(), last = period.begin() + periods;
            sum = period[0] > period[static_cast<std::size_t>(c - 2)] ? *std::min_element(first, last) : *std::max_element(first, last);
            taken = 1;
        }
    }
    else
    {
        float before = 0.0f;
        for (int m = 0; m < periods; ++m)
        {
            const float p = period[static_cast<std::size_t>(m)];
            if (std::fabs(p - before) < 10.0f)
            {
                sum += p;
                ++taken;
            }
            before = p;
        }
    }

    StepReading r { 1, false, false, tail > 0.001f };
    if (body > 0.001f)
    {
        r.gate = true;
        r.accent = loud;
        // A sounding step with no usable period keeps the note before it.
        r.note = lastNote;
        if (taken > 0)
        {
            const float f = static_cast<float>(sampleRate) / (sum / static_cast<float>(taken));
            const float octaves = std::log(f) - 2.1011784f;  // ln 8.1758 Hz, MIDI note 0
            r.note = static_cast<int>(static_cast<float>(static_cast<double>(octaves) * 12.0 / 0.6931471824645996));
        }
    }
    return r;
}

std::uint16_t stepWord(const StepReading& r, std::uint16_t old)
{
    const int pc = ((r.note % 12) + 12) % 12;
    const int octave = (r.note - pc) / 12;
    // MIDI 36..47 is the pattern's base octave; the flags and the upper
    // pitch bytes fold the rest into it.
    std::uint16_t w = static_cast<std::uint16_t>(old & (StepBits::tie | StepBits::reserved));
    w = Ver303Pattern::withPitch(w, pc + (octave >= 5 ? 12 : 0));
    if (octave > 3)
        w |= StepBits::up;
    if (octave < 3)
        w |= StepBits::down;
    if (r.gate)
    {
        w |= StepBits::gate;
        if (r.accent)
            w |= StepBits::accent;
        if (r.slide)
            w |= StepBits::slide;
    }
    return w;
}

}

void detectPattern(const float* samples, int count, double sampleRate, Ver303Pattern& pattern)
{
    if (samples == nullptr || count < 0)
        count = 0;
    std::vector<float> x(samples, samples + count);
    detectPatternInPlace(x.data(), count, sampleRate, pattern);
}

void detectPatternInPlace(float* x, int count, double sampleRate, Ver303Pattern& pattern)
{
    if (x == nullptr || count < 0)
        count = 0;
    if (!(sampleRate > 0.0))
        sampleRate = 44100.0;

    float peak = -100000000.0f;
    for (int k = 0; k < count; ++k)
        peak = std::max(peak, std::fabs(x[k]));
    if (peak > 0.000001f)
    {
        const float gain = 1.0f / peak;
        for (int k = 0; k < count; ++k)
            x[k] *= gain;
    }

    const int n = pattern.playLength();
    const int t = static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(n)));
    // A step holds at most t samples, so at most t crossings and periods.
    const std::size_t work = static_cast<std::size_t>(std::min(std::max(t, 0), count)) + 1;
    std::vector<int> crossing(work);
    std::vector<float> period(work);

    bool prevSlide = false;
    int lastNote = 36;
    StepReading steps[Ver303Pattern::maxSteps];
    for (int i = 0; i < n; ++i)
    {
        const int s = std::min(t * i, count);
        const int e = std::min(s + t, count);
        steps[i] = readStep(x, s, e, t, sampleRate, prevSlide, lastNote, crossing, period);
        if (steps[i].gate)
            lastNote = steps[i].note;
        prevSlide = steps[i].slide;
    }

    pattern.setLength(n);
    for (int i = 0; i < n; ++i)
        pattern.steps[i] = stepWord(steps[i], pattern.steps[i]);

    // An accented slide carries its accent through the notes it glides into.
    // A rest ends the glide and takes no accent.
    for (int s = 0; s < n; ++s)
    {
        if (!pattern.has(s, StepBits::slide) || !pattern.has(s, StepBits::accent))
            continue;
        for (int j = s + 1; j < n && pattern.has(j, StepBits::gate); ++j)
        {
            pattern.setFlag(j, StepBits::accent, true);
            if (!pattern.has(j, StepBits::slide))
                break;
        }
    }
}

void detectPattern(const WaveBuffer& wave, float markerLeft, float markerRight, Ver303Pattern& pattern)
{
    const auto held = [](float m) { return m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f; };
    float lo = held(markerLeft), hi = held(markerRight);
    if (hi < lo)
        std::swap(lo, hi);
    const int frames = wave.channels() > 0 ? wave.frames() : 0;
    const float size = static_cast<float>(frames);
    const int a = static_cast<int>(lo * size);
    const int b = std::min(static_cast<int>(size * hi), frames);
    detectPattern(frames > 0 ? wave.channel(0) + a : nullptr, b - a, wave.sampleRate(), pattern);
}

}
