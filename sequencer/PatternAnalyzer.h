#pragma once
#include "sequencer/Pattern.h"

namespace kov3 {

class WaveBuffer;

// How sure the analyzer is of each step it read, from 0 (a guess) to 1:
// low where the pitch sits between semitones or barely repeats, or where a
// gate or an attack was a near thing. The analyzer view marks the unsure
// steps so the user knows which to check.
struct StepConfidence
{
    int steps = 0;
    float value[Ver303Pattern::maxSteps] = {};

    static constexpr float unsure = 0.5f;
    bool isUnsure(int i) const { return i >= 0 && i < steps && value[i] < unsure; }
};

// Transcribes a recorded bar into the first length() steps of `pattern`:
// the samples are cut into that many equal steps. A step sounds when a note
// starts in it (an attack rising clearly out of what came before) or when
// the note before it is held into it; it slides into the next step when its
// note carries on there without a new attack. The pitch of a struck note is
// read from its steady part, of a slid-into one from where its glide
// arrives; accents are the struck notes clearly louder, through their
// attack, than the line's plain notes. `sampleRate` is the recording's own
// rate. Steps at and beyond the length, and each step's tie and reserved
// bits, keep their values. `confidence`, when given, receives how sure each
// step's reading is. Message thread; allocates.
void detectPattern(const float* samples, int count, double sampleRate, Ver303Pattern& pattern,
                   StepConfidence* confidence = nullptr);

// The same over samples the caller no longer needs: they are normalised in
// place instead of being copied first, which halves the memory a long
// recording takes.
void detectPatternInPlace(float* samples, int count, double sampleRate, Ver303Pattern& pattern,
                          StepConfidence* confidence = nullptr);

// The same over channel 0 of `wave` between two markers given as fractions
// of its length (either order; values outside 0..1 are held to the file).
void detectPattern(const WaveBuffer& wave, float markerLeft, float markerRight, Ver303Pattern& pattern,
                   StepConfidence* confidence = nullptr);

}
