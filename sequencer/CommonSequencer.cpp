/*
 * Resets the step clock and pattern bank and keeps chainEntry and currentPattern in step as the
 * chain is replaced, entered, followed, advanced or overridden by hand. A chainEntry of -1 means
 * the chain is not driving the clock. moveToChainEntry is the one place here that sets both fields
 * together from the chain.
 */
#include "sequencer/CommonSequencer.h"

namespace kov3 {

CommonSequencer::CommonSequencer()
    : pitchClassTable(new int[128])
{
    for (int n = 0; n < 128; ++n)
        pitchClassTable[n] = n % 12;
}

void CommonSequencer::initSequencerDefaults(double sampleRate)
{
    running = runningEcho = hostPlaying = 0;
    playStep = 0;
    stepPhase = 0.0;
    triggerCountdown = 0;
    gateLength = 1;
    tempo = 120.0;
    rateMultiplier = 1.0;
    tripletFactor = 0.75;
    samplesPerStep = sampleRate / (tempo / 60.0 * 4.0);
    stepGate = stepSlide = stepTie = 0;
    for (int& v : soundingNotes)
        v = 0;
    soundingNotesSet = 0;

    for (Ver303Pattern& p : patterns)
        p.clearToDefault();
    currentPattern = 0;
    chainLength = 0;
    chainEntry = -1;
    // A current pattern of zero length leaves the cursor at -1, meaning no step to edit.
    editStep = current().length() > 0 ? 0 : -1;
}

void CommonSequencer::setChain(const int* slots, int count)
{
    if (slots == nullptr || count < 0)
        count = 0;
    if (count > maxChainLength)
        count = maxChainLength;
    for (int i = 0; i < count; ++i)
        chainSlots[i] = clampSlot(slots[i]);
    chainLength = count;

    // While the chain is not driving, only the slots change and the playing pattern is left alone.
    if (chainEntry < 0)
        return;
    if (count == 0)
    {
        chainEntry = -1;
        return;
    }
    const int playing = currentPattern;
    const int entry = chainEntry;
    // Example: entry 2 plays slot 3 and the new chain is {5,3}; entry 2 is now past the end, so
    // the search below finds slot 3 at entry 1.
    if (entry < count && chainSlots[entry] == playing)
        return;
    for (int i = 0; i < count; ++i)
        if (chainSlots[i] == playing)
        {
            chainEntry = i;
            return;
        }
    moveToChainEntry(0);
}

void CommonSequencer::enterChain()
{
    if (chainLength <= 0)
    {
        chainEntry = -1;
        return;
    }
    moveToChainEntry(0);
}

void CommonSequencer::selectPattern(int slot)
{
    chainEntry = -1;
    currentPattern = clampSlot(slot);
}

bool CommonSequencer::followChain()
{
    const int entry = chainEntry;
    if (entry < 0)
        return false;
    // This catches an index written directly rather than through selectPattern: the chain lets it
    // go.
    if (entry >= chainLength || chainSlots[entry] != currentPattern)
    {
        chainEntry = -1;
        return false;
    }
    return true;
}

void CommonSequencer::advanceChain()
{
    const int next = chainEntry + 1;
    moveToChainEntry(next >= chainLength ? 0 : next);
}

void CommonSequencer::moveToChainEntry(int entry)
{
    const int count = chainLength;
    if (count <= 0)
    {
        chainEntry = -1;
        return;
    }
    // An out-of-range entry falls back to the first entry rather than failing.
    if (entry < 0 || entry >= count)
        entry = 0;
    chainEntry = entry;
    currentPattern = chainSlots[entry].load();
}

CommonSequencer::~CommonSequencer()
{
    delete[] pitchClassTable;
}

}
