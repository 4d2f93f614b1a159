#include "sequencer/PatternAnalyzer.h"
#include "sequencer/AudioFeatures.h"
#include "sequencer/WavePlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kov3 {
namespace {

// A new note's attack lifts the level at least this much (12 dB) over the
// quiet before it; an accent rising inside a held note lifts it far less.
constexpr float struckRise = 4.0f;

// An accent, by level and attack loudness together, stands this many
// decibels above the line's plain notes.
constexpr float accentLift = 5.5f;
// Nor does any accent stand less far above them than this.
constexpr float minimumLift = 3.5f;

// What one step of the recording shows.
struct StepReading
{
    bool gate = false, accent = false, slide = false;
    bool struck = false;  // the note starts here with an attack of its own
    bool held = false;    // sound carries on through the step's end
    double note = 0.0;    // MIDI note with fraction; meaningful with gate
    float level = 0.0f;   // the note's loudest level
    float rise = 0.0f;    // level over the quietest level before the attack
    float tail = 0.0f;    // quietest level of the step's second half over `level`
    float early = 0.0f;   // RMS over the first 40 ms after the onset
    float accentLift = 0.0f;  // decibels above the plain notes
    float aperiodicity = 1.0f;
    bool pitched = false;
    float confidence = 1.0f;
};

float decibels(float level) { return 20.0f * std::log10(std::max(level, 1e-9f)); }

// A step's grid in envelope frames.
struct StepFrames
{
    int start, length;
};

// Two cascaded second-order Butterworth low-passes at 300 Hz: the lowest
// partials of every bass note, little of what a resonance rings at.
std::vector<float> lowPassed(const float* x, int count, double sampleRate)
{
    std::vector<float> y(x, x + std::max(count, 0));
    const double w = std::tan(3.141592653589793 * std::min(300.0, 0.45 * sampleRate) / sampleRate);
    const double q = 1.0 / std::sqrt(2.0);
    const double norm = 1.0 / (1.0 + w / q + w * w);
    const double b0 = w * w * norm, b1 = 2.0 * b0, a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - w / q + w * w) * norm;
    for (int pass = 0; pass < 2; ++pass)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (float& v : y)
        {
            const double in = v;
            const double out = b0 * in + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = static_cast<float>(out);
        }
    }
    return y;
}

class Transcriber
{
public:
    Transcriber(const float* x, int count, double sampleRate, int steps)
        : x(x), count(count), rate(sampleRate), n(steps), env(x, count, sampleRate), steps(static_cast<std::size_t>(steps)),
          tone(lowPassed(x, count, sampleRate))
    {
    }

    const std::vector<StepReading>& run();

private:
    StepFrames framesOf(int i) const
    {
        const double t = static_cast<double>(count) / n;
        const int a = env.frameOf(i * t), b = env.frameOf((i + 1) * t);
        return { a, std::max(1, b - a) };
    }
    void measureLevels();
    void decideGates();
    void readPitch(int i);
    double glideArrival(int start, int end, float period, double settled);
    void markAccents();
    void rateConfidence();

    const float* x;
    int count;
    double rate;
    int n;
    LevelEnvelope env;
    std::vector<StepReading> steps;
    std::vector<int> peakFrame, dipFrame, endFrame;
    std::vector<float> work;
    // The recording without the partials a resonant filter rings at: the
    // ringing's phase moves against the cycle as the filter sweeps, which
    // bends the period read from the raw sound sharp.
    std::vector<float> tone;
};

void Transcriber::measureLevels()
{
    peakFrame.assign(static_cast<std::size_t>(n), 0);
    dipFrame.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
    {
        StepReading& r = steps[static_cast<std::size_t>(i)];
        const StepFrames f = framesOf(i);
        // A note may start late in its step (shuffle delays it by up to a
        // third or so) and closes about halfway on a plain step.
        int peak = f.start;
        r.level = env.maxOver(f.start, f.start + f.length * 6 / 10, &peak);
        int dip = peak;
        const float quietest = i == 0 ? env.minOver(f.start, peak, &dip) : env.minOver(f.start - f.length * 45 / 100, peak, &dip);
        r.rise = r.level / std::max(quietest, env.loudLevel() * 0.003f + 1e-12f);
        const float late = env.minOver(f.start + f.length * 6 / 10, f.start + f.length);
        r.tail = r.level > 0.0f ? late / r.level : 0.0f;
        peakFrame[static_cast<std::size_t>(i)] = peak;
        dipFrame[static_cast<std::size_t>(i)] = dip;
    }
}

void Transcriber::decideGates()
{
    // Quieter than this is a tail, a reverb or noise, never a note.
    const float floor = env.loudLevel() * 0.1f;
    for (StepReading& r : steps)
        r.held = r.tail > 0.15f && r.level * r.tail > floor;
    // The bar is one pass of a loop: its first step follows its last.
    const StepReading& last = steps[static_cast<std::size_t>(n - 1)];
    for (int i = 0; i < n; ++i)
    {
        StepReading& r = steps[static_cast<std::size_t>(i)];
        const bool loudEnough = r.level > floor;
        // After a note whose gate closed any clear rise is a new note; out of
        // a held one only an attack's full rise is. The first step cannot
        // see what sounded before the bar, only whether the bar's last note
        // is held to its end and its own sound is already there.
        const bool afterHeld = i > 0 ? steps[static_cast<std::size_t>(i - 1)].held : (n > 1 && last.held);
        r.struck = loudEnough && r.rise > (afterHeld ? struckRise : 1.8f);
        if (i == 0 && !afterHeld)
            r.struck = loudEnough;
        // A held note carries on at a level near its own; a reverb's tail
        // fades far below the note that left it.
        const StepReading* prev = i > 0 ? &steps[static_cast<std::size_t>(i - 1)] : (afterHeld ? &last : nullptr);
        const bool carried = prev != nullptr && (i == 0 || prev->gate) && prev->held && loudEnough
                             && (i == 0 || r.level >= 0.25f * prev->level);
        r.gate = r.struck || carried;
    }
    // A note held into the next step without a new attack there is a slide
    // (or a tie, when the pitch stays). One held through the segment's end
    // carries on into what follows it.
    for (int i = 0; i < n; ++i)
    {
        StepReading& r = steps[static_cast<std::size_t>(i)];
        const bool nextCarried = i + 1 < n ? steps[static_cast<std::size_t>(i + 1)].gate && !steps[static_cast<std::size_t>(i + 1)].struck : true;
        r.slide = r.gate && r.held && nextCarried;
    }
    endFrame.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
    {
        const StepReading& r = steps[static_cast<std::size_t>(i)];
        const StepFrames f = framesOf(i);
        const int stepEnd = f.start + f.length;
        int end = stepEnd;
        if (!r.held)
        {
            // The note sounds until its level falls well below its peak.
            const int from = r.struck ? peakFrame[static_cast<std::size_t>(i)] : f.start;
            end = from;
            while (end < stepEnd && env.at(end) > 0.12f * r.level)
                ++end;
        }
        endFrame[static_cast<std::size_t>(i)] = std::max(end, f.start + 1);
    }
}

void Transcriber::readPitch(int i)
{
    StepReading& r = steps[static_cast<std::size_t>(i)];
    const StepFrames f = framesOf(i);
    const int end = std::min(count, static_cast<int>(env.sampleOf(endFrame[static_cast<std::size_t>(i)])));
    float aperiodic = 1.0f;
    if (r.struck)
    {
        // The attack's first cycles are bent by the filter's sweep and the
        // click; the steady part after it tells the note.
        int onset = dipFrame[static_cast<std::size_t>(i)];
        const int peak = peakFrame[static_cast<std::size_t>(i)];
        while (onset < peak && env.at(onset) < 0.5f * r.level)
            ++onset;
        const int from = std::max(0, static_cast<int>(env.sampleOf(onset)));
        const int skip = std::max(static_cast<int>(rate * 0.005), (end - from) * 15 / 100);
        float period = periodOf(tone.data(), from + skip, end, rate, &aperiodic, work);
        if (period <= 0.0f)
            period = periodOf(tone.data(), from, end, rate, &aperiodic, work);
        if (period > 0.0f)
        {
            r.note = noteOfPeriod(period, rate);
            r.pitched = true;
            r.aperiodicity = aperiodic;
        }
        // How loud the attack is as a whole, not only at its peak: an
        // accent opens the filter and the amplifier together.
        const int attackEnd = std::min(count, from + static_cast<int>(rate * 0.04));
        double sum = 0.0;
        for (int k = from; k < attackEnd; ++k)
            sum += static_cast<double>(x[k]) * x[k];
        r.early = attackEnd > from ? static_cast<float>(std::sqrt(sum / (attackEnd - from))) : 0.0f;
        return;
    }
    // A slid-into step: the glide is still moving when the step starts, so
    // the pitch is read where it settles, and where the gate closes before
    // the glide ends, from the curve the glide follows.
    const int start = std::max(0, static_cast<int>(env.sampleOf(f.start)));
    float whole = periodOf(tone.data(), start + (end - start) / 2, end, rate, &aperiodic, work);
    if (whole <= 0.0f)
        whole = periodOf(tone.data(), start, end, rate, &aperiodic, work);
    if (whole <= 0.0f)
        return;
    r.note = noteOfPeriod(whole, rate);
    r.pitched = true;
    r.aperiodicity = aperiodic;
    r.note = glideArrival(start, end, whole, r.note);
}

double Transcriber::glideArrival(int start, int end, float period, double settled)
{
    // Readings over windows of a few cycles, a third of a window apart; a
    // glide whose last readings have come to rest has arrived.
    const int window = std::max(static_cast<int>(3.0f * period), static_cast<int>(rate * 0.012));
    const int hop = window / 3;
    std::vector<double> t, p;
    for (int a = start; a + window <= end; a += hop)
    {
        float ap = 1.0f;
        const float q = periodOf(tone.data(), a, a + window, rate, &ap, work);
        if (q <= 0.0f || ap > 0.3f)
            continue;
        const double note = noteOfPeriod(q, rate);
        // Readings an octave or more away are a misread cycle.
        if (std::fabs(note - settled) > 9.0)
            continue;
        t.push_back((a + window / 2 - start) / rate);
        p.push_back(note);
    }
    const std::size_t m = t.size();
    if (m < 4)
        return settled;
    const double moved = p[m - 1] - p[0];
    if (std::fabs(p[m - 1] - p[m - 2]) < 0.05 || std::fabs(p[m - 1] - p[m - 3]) < 0.15 || std::fabs(moved) < 0.3)
        return settled;
    // p(t) = target + size * exp(-t / tau): for each time constant the best
    // target and size follow by least squares; the best fit gives the note.
    double bestError = 1e300, bestTarget = settled;
    for (double tau = 0.004; tau < 0.5; tau *= 1.15)
    {
        double se = 0, see = 0, sp = 0, spe = 0;
        for (std::size_t k = 0; k < m; ++k)
        {
            const double e = std::exp(-t[k] / tau);
            se += e;
            see += e * e;
            sp += p[k];
            spe += p[k] * e;
        }
        const double det = static_cast<double>(m) * see - se * se;
        if (std::fabs(det) < 1e-12)
            continue;
        const double size = (static_cast<double>(m) * spe - se * sp) / det;
        const double target = (sp - size * se) / static_cast<double>(m);
        double error = 0.0;
        for (std::size_t k = 0; k < m; ++k)
        {
            const double d = p[k] - target - size * std::exp(-t[k] / tau);
            error += d * d;
        }
        if (error < bestError)
        {
            bestError = error;
            bestTarget = target;
        }
    }
    // The glide goes on the way it moved, and not much further than it
    // came; readings the curve does not follow are taken as they are.
    const double last = p[m - 1];
    const double beyond = bestTarget - last;
    if (beyond * moved < 0.0 || bestError / static_cast<double>(m) > 0.01)
        return last;
    const double reach = std::min(1.5, 0.5 * std::fabs(moved));
    return last + std::max(-reach, std::min(reach, beyond));
}

void Transcriber::markAccents()
{
    // Accents come from what makes them heard: a struck note louder, and
    // louder through its attack, than the line's plain notes. The plain
    // notes' level is taken low in the spread, so a line of many accents
    // still has its reference; a line without accents has no note that far
    // above it.
    std::vector<float> level, early;
    for (const StepReading& r : steps)
        if (r.struck)
        {
            level.push_back(decibels(r.level));
            early.push_back(decibels(r.early));
        }
    if (level.size() < 2)
        return;
    const auto low = [](std::vector<float> v) {
        const std::size_t k = v.size() * 4 / 10;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
        return v[k];
    };
    float plainLevel = low(level), plainEarly = low(early);
    // A line whose accents outnumber its plain notes: the notes fall into a
    // quiet group (a quarter of them at least) and a loud one far apart,
    // and the quiet group is plain.
    {
        std::vector<float> sum(level.size());
        for (std::size_t k = 0; k < level.size(); ++k)
            sum[k] = level[k] + early[k];
        std::vector<float> sorted(sum);
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k + 1 < sorted.size(); ++k)
            if (sorted[k + 1] - sorted[k] > 2.0f * accentLift && sorted[k] < plainLevel + plainEarly
                && 4 * (k + 1) >= sorted.size())
            {
                std::vector<float> quietLevel, quietEarly;
                for (std::size_t j = 0; j < sum.size(); ++j)
                    if (sum[j] <= sorted[k])
                    {
                        quietLevel.push_back(level[j]);
                        quietEarly.push_back(early[j]);
                    }
                plainLevel = low(quietLevel);
                plainEarly = low(quietEarly);
                break;
            }
    }
    std::vector<float> lifts;
    for (StepReading& r : steps)
        if (r.struck)
        {
            r.accentLift = decibels(r.level) - plainLevel + decibels(r.early) - plainEarly;
            lifts.push_back(r.accentLift);
        }
    // Where the lifts fall into a plain group and a clearly louder one, the
    // split lies in the first clear gap above the plain notes; without such
    // a gap only a lift no plain note of a bright, resonant sound reaches is
    // an accent.
    std::sort(lifts.begin(), lifts.end());
    float split = accentLift;
    for (std::size_t k = 0; k + 1 < lifts.size(); ++k)
        if (lifts[k + 1] > minimumLift && lifts[k + 1] - lifts[k] > 1.5f)
        {
            split = 0.5f * (lifts[k] + lifts[k + 1]);
            break;
        }
    split = std::min(split, accentLift);
    for (int i = 0; i < n; ++i)
    {
        StepReading& r = steps[static_cast<std::size_t>(i)];
        if (r.struck)
            r.accent = r.accentLift > split;
        else if (r.gate && i > 0 && !steps[static_cast<std::size_t>(i - 1)].accent)
        {
            // An accent on a note slid into lifts the held level above where
            // the note before it had sunk.
            const StepFrames f = framesOf(i);
            // Means over a stretch either side, so a low note's ripple does
            // not read as a rise.
            const int span = std::max(1, f.length / 6);
            float before = 0.0f, after = 0.0f;
            for (int k = 0; k < span; ++k)
            {
                before += env.at(f.start - span + k) / static_cast<float>(span);
                after += env.at(f.start + span / 2 + k) / static_cast<float>(span);
            }
            r.accentLift = decibels(r.level) - decibels(before);
            r.accent = r.accentLift > 2.0f && decibels(after) - decibels(before) > 0.5f && decibels(r.level) > plainLevel;
        }
    }
}

void Transcriber::rateConfidence()
{
    for (int i = 0; i < n; ++i)
    {
        StepReading& r = steps[static_cast<std::size_t>(i)];
        float c = 1.0f;
        if (r.gate)
        {
            if (!r.pitched)
                c = 0.0f;
            else
            {
                // Off the semitone grid, or a period that barely repeats.
                const double off = std::fabs(r.note - std::round(r.note));
                c = std::min(c, static_cast<float>(1.0 - std::max(0.0, off - 0.2) / 0.3));
                c = std::min(c, 1.0f - std::max(0.0f, r.aperiodicity - 0.1f) / 0.3f);
            }
        }
        // An attack or a level near its threshold could have gone the other way.
        if (r.level > 0.0f)
        {
            const float floor = env.loudLevel() * 0.1f;
            const float margin = std::fabs(std::log(r.level / floor));
            c = std::min(c, margin / 0.5f);
            if (i > 0 && r.level > floor)
                c = std::min(c, std::fabs(std::log(r.rise / struckRise)) / 0.4f);
        }
        r.confidence = std::max(0.0f, std::min(1.0f, c));
    }
}

const std::vector<StepReading>& Transcriber::run()
{
    if (n <= 0 || count <= 0)
        return steps;
    // A step too short to hold a low note's cycles reads as nothing.
    if (count / n <= 1000)
        return steps;
    measureLevels();
    decideGates();
    for (int i = 0; i < n; ++i)
        if (steps[static_cast<std::size_t>(i)].gate)
            readPitch(i);
    // A sounding step whose pitch could not be read keeps the note before it.
    double last = 36.0;
    for (int i = 0; i < n; ++i)
    {
        StepReading& r = steps[static_cast<std::size_t>(i)];
        if (!r.gate)
            continue;
        if (!r.pitched)
            r.note = last;
        last = r.note;
    }
    markAccents();
    rateConfidence();
    return steps;
}

std::uint16_t stepWord(const StepReading& r, std::uint16_t old)
{
    const int note = r.gate ? static_cast<int>(std::lround(r.note)) : 1;
    const int pc = ((note % 12) + 12) % 12;
    const int octave = (note - pc) / 12;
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

void detectPattern(const float* samples, int count, double sampleRate, Ver303Pattern& pattern, StepConfidence* confidence)
{
    if (samples == nullptr || count < 0)
        count = 0;
    std::vector<float> x(samples, samples + count);
    detectPatternInPlace(x.data(), count, sampleRate, pattern, confidence);
}

void detectPatternInPlace(float* x, int count, double sampleRate, Ver303Pattern& pattern, StepConfidence* confidence)
{
    if (x == nullptr || count < 0)
        count = 0;
    if (!(sampleRate > 0.0))
        sampleRate = 44100.0;

    // A recording's offset (a drive stage, a cheap interface) would read as
    // sound in every rest; a slow high-pass well below the lowest note
    // takes it out. Then the loudest sample is brought to full scale.
    const double pole = std::exp(-2.0 * 3.141592653589793 * 10.0 / sampleRate);
    double inPrev = 0.0, outPrev = 0.0;
    float peak = 0.0f;
    // A sample that is no number (a damaged file) is silence, and a few
    // wild ones far above the rest (clicks, a damaged stretch) are held to
    // twice the level that all but one in a thousand stay under, so they
    // cannot hide the line.
    std::vector<float> magnitudes;
    magnitudes.reserve(static_cast<std::size_t>(count / 8 + 1));
    for (int k = 0; k < count; k += 8)
        magnitudes.push_back(std::isfinite(x[k]) ? std::fabs(x[k]) : 0.0f);
    double limit = 0.0;
    if (!magnitudes.empty())
    {
        const std::size_t q = magnitudes.size() * 999 / 1000;
        std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<long>(q), magnitudes.end());
        limit = 2.0 * magnitudes[q];
    }
    for (int k = 0; k < count; ++k)
    {
        const double in = std::isfinite(x[k]) ? std::max(-limit, std::min(limit, static_cast<double>(x[k]))) : 0.0;
        outPrev = in - inPrev + pole * outPrev;
        inPrev = in;
        x[k] = static_cast<float>(outPrev);
        peak = std::max(peak, std::fabs(x[k]));
    }
    if (peak > 0.000001f)
    {
        const float gain = 1.0f / peak;
        for (int k = 0; k < count; ++k)
            x[k] *= gain;
    }

    const int n = pattern.playLength();
    Transcriber transcriber(x, count, sampleRate, n);
    const std::vector<StepReading>& steps = transcriber.run();

    pattern.setLength(n);
    for (int i = 0; i < n; ++i)
        pattern.steps[i] = stepWord(steps[static_cast<std::size_t>(i)], pattern.steps[i]);
    if (confidence != nullptr)
    {
        confidence->steps = n;
        for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
            confidence->value[i] = i < n ? steps[static_cast<std::size_t>(i)].confidence : 1.0f;
    }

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

void detectPattern(const WaveBuffer& wave, float markerLeft, float markerRight, Ver303Pattern& pattern, StepConfidence* confidence)
{
    const auto held = [](float m) { return m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f; };
    float lo = held(markerLeft), hi = held(markerRight);
    if (hi < lo)
        std::swap(lo, hi);
    const int frames = wave.channels() > 0 ? wave.frames() : 0;
    const float size = static_cast<float>(frames);
    const int a = static_cast<int>(lo * size);
    const int b = std::min(static_cast<int>(size * hi), frames);
    detectPattern(frames > 0 ? wave.channel(0) + a : nullptr, b - a, wave.sampleRate(), pattern, confidence);
}

}
