#pragma once
#include "engine/CRandom.h"
#include "sequencer/Pattern.h"

namespace kov3 {

// The sequencer-facing base of the engine: the pattern bank, the step-clock
// state and the step-programming cursor. The three positions are stored for
// hosts and views that ask for them; the step clock itself never reads them.
class CommonSequencer
{
public:
    static constexpr int bankSize = 128;

    CommonSequencer();
    virtual ~CommonSequencer();

    virtual int getStartPosition() { return startPosition; }
    virtual int getEndPosition() { return endPosition; }
    virtual int getSequencerLoop() { return sequencerLoop; }

    // Clock and pattern defaults for a freshly initialised engine: every
    // slot becomes a run of gated C notes and the cursor returns to step 0.
    void initSequencerDefaults(double sampleRate);

    // The pattern the clock plays and the single-pattern operations edit.
    // The index is clamped so a stray value never addresses outside the bank.
    Ver303Pattern& current() { return patterns[clampSlot(currentPattern)]; }
    const Ver303Pattern& current() const { return patterns[clampSlot(currentPattern)]; }
    static int clampSlot(int slot) { return slot < 0 ? 0 : (slot >= bankSize ? bankSize - 1 : slot); }

    CommonSequencer(const CommonSequencer&) = delete;
    CommonSequencer& operator=(const CommonSequencer&) = delete;

protected:
    int startPosition = 0;
    int endPosition = 3;
    int sequencerLoop = 0;

public:
    // Pitch class of each MIDI note (note mod 12), shared by the step clock
    // and the pattern operations.
    int* pitchClassTable = nullptr;

    // The C library's rand() sequence, but this engine's own: randomizing
    // keys and the 2013 clicks draw from it on either thread without the C
    // library's lock, and seeding it repeats a render exactly.
    CRandom random;

    // ---- pattern bank
    Ver303Pattern patterns[bankSize];

    // ---- step clock state
    // Running flags, the pattern index and the step are also read (and the
    // flags and index written) on the message thread.
    Relaxed<int> running { 0 }, runningEcho { 0 };
    int hostPlaying = 0;
    Relaxed<int> currentPattern { 0 }, playStep { 0 };
    double stepPhase = 0.0;
    int triggerCountdown = 0, gateLength = 1;
    double samplesPerStep = 5512.5;
    double tempo = 120.0;
    double rateMultiplier = 1.0, tripletFactor = 0.75;
    int stepGate = 0, stepSlide = 0, stepTie = 0;
    int soundingNotes[128] = {};
    // Set while soundingNotes may hold a nonzero entry, so the per-sample
    // gate close clears the table once instead of on every sample.
    int soundingNotesSet = 0;

    // ---- step programming
    Relaxed<int> editStep { 0 };
    Relaxed<int> autoAdvance { 0 };
    Relaxed<int> stepRecord { 0 };
    // Last key code received; -1 until the first one, so MIDI key learn can
    // tell that nothing has been pressed yet.
    Relaxed<int> lastSwitchCode { -1 };
};

}
