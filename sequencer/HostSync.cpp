#include "sequencer/HostSync.h"
#include <algorithm>
#include "engine/Synth303.h"
#include <cmath>

namespace kov3 {

namespace {

// Step index and fraction of a tick position. For positions from 0 on this is
// the bar-folded arithmetic the host lock has always used; earlier positions
// are floored so the fraction stays in [0, 1) and the step counts backwards
// from the song start.
void stepPosition(double ticks, double& fraction, double& step)
{
    if (ticks >= 0.0)
    {
        fraction = std::fmod(std::fmod(ticks, ticksPerBar) / ticksPerQuarter * 4.0, 1.0);
        step = std::floor(ticks / ticksPerStep);
    }
    else
    {
        const double steps = ticks / ticksPerStep;
        step = std::floor(steps);
        fraction = steps - step;
        if (fraction >= 1.0)
            fraction = 0.0;
    }
}

// Where a tick position lies in a chain that has played since before bar 1,
// looping: the entry, its step and the fraction of that step. Each entry
// lasts its pattern's length in its own step length (a triplet step is 4/3
// of a sixteenth).
void chainPosition(const CommonSequencer& seq, double ticks, int& entry, int& step, double& fraction)
{
    const int count = seq.chainCount();
    double total = 0.0;
    for (int e = 0; e < count; ++e)
    {
        const Ver303Pattern& pat = seq.patterns[CommonSequencer::clampSlot(seq.chainSlot(e))];
        total += pat.playLength() * (pat.triplet() ? ticksPerStep / 0.75 : ticksPerStep);
    }
    double p = std::fmod(ticks, total);
    if (p < 0.0)
        p += total;
    if (!(p >= 0.0 && p < total))
        p = 0.0;

    entry = count - 1;
    step = 0;
    fraction = 0.0;
    for (int e = 0; e < count; ++e)
    {
        const Ver303Pattern& pat = seq.patterns[CommonSequencer::clampSlot(seq.chainSlot(e))];
        const double stepTicks = pat.triplet() ? ticksPerStep / 0.75 : ticksPerStep;
        const int len = pat.playLength();
        const double span = len * stepTicks;
        if (p < span || e == count - 1)
        {
            const double local = p / stepTicks;
            double whole = std::floor(local);
            fraction = local - whole;
            if (fraction >= 1.0)
                fraction = 0.0;
            if (whole >= len)
                whole = len - 1;
            if (whole < 0.0)
                whole = 0.0;
            entry = e;
            step = static_cast<int>(whole);
            return;
        }
        p -= span;
    }
}

}

HostTransport TransportFollower::next(const HostReport& report, double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // A play head that only counts samples (JUCE's standalone player: a time,
    // no beat, no tempo, never playing) is no transport; treating it as one
    // would make a "stopped host that moves" stop the panel's pattern every
    // block and pin the clock at 120 bpm. Once a head has shown a beat, a
    // tempo or a rolling transport it counts as a host from then on.
    if (report.hasPosition && (report.hasPpq || report.hasBpm || report.isPlaying))
        transportSeen = true;
    if (report.hasPosition && transportSeen)
    {
        HostTransport t;
        t.hasPosition = true;
        t.bpm = report.hasBpm ? report.bpm : (known ? last.bpm : 120.0);
        t.isPlaying = report.isPlaying;
        if (report.hasPpq)
            t.ppqPosition = report.ppqPosition;
        else if (report.hasTimeInSamples)
            // Beats from the frame at the reported (or last known) tempo.
            t.ppqPosition = static_cast<double>(report.timeInSamples) / rate * t.bpm / 60.0;
        else if (known)
            t.ppqPosition = last.ppqPosition
                            + (last.isPlaying ? samplesSinceReport / lastRate * last.bpm / 60.0 : 0.0);
        known = true;
        last = t;
        lastRate = rate;
        samplesSinceReport = 0;
        return t;
    }
    if (!known)
        return HostTransport {};
    HostTransport t = last;
    if (last.isPlaying)
        t.ppqPosition += samplesSinceReport / lastRate * last.bpm / 60.0;
    return t;
}

int runHostSync(Synth303& synth, HostSyncState& state, const HostTransport& host, int syncMode,
                double* hostTempo)
{
    state.prevStepFraction = state.stepFraction;
    int hostPlaying = 0;

    // A position that is not a finite number is treated as no position.
    const bool positioned = host.hasPosition && std::isfinite(host.ppqPosition);
    if (positioned)
    {
        const double bpm = (std::isfinite(host.bpm) && host.bpm > 0.000001) ? host.bpm : 0.000001;
        synth.samplesPerStep = synth.sampleRate / (bpm / 60.0 * 4.0);
        synth.tempo = bpm;
        if (hostTempo != nullptr)
            *hostTempo = host.bpm;
        const double ticks = host.ppqPosition * ticksPerQuarter;

        if (syncMode == 1 && host.isPlaying)
        {
            int r = 0;
            bool otherPattern = false;
            if (synth.followChain())
            {
                // A playing chain: the position picks the entry as well.
                int entry = 0;
                chainPosition(synth, ticks, entry, r, state.stepFraction);
                if (entry != synth.chainEntry)
                {
                    synth.moveToChainEntry(entry);
                    otherPattern = true;
                }
            }
            else
            {
                const Ver303Pattern& pat = synth.current();
                const double scale = pat.triplet() ? 0.75 : 1.0;
                double step = 0.0;
                stepPosition(ticks * scale, state.stepFraction, step);

                const int len = pat.playLength();
                double wrapped = std::fmod(step, static_cast<double>(len));
                if (wrapped < 0.0)
                    wrapped += len;
                r = static_cast<int>(wrapped);
                if (r >= len)
                    r = 0;
            }
            if (state.prevStepFraction > state.stepFraction)
                state.stepBlockCounter = 0;

            // Inside a span of tied steps the clock counts the phase from the
            // span's first step; compare against the host in those terms.
            const int spanOffset = r - synth.playStep;
            const bool inSpan = !otherPattern && spanOffset >= 0 && spanOffset < synth.gateLength;
            const double expected = inSpan ? spanOffset + state.stepFraction : state.stepFraction;
            if (!inSpan || std::fabs(expected - synth.stepPhase) > 0.001)
            {
                if (!inSpan || spanOffset == 0)
                {
                    synth.playStep = r;
                    synth.stepPhase = state.stepFraction;
                    if (!inSpan)
                        synth.gateLength = 1;
                }
                else
                {
                    synth.stepPhase = expected;
                }
                synth.triggerCountdown = state.stepBlockCounter;
            }
            hostPlaying = 1;
        }
        else if (syncMode == 1)
        {
            // A stopped host that is moved (a locate) stops the pattern; one
            // that stays in place leaves a MIDI-started pattern running.
            if (ticks != state.lastHostTicks)
                synth.stopSequencer();
        }
        state.lastHostTicks = ticks;
    }
    else if (hostTempo != nullptr)
    {
        // No host position: the clock runs at the caller's own tempo.
        const double bpm = std::max(*hostTempo, 0.000001);
        if (synth.tempo != bpm)
        {
            synth.samplesPerStep = synth.sampleRate / (bpm / 60.0 * 4.0);
            synth.tempo = bpm;
        }
    }

    if (hostPlaying == 0 && state.hostWasPlaying != 0)
        synth.stopSequencer();
    state.hostWasPlaying = hostPlaying;
    return hostPlaying;
}

}
