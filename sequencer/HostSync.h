#pragma once

namespace kov3 {

class Synth303;

// What the host's play head reported for this block.
struct HostTransport
{
    bool hasPosition = false;  // the play head answered
    double ppqPosition = 0.0;  // quarter notes since the song start
    double bpm = 120.0;
    bool isPlaying = false;
};

// Host-tracking fields that live in the processor across blocks.
struct HostSyncState
{
    double stepFraction = 0.0;
    double prevStepFraction = 0.0;
    int stepBlockCounter = 0;   // blocks since the host last crossed a step
    double lastHostTicks = 0.0;
    int hostWasPlaying = 0;
};

// What a play head answered at the start of a block, field by field: hosts
// leave out what they do not know (an LV2 host without a tempo master sends
// the frame and speed only).
struct HostReport
{
    bool hasPosition = false;
    bool hasPpq = false;
    double ppqPosition = 0.0;
    bool hasTimeInSamples = false;
    long long timeInSamples = 0;
    bool hasBpm = false;
    double bpm = 120.0;
    bool isPlaying = false;
};

// Keeps the transport the host last reported and runs it on by the rendered
// samples in blocks the host says nothing about. LV2 hosts send a position
// only when the transport changes, so "no position" in a block means "as
// before", not "stopped": only a reported stop or relocation stops or moves
// the clock. A host that never reports one gets no position at all, and
// neither does a play head that never shows a beat, a tempo or playing.
class TransportFollower
{
public:
    HostTransport next(const HostReport& report, double sampleRate);
    // The block just rendered this many samples at the rate given to next().
    void advance(int numSamples) { samplesSinceReport += numSamples; }
    void forget() { known = false; transportSeen = false; }

private:
    bool known = false;
    bool transportSeen = false;
    HostTransport last;
    double lastRate = 44100.0;
    long long samplesSinceReport = 0;
};

constexpr double ticksPerQuarter = 15360.0;
constexpr double ticksPerStep = 3840.0;
constexpr double ticksPerBar = 61440.0;

// Per-block half of the step clock, run at the start of every block in
// Pattern mode. Follows the host tempo, locks the clock's step and phase to
// the host position while it plays with sync on (syncMode 1), and stops the
// clock when the host stops or moves while stopped. Returns hostPlaying.
// *hostTempo carries the caller's own tempo in: without a host position the
// clock runs at it; when the host reported a position it receives the
// host's bpm unchanged.
//
// The caller then passes the result to Synth303::mergeRunning (after the
// parameters are copied) and adds one to state.stepBlockCounter at the end
// of the block.
//
// Positions before the song start (a pre-roll) wrap into the pattern as if
// it had been playing since before bar 1, so step length-1 leads into step 0
// exactly at position 0.
//
// While a pattern chain drives the clock, the position is folded over the
// whole chain (each entry its pattern's length in its own step length) and
// picks the entry too, so a locate or a host loop lands in the right
// pattern and step.
int runHostSync(Synth303& synth, HostSyncState& state, const HostTransport& host, int syncMode,
                double* hostTempo);

}
