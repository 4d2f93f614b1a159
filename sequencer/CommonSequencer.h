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

    // ---- pattern chain
    // A chain is a list of bank slots that the clock plays one after another,
    // looping. It drives the clock from a start until a pattern is selected
    // by hand (or the clock stops); an empty chain changes nothing.
    static constexpr int maxChainLength = 64;
    // Replaces the chain: slots are clamped to the bank and entries past
    // maxChainLength dropped. While the chain drives the clock, the pattern
    // playing stays at its entry in the new chain when the new chain holds
    // it, and otherwise the new chain's first entry takes over at once.
    // Changes several words: the processor passes it through its hand-over.
    void setChain(const int* slots, int count);
    int chainCount() const { return chainLength; }
    int chainSlot(int entry) const { return chainSlots[entry < 0 ? 0 : (entry >= maxChainLength ? maxChainLength - 1 : entry)]; }
    // A start with a chain plays its first entry.
    void enterChain();
    // A pattern chosen by hand, rocker or key: it plays from here on and the
    // chain stops driving the clock until the next start.
    void selectPattern(int slot);
    // True while the chain drives the clock. A pattern that someone put in
    // place other than through selectPattern (a view writing the index
    // directly) counts as selected by hand, so the chain lets it go.
    bool followChain();
    // The clock passed the last step of the entry's pattern: the next entry,
    // looping to the first after the last.
    void advanceChain();
    // Puts entry `entry` in place (a host position that lies there).
    void moveToChainEntry(int entry);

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

    // ---- pattern chain state
    // The slots are written only through the processor's hand-over; the
    // entry is also read by the editor's timer to light the playing entry.
    Relaxed<int> chainSlots[maxChainLength] = {};
    Relaxed<int> chainLength { 0 };
    // Entry whose pattern the clock plays; -1 while the chain does not drive
    // the clock (no chain, a pattern selected by hand, or stopped).
    Relaxed<int> chainEntry { -1 };

    // ---- step programming
    Relaxed<int> editStep { 0 };
    Relaxed<int> autoAdvance { 0 };
    Relaxed<int> stepRecord { 0 };
    // Last key code received; -1 until the first one, so MIDI key learn can
    // tell that nothing has been pressed yet.
    Relaxed<int> lastSwitchCode { -1 };
};

}
