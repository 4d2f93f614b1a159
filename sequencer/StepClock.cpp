#include "engine/Synth303.h"
#include <climits>
#include <cmath>
#include <cstring>

namespace kov3 {

namespace {

// Shuffle delay of an odd step in samples (zero or negative). Very slow
// tempos make a step longer than an int can count, so the product is held
// to the int range before the conversion.
int shuffleDelay(double samplesPerStep, int shuffle)
{
    const double d = samplesPerStep * static_cast<double>(static_cast<float>(shuffle / -127.0));
    if (!(d > static_cast<double>(INT_MIN)))
        return INT_MIN;
    if (d > 0.0)
        return 0;
    return static_cast<int>(d);
}

}

void Synth303::resetSequencerClock()
{
    playStep = 0;
    stepSlide = 0;
    slide = 0;
    triggerCountdown = 0;
    stepPhase = 0.0;
    gate = 0;
    stepGate = 0;
    gateOffSamples = 0;
    resetVoiceForClock();
}

void Synth303::startSequencer()
{
    enterChain();
    startCurrentPattern();
}

void Synth303::startCurrentPattern()
{
    running = runningEcho = 1;
    resetSequencerClock();
}

void Synth303::stopSequencer()
{
    running = runningEcho = 0;
    chainEntry = -1;
    noteHeld = 0;
    gate = 0;
    slide = 0;
    // The clock no longer reaches its gate-close point, so the notes it
    // reported to the MIDI output end here instead of hanging.
    std::memset(soundingNotes, 0, sizeof(soundingNotes));
    soundingNotesSet = 0;
}

void Synth303::mergeRunning(int hostIsPlaying)
{
    hostPlaying = hostIsPlaying;
    const int merged = (runningEcho != 0 || hostIsPlaying != 0) ? 1 : 0;
    // The host starting the clock plays a chain from its first entry.
    if (merged != 0 && running == 0)
        enterChain();
    if (running != merged)
        resetSequencerClock();
    running = runningEcho = merged;
}

// The whole clock routine; RunSequencerRE keeps the samples inside a step
// in the render loops.
double Synth303::runningClockSample()
{
    rateMultiplier = 1.0;
    // Header and step words are re-read every sample: edits from the message
    // thread land at the next sample or step.
    const Ver303Pattern& pat = current();
    const int len = pat.playLength();

    if (triggerCountdown == 0 && running)
    {
        // A pattern selected by hand since the last step lets the chain go
        // before the chain could replace it at the end of the pattern.
        if (chainEntry >= 0)
            followChain();
        if (playStep < 0 || playStep >= Ver303Pattern::maxSteps)
            playStep = 0;
        const std::uint16_t w = pat.steps[playStep];
        const int gated = (w & StepBits::gate) ? 1 : 0;
        const int slidIn = stepSlide;

        slide = slidIn;
        stepTie = (w & StepBits::tie) ? 1 : 0;
        stepGate = gated;
        stepSlide = gated && (w & StepBits::slide) ? 1 : 0;
        if (gated)
        {
            const int stepAccent = (w & StepBits::accent) ? 1 : 0;
            // An accent stays on through the notes an accented step slides into.
            accent = (stepAccent || (accent && slidIn)) ? 1 : 0;
            accentStep = stepAccent;
        }

        samplesInStep = 0;
        stepVibrato = ((w & StepBits::up) && (w & StepBits::down)) ? 1 : 0;
        gateLength = 1;
        for (int j = playStep + 1; j < len && (pat.steps[j] & StepBits::tie); ++j)
            ++gateLength;

        if (!slide)
            gate = stepGate;

        if (gated)
        {
            const int n = Ver303Pattern::midiNote(w);
            const int i = n < 0 ? 0 : (n > 127 ? 127 : n);
            float f;
            if (tuningMode)
                f = std::pow(tuning + 1.5f, static_cast<float>(i + 3) / 12.0f);
            else
                f = std::exp2(static_cast<float>(i + 3) * static_cast<float>(detune + 0.5) / 12.0f);
            targetFrequency = f * 6.875f;
            if (gate && n >= 0 && n <= 126)
            {
                soundingNotes[n] = accent ? 127 : accentThreshold - 1;
                soundingNotesSet = 1;
            }
        }
        if (!gated && !stepTie)
            gateLength = 1;

        if (gate && !slide)
        {
            trigger = 1;
            envRestartCount = 0;
            if (vcoPhaseReset)
                resetOscillatorPhase();
        }
    }

    double rate = 1.0;
    if (pat.triplet())
        rate *= tripletFactor;
    rateMultiplier = rate;

    if (running)
    {
        stepPhase += rate / samplesPerStep;
        if (triggerCountdown < INT_MAX)
            ++triggerCountdown;

        if (stepPhase >= gateLength)
        {
            stepPhase -= gateLength;
            // A span of tied steps is played as one note, so the clock moves
            // past every step the span covered.
            playStep += gateLength;
            triggerCountdown = (playStep & 1) ? shuffleDelay(samplesPerStep, pat.shuffle()) : 0;
            if (playStep >= len)
            {
                playStep = 0;
                if (chainEntry >= 0 && followChain())
                {
                    // The next entry's step 0 starts on this same grid: no
                    // shuffle delay (it is an even step of its own pattern)
                    // and the phase already run past the end is carried
                    // over in the new pattern's step length.
                    advanceChain();
                    const double nextRate = current().triplet() ? tripletFactor : 1.0;
                    stepPhase *= nextRate / rate;
                    triggerCountdown = 0;
                }
            }
        }

        // Close the gate half a step before the span ends, unless the note
        // slides into the next one.
        if (stepSlide == 0 && stepPhase > gateLength - 0.5)
        {
            gate = 0;
            if (soundingNotesSet)
            {
                std::memset(soundingNotes, 0, sizeof(soundingNotes));
                soundingNotesSet = 0;
            }
        }
    }
    return rateMultiplier;
}

}
