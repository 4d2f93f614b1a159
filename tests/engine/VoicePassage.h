#pragma once
// A timed passage of voice events, rendered in segments cut at every event
// the way the processor cuts its blocks at MIDI events. Shared by the render
// loop tests so each model is exercised by the same machinery.
#include "engine/Synth303.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kov3test {

struct Event
{
    double ms;
    std::function<void(kov3::Synth303&)> apply;
};

constexpr double kPassageMs = 800.0;

// One segment of `count` samples of engine mode `mode`.
inline std::vector<float> renderSamples(kov3::Synth303& s, int mode, int count)
{
    std::vector<float> out(static_cast<size_t>(std::max(count, 0)), 0.0f);
    s.renderSegment(mode, out.data(), count);
    return out;
}

// Largest magnitude from index `from` on.
inline float peakOf(const std::vector<float>& v, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

// Root mean square over [from, to).
inline double rmsOf(const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Energy of the first difference relative to the total over [from, to): a
// crude brightness measure that rises with the share above about 2 kHz.
inline double brightness(const std::vector<float>& v, size_t from, size_t to)
{
    double diff = 0.0, all = 0.0;
    for (size_t i = from + 1; i < to; ++i)
    {
        const double d = static_cast<double>(v[i]) - v[i - 1];
        diff += d * d;
        all += static_cast<double>(v[i]) * v[i];
    }
    return diff / all;
}

// Index of the first sample whose bits differ, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return static_cast<long>(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}

// Starts the sequencer at 130 bpm on 16 gated steps of varied pitch with an
// accent on every fourth.
inline void startAccentedLine(kov3::Synth303& s)
{
    s.tempo = 130.0;
    kov3::Ver303Pattern& p = s.current();
    for (int i = 0; i < 16; ++i)
        p.steps[i] = static_cast<std::uint16_t>(kov3::StepBits::gate | (i % 5) | (i % 4 == 0 ? kov3::StepBits::accent : 0));
    s.startSequencer();
}

// Segment sizes that do and do not line up with the render loops' chunks.
constexpr int kProbeSegmentSizes[] = { 1, 63, 64, 65, 997, 6000 };

// Renders one segment of each of kProbeSegmentSizes with the sequencer
// running and checks that each segment's output reached probe channel 0
// and the write counter passed it. Returns a description of the first
// mismatch, or an empty string; peak receives the largest output magnitude.
inline std::string renderProbedSegments(kov3::Synth303& s, int mode, float& peak)
{
    peak = 0.0f;
    int segment = 0;
    for (int size : kProbeSegmentSizes)
    {
        std::vector<float> out(static_cast<size_t>(size), 0.25f);
        s.renderSegment(mode, out.data(), size);
        if (s.probe.writeCounter != size)
            return "segment " + std::to_string(segment) + ": write counter " + std::to_string(s.probe.writeCounter);
        for (int n = 0; n < size; ++n)
            if (s.probe.channel(0)[n] != out[static_cast<size_t>(n)])
                return "segment " + std::to_string(segment) + ": sample " + std::to_string(n);
        peak = std::max(peak, peakOf(out));
        ++segment;
    }
    return {};
}

// Switches clicks and noise on and off during the passage.
inline void addClickAndNoiseChanges(std::vector<Event>& ev)
{
    ev.push_back({ 250.0, [](kov3::Synth303& s) { s.vcaClicks = 1; } });
    ev.push_back({ 450.0, [](kov3::Synth303& s) { s.vcaNoise = 1; } });
    ev.push_back({ 560.0, [](kov3::Synth303& s) { s.vcaClicks = 0; } });
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.ms < b.ms; });
}

// Renders the passage with engine mode `mode` in segments of at most
// maxSegment samples. Event positions are samples at the starting rate;
// switchRate, when non-zero, moves the engine to that rate halfway through.
inline std::vector<float> renderPassage(kov3::Synth303& s, int mode, const std::vector<Event>& events, int maxSegment,
                                        double rate, double switchRate = 0.0)
{
    auto position = [rate](double ms) { return static_cast<long>(std::lround(ms * rate / 1000.0)); };
    const long total = position(kPassageMs);
    const long switchAt = switchRate > 0.0 ? total / 2 : total + 1;
    std::vector<float> out;
    size_t next = 0;
    long now = 0;
    while (now < total)
    {
        while (next < events.size() && position(events[next].ms) <= now)
            events[next++].apply(s);
        if (now == switchAt)
            s.setSampleRate(switchRate);
        long until = total;
        if (next < events.size())
            until = std::min(until, position(events[next].ms));
        if (now < switchAt)
            until = std::min(until, switchAt);
        const int n = static_cast<int>(std::min<long>(until - now, maxSegment));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n), 0.0f);
        s.renderSegment(mode, out.data() + at, n);
        now += n;
    }
    return out;
}

}
