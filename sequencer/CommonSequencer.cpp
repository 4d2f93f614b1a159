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
    editStep = current().length() > 0 ? 0 : -1;
}

CommonSequencer::~CommonSequencer()
{
    delete[] pitchClassTable;
}

}
