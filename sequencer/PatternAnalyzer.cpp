#include "sequencer/PatternAnalyzer.h"
#include "sequencer/WavePlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kov3 {
namespace {

// Ratio of peak levels that separates accented notes from the others.
constexpr float minAccentGap = 1.3f;

struct StepReading
{
    int note;  // MIDI note; meaningful only when gate is set
    bool gate, accent, slide;
    float peak;  // the step's peak level, the whole segment's peak being 1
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

// Lowest and highest note frequencies the analyzer looks for (a 303 spans
// about C1..C5; tuning and octave flags reach a little further).
constexpr double lowestFrequency = 28.0;
constexpr double highestFrequency = 1100.0;

// Period in samples of the sounding part of [s, e), by the cumulative mean
// normalised difference (the YIN method): the shortest lag whose difference
// dips clearly, refined between neighbouring lags. Zero crossings alone
// miscount on resonant sounds and on the two or three cycles a short low
// note leaves. A glide into the step is still moving at its start, so a
// slid-into step is measured on its second half, where the pitch has
// arrived. Returns 0 when the sound is too short.
float periodByDifference(const float* x, int s, int e, double sampleRate, bool slidInto,
                         std::vector<float>& d)
{
    float peak = 0.0f;
    for (int k = s; k < e; ++k)
        peak = std::max(peak, std::fabs(x[k]));
    // A struck note is measured from its attack, where it first reaches half
    // the step's peak: with shuffle the note starts late and the step begins
    // with what is left of the one before.
    int attack = s;
    while (attack < e && std::fabs(x[attack]) < 0.5f * peak)
        ++attack;
    // The sound ends where it stays quiet for longer than any period: the
    // next note may already start a sample before the step's cut.
    const int longestPeriod = static_cast<int>(sampleRate / lowestFrequency) + 1;
    int end = attack + 1, quiet = 0;
    for (int k = attack; k < e && quiet <= longestPeriod; ++k)
    {
        if (std::fabs(x[k]) > 0.1f * peak)
        {
            end = k + 1;
            quiet = 0;
        }
        else
            ++quiet;
    }
    const int start = slidInto ? s + 2 * (end - s) / 3 : attack;
    const int span = end - start;
    const int minLag = std::max(2, static_cast<int>(sampleRate / highestFrequency));
    // Two and a half cycles of a low note are enough when the compared
    // stretch is shorter than a period.
    const int maxLag = std::min(longestPeriod, span - span / 3);
    if (maxLag <= minLag + 2)
        return 0.0f;
    const int window = span - maxLag;
    d.assign(static_cast<std::size_t>(maxLag + 2), 1.0f);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        const float* a = x + start;
        const float* b = x + start + lag;
        const int w = std::min(window, span - lag);
        for (int j = 0; j < w; ++j)
        {
            const double diff = static_cast<double>(a[j]) - b[j];
            sum += diff * diff;
        }
        running += sum;
        d[static_cast<std::size_t>(lag)] = running > 0.0 ? static_cast<float>(sum * lag / running) : 1.0f;
    }
    int best = -1;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (d[static_cast<std::size_t>(lag)] < 0.2f)
        {
            while (lag + 1 <= maxLag && d[static_cast<std::size_t>(lag + 1)] < d[static_cast<std::size_t>(lag)])
                ++lag;
            best = lag;
            break;
        }
    }
    if (best < 0)
    {
        best = minLag;
        for (int lag = minLag; lag <= maxLag; ++lag)
            if (d[static_cast<std::size_t>(lag)] < d[static_cast<std::size_t>(best)])
                best = lag;
        if (d[static_cast<std::size_t>(best)] > 0.5f)
            return 0.0f;
    }
    const float l = d[static_cast<std::size_t>(best - 1)], c = d[static_cast<std::size_t>(best)],
                r = d[static_cast<std::size_t>(best + 1)];
    const float bend = l - 2.0f * c + r;
    const float shift = bend > 0.0f ? 0.5f * (l - r) / bend : 0.0f;
    return static_cast<float>(best) + std::max(-0.5f, std::min(0.5f, shift));
}

StepReading readStep(const float* x, int s, int e, int t, double sampleRate, bool prevSlide,
                     int lastNote, std::vector<int>& crossing, std::vector<float>& period,
                     std::vector<float>& difference)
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

    StepReading r { 1, false, false, tail > 0.001f, peak };
    if (body > 0.001f)
    {
        r.gate = true;
        r.accent = loud;
        // A sounding step with no usable period keeps the note before it.
        r.note = lastNote;
        // The period that repeats best across the sounding part of the step;
        // the crossings' average is the fallback for sounds too short for it.
        // A glide's arrival is its extreme period, which the crossings give.
        float measured = prevSlide && taken > 0 ? 0.0f : periodByDifference(x, s, e, sampleRate, prevSlide, difference);
        if (measured <= 0.0f && taken > 0)
            measured = sum / static_cast<float>(taken);
        if (measured > 0.0f)
        {
            const float f = static_cast<float>(sampleRate) / measured;
            const float octaves = std::log(f) - 2.1011784f;  // ln 8.1758 Hz, MIDI note 0
            // Nearest semitone: a note in tune measures a few cents either
            // side of its number, so truncating would read half of them low.
            r.note = static_cast<int>(std::lround(static_cast<double>(octaves) * 12.0 / 0.6931471824645996));
        }
    }
    return r;
}

// Accented notes stand out from the others by level, whatever the accent
// knob, the resonance or the recording's gain: the struck notes' peaks fall
// into two groups with a clear gap between them, or into one group when
// the line has no accent (or only accents). A fixed threshold on the
// normalised level marks every note of a clean recording. Notes reached by
// a slide are not struck again, so they are left out of the grouping and
// judged against the gap it found.
void markAccents(StepReading* steps, int n)
{
    float struck[Ver303Pattern::maxSteps];
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (steps[i].gate && !(i > 0 && steps[i - 1].gate && steps[i - 1].slide))
            struck[count++] = steps[i].peak;
    std::sort(struck, struck + count);
    float split = 2.0f;  // above every level: no accents
    float widest = minAccentGap;
    for (int k = 0; k + 1 < count; ++k)
        if (struck[k] > 0.0f && struck[k + 1] / struck[k] >= widest)
        {
            widest = struck[k + 1] / struck[k];
            split = std::sqrt(struck[k] * struck[k + 1]);
        }
    for (int i = 0; i < n; ++i)
        steps[i].accent = steps[i].gate && steps[i].peak >= split;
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
    std::vector<float> difference;

    bool prevSlide = false;
    int lastNote = 36;
    StepReading steps[Ver303Pattern::maxSteps];
    for (int i = 0; i < n; ++i)
    {
        const int s = std::min(t * i, count);
        const int e = std::min(s + t, count);
        steps[i] = readStep(x, s, e, t, sampleRate, prevSlide, lastNote, crossing, period, difference);
        if (steps[i].gate)
            lastNote = steps[i].note;
        prevSlide = steps[i].slide;
    }

    markAccents(steps, n);
    pattern.setLength(n);
    for (int i = 0; i < n; ++i)
        pattern.steps[i] = stepWord(steps[i], pattern.steps[i]);

    // An accented slide carries its accent through the notes it glides into
    // (the sequencer plays them so). A rest ends the glide and takes no
    // accent.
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
