#pragma once
// Recordings for the analyzer tests, made here: the factory lines played by
// our own voice with their own sounds, the same lines as a studio would
// hand them over (driven, clipped, in a room, with hiss, at any level), and
// lines of a second voice that shares nothing with ours. Plus the scoring of
// a transcription against the line that was played.
#include "engine/Synth303.h"
#include "files/PatternFile.h"
#include "processor/ParameterTable.h"
#include "sequencer/PatternAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kov3test {

namespace StepBits = kov3::StepBits;
using kov3::Ver303Pattern;

inline std::string sourcePath(const std::string& relative)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/engine/")) + "/" + relative;
}

// ------------------------------------------------------------ the lines

struct Line
{
    std::string name;
    Ver303Pattern pattern;
    kov3::Ver303PatternMetaData meta;
};

inline std::vector<Line> factoryLines()
{
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(sourcePath("data/patterns/factory")))
        if (e.path().extension() == ".pat")
            paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<Line> lines;
    for (const std::string& path : paths)
    {
        Line l;
        l.name = std::filesystem::path(path).stem().string();
        if (kov3::loadPatternFile(l.pattern, path.c_str(), l.meta))
            lines.push_back(l);
    }
    return lines;
}

// A line written as steps separated by spaces: a note name with its octave
// (C2 is MIDI 36, the pattern's base octave), then A for an accent and S for
// a slide into the next step; "." is a rest. A slide onto the same note is a
// tie.
inline Ver303Pattern lineOf(const std::string& text)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    Ver303Pattern p;
    std::istringstream in(text);
    std::string token;
    int i = 0;
    while (in >> token && i < Ver303Pattern::maxSteps)
    {
        std::uint16_t w = 0;
        if (token != ".")
        {
            int pc = -1;
            std::size_t used = 0;
            for (int k = 0; k < 12; ++k)
            {
                const std::string nm = names[k];
                if (token.compare(0, nm.size(), nm) == 0 && nm.size() > used)
                {
                    pc = k;
                    used = nm.size();
                }
            }
            const int octave = token[used] - '0';
            const int midi = 12 * (octave + 1) + pc;
            // Fold into pitch byte and octave flags as the pattern stores them.
            const int rel = midi - 36;
            w = StepBits::gate;
            if (rel < 0)
                w = static_cast<std::uint16_t>(w | StepBits::down | static_cast<std::uint16_t>(rel + 12));
            else if (rel < 12)
                w = static_cast<std::uint16_t>(w | static_cast<std::uint16_t>(rel));
            else
                w = static_cast<std::uint16_t>(w | StepBits::up | static_cast<std::uint16_t>(rel - 12));
            for (std::size_t k = used + 1; k < token.size(); ++k)
                w = static_cast<std::uint16_t>(w | (token[k] == 'A' ? StepBits::accent : (token[k] == 'S' ? StepBits::slide : 0)));
        }
        p.steps[i++] = w;
    }
    p.setLength(i);
    return p;
}

// ------------------------------------------------------------ our voice

// The line's sound as its file stores it.
struct Sound
{
    float tuning = 0.5f, cutoff = 0.5f, resonance = 0.2f, envMod = 0.25f, decay = 0.5f, accent = 0.5f, waveform = 0.0f;
};

inline Sound soundOf(const kov3::Ver303PatternMetaData& meta)
{
    Sound s;
    float* fields[7] = { &s.tuning, &s.cutoff, &s.resonance, &s.envMod, &s.decay, &s.accent, &s.waveform };
    for (int k = 0; k < 7; ++k)
        if (meta.present[k])
            *fields[k] = meta.values[k];
    return s;
}

inline double stepSamples(const Ver303Pattern& p, double bpm, double rate)
{
    // A triplet pattern's steps are a third longer.
    return rate / (bpm / 60.0 * 4.0) / (p.triplet() ? 0.75 : 1.0);
}

// `steps` steps of `pattern` looped from its first step, as our sequencer
// plays it with `sound` (the processor's default engine, every other knob
// where the plug-in starts it).
inline std::vector<float> renderOurs(const Ver303Pattern& pattern, const Sound& sound, double bpm, double rate, int steps)
{
    auto s = std::make_unique<kov3::Synth303>();
    s->initialize();
    s->setSampleRate(rate);
    const auto knob = [](int index) { return kov3::parameterTable[index].defaultValue; };
    s->tuning = sound.tuning;
    s->volume = knob(kov3::kVolume);
    s->highpass = knob(kov3::kHighpass);
    s->distort = knob(kov3::kDistort);
    s->distortMode = knob(kov3::kDistortMode);
    s->resoTrim = knob(kov3::kResoTrim);
    s->gateTrim = knob(kov3::kGateTrim);
    s->detune = knob(kov3::kDetune);
    s->bassBoost = knob(kov3::kBassBoost);
    s->vcfTrim = knob(kov3::kVCFTrim);
    s->trebleBoost = knob(kov3::kTrebleBoost);
    s->pregain = knob(kov3::kPregain);
    s->vcaNoiseLevel = knob(kov3::kVCANoiseLevel);
    s->vcoFlutter = knob(kov3::kVCOFlutter);
    s->vcoOffset = knob(kov3::kVCOOffset);
    s->vcoMode = 1;
    s->vcaClicks = 0;
    s->vcaNoise = 0;
    s->outputClipping = 0;
    s->cutoff = sound.cutoff;
    s->resonance = sound.resonance;
    s->envMod = sound.envMod;
    s->decay = sound.decay;
    s->accentLevel = sound.accent;
    s->waveform = sound.waveform;
    s->settleKnobs();
    s->patterns[0] = pattern;
    s->currentPattern = 0;
    s->tempo = bpm;
    s->startSequencer();
    std::vector<float> out(static_cast<std::size_t>(std::ceil(steps * stepSamples(pattern, bpm, rate))), 0.0f);
    for (std::size_t at = 0; at < out.size(); at += 512)
        s->renderSegment(2, out.data() + at, static_cast<int>(std::min<std::size_t>(512, out.size() - at)));
    return out;
}

// ------------------------------------------------------------ another voice

// A voice of another make, sharing nothing with ours: a band-limited saw,
// square or a blend of both through a three- or four-pole ladder with its
// own envelope; an exponential glide slower than half a step; accents by
// level and cutoff; the gate open for 55 % of a step.
struct OtherVoice
{
    float squareShare = 0.0f;  // 0 saw .. 1 square
    int poles = 4;
};

inline double polyBlep(double t, double dt)
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

inline std::vector<float> renderOther(const Ver303Pattern& p, const OtherVoice& v, double bpm, double rate, int steps)
{
    const double step = stepSamples(p, bpm, rate);
    const int n = p.playLength();
    std::vector<float> out(static_cast<std::size_t>(std::ceil(steps * step)), 0.0f);
    double phase = 0.0, semis = 36.0, env = 0.0, amp = 0.0, y[4] = { 0, 0, 0, 0 };
    bool accent = false;
    int lastStep = -1;
    const double glideRate = 1.0 / (0.3 * step);  // time constant: 30 % of a step
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        const int at = static_cast<int>(k / step);
        const int i = at % n;
        const double into = static_cast<double>(k) - at * step;
        const std::uint16_t w = p.steps[i];
        const bool gated = (w & StepBits::gate) != 0;
        const int prevIndex = (i + n - 1) % n;
        const bool slidInto = at > 0 && p.has(prevIndex, StepBits::gate) && p.has(prevIndex, StepBits::slide);
        if (at != lastStep)
        {
            lastStep = at;
            if (gated && !slidInto)
            {
                semis = Ver303Pattern::midiNote(w);
                env = 1.0;
            }
            if (gated)
                accent = (w & StepBits::accent) || (accent && slidInto);
        }
        const bool open = gated && (into < 0.55 * step || (w & StepBits::slide));
        if (gated)
            semis += (Ver303Pattern::midiNote(w) - semis) * glideRate;
        const double level = accent ? 1.7 : 1.0;
        amp += ((open ? level : 0.0) - amp) * (open ? 0.01 : 0.003);
        env *= std::exp(-1.0 / ((accent ? 0.09 : 0.2) * rate));
        const double f = 440.0 * std::pow(2.0, (semis - 69.0) / 12.0);
        const double dt = f / rate;
        phase += dt;
        phase -= std::floor(phase);
        const double saw = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        double half = phase + 0.5;
        half -= std::floor(half);
        const double square = (phase < 0.5 ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(half, dt);
        const double osc = (1.0 - v.squareShare) * saw + v.squareShare * square;
        const double hz = 180.0 + (accent ? 3800.0 : 1900.0) * env;
        const double g = 1.0 - std::exp(-2.0 * 3.141592653589793 * std::min(hz, 0.4 * rate) / rate);
        double u = osc - 2.2 * std::tanh(y[v.poles - 1]);
        for (int s = 0; s < v.poles; ++s)
            u = y[s] += (u - y[s]) * g;
        out[k] = static_cast<float>(y[v.poles - 1] * amp * 0.25);
    }
    return out;
}

// ------------------------------------------------------------ what studios do

enum class Treatment { clean, drive, clipped, room, hiss, quiet, loud };

inline const char* nameOf(Treatment t)
{
    switch (t)
    {
        case Treatment::clean: return "clean";
        case Treatment::drive: return "drive";
        case Treatment::clipped: return "distortion";
        case Treatment::room: return "reverb";
        case Treatment::hiss: return "noise -40 dB";
        case Treatment::quiet: return "-30 dBFS";
        case Treatment::loud: return "full scale";
    }
    return "";
}

inline std::vector<float> treated(std::vector<float> x, Treatment t, double rate)
{
    float peak = 1e-9f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    for (float& v : x)
        v /= peak;
    switch (t)
    {
        case Treatment::clean: break;
        case Treatment::drive:
            for (float& v : x)
                v = static_cast<float>(std::tanh(4.0 * v) / std::tanh(4.0));
            break;
        case Treatment::clipped:
            for (float& v : x)
                v = std::max(-0.3f, std::min(0.3f, v * 1.5f)) / 0.3f;
            break;
        case Treatment::room:
        {
            // A small room: four damped combs and two all-passes, 30 % wet.
            const double delays[4] = { 0.0297, 0.0371, 0.0411, 0.0437 };
            std::vector<double> wet(x.size(), 0.0);
            for (double d : delays)
            {
                const std::size_t m = static_cast<std::size_t>(d * rate);
                const double fb = std::pow(10.0, -3.0 * d / 0.4);  // 0.4 s to -60 dB
                std::vector<double> line(m, 0.0);
                double lp = 0.0;
                for (std::size_t k = 0; k < x.size(); ++k)
                {
                    const double o = line[k % m];
                    lp += (o - lp) * 0.6;
                    line[k % m] = x[k] + fb * lp;
                    wet[k] += o * 0.25;
                }
            }
            for (double d : { 0.005, 0.0017 })
            {
                const std::size_t m = static_cast<std::size_t>(d * rate);
                std::vector<double> line(m, 0.0);
                for (std::size_t k = 0; k < x.size(); ++k)
                {
                    const double o = line[k % m];
                    const double in = wet[k] + 0.5 * o;
                    line[k % m] = in;
                    wet[k] = o - 0.5 * in;
                }
            }
            for (std::size_t k = 0; k < x.size(); ++k)
                x[k] = static_cast<float>(x[k] + 0.3 * wet[k]);
            break;
        }
        case Treatment::hiss:
        {
            std::mt19937 random(7);
            std::normal_distribution<float> noise(0.0f, 0.01f);
            for (float& v : x)
                v += noise(random);
            break;
        }
        case Treatment::quiet:
        case Treatment::loud:
        {
            // Through a 16-bit file at the level a careless export leaves.
            const float gain = t == Treatment::quiet ? 0.0316f : 1.0f;
            for (float& v : x)
                v = std::round(std::max(-1.0f, std::min(1.0f, v * gain)) * 32767.0f) / 32767.0f;
            break;
        }
    }
    return x;
}

// ------------------------------------------------------------ scoring

struct Score
{
    int steps = 0, pitchAndGate = 0;
    int accents = 0, accentsFound = 0, falseAccents = 0;
    int slides = 0, slidesFound = 0, falseSlides = 0;
    std::string table;  // one row per step: played against read
};

inline std::string describe(std::uint16_t w)
{
    if (!(w & StepBits::gate))
        return "rest    ";
    char text[32];
    std::snprintf(text, sizeof text, "%3d %c%c   ", Ver303Pattern::midiNote(w), (w & StepBits::accent) ? 'A' : '-',
                  (w & StepBits::slide) ? 'S' : '-');
    return text;
}

// The accents as played: an accented slide carries its accent through the
// notes it glides into.
inline Ver303Pattern asPlayed(const Ver303Pattern& stored)
{
    Ver303Pattern want = stored;
    const int n = want.playLength();
    for (int s = 0; s < n; ++s)
        if (stored.has(s, StepBits::gate) && stored.has(s, StepBits::slide) && stored.has(s, StepBits::accent))
            for (int j = s + 1; j < n && want.has(j, StepBits::gate); ++j)
            {
                want.setFlag(j, StepBits::accent, true);
                if (!want.has(j, StepBits::slide))
                    break;
            }
    return want;
}

inline Score scoreOf(const Ver303Pattern& stored, const Ver303Pattern& got)
{
    const Ver303Pattern want = asPlayed(stored);
    Score score;
    score.steps = want.playLength();
    for (int i = 0; i < score.steps; ++i)
    {
        const std::uint16_t w = want.steps[i], g = got.steps[i];
        const bool wantGate = (w & StepBits::gate) != 0, gotGate = (g & StepBits::gate) != 0;
        const bool pitchOk = wantGate == gotGate && (!wantGate || Ver303Pattern::midiNote(w) == Ver303Pattern::midiNote(g));
        const auto bit = [](std::uint16_t x, std::uint16_t b) { return (x & StepBits::gate) && (x & b); };
        score.pitchAndGate += pitchOk;
        const bool wa = bit(w, StepBits::accent), ga = bit(g, StepBits::accent);
        score.accents += wa;
        score.accentsFound += wa && ga;
        score.falseAccents += ga && !wa;
        // A slide on the last step of a single pass has nothing to glide into.
        const bool ws = bit(w, StepBits::slide) && (i + 1 < score.steps), gs = bit(g, StepBits::slide) && (i + 1 < score.steps);
        score.slides += ws;
        score.slidesFound += ws && gs;
        score.falseSlides += gs && !ws;
        score.table += "  step " + std::to_string(i + 1) + (i < 9 ? " " : "") + "  " + describe(w) + describe(g)
                       + (pitchOk ? "" : " <- pitch/gate") + (wa != ga ? " <- accent" : "") + "\n";
    }
    return score;
}

inline Score operator+(Score a, const Score& b)
{
    a.steps += b.steps;
    a.pitchAndGate += b.pitchAndGate;
    a.accents += b.accents;
    a.accentsFound += b.accentsFound;
    a.falseAccents += b.falseAccents;
    a.slides += b.slides;
    a.slidesFound += b.slidesFound;
    a.falseSlides += b.falseSlides;
    return a;
}

inline Score transcribe(const std::vector<float>& x, double rate, const Ver303Pattern& played)
{
    Ver303Pattern got;
    got.setLength(played.playLength());
    for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        got.steps[i] = 0;
    kov3::detectPattern(x.data(), static_cast<int>(x.size()), rate, got);
    return scoreOf(played, got);
}

}
