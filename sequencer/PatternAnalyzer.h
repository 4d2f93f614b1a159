#pragma once
#include "sequencer/Pattern.h"

namespace kov3 {

class WaveBuffer;

// Transcribes a recorded bar into the first length() steps of `pattern`:
// the samples are cut into that many equal steps and each gets pitch and
// octave flags from its zero-crossing period, gate from its energy, accent
// from its level and slide from sound in its last quarter. `sampleRate` is
// the recording's own rate. Steps at and beyond the length, and each step's
// tie and reserved bits, keep their values. Message thread; allocates.
void detectPattern(const float* samples, int count, double sampleRate, Ver303Pattern& pattern);

// The same over samples the caller no longer needs: they are normalised in
// place instead of being copied first, which halves the memory a long
// recording takes.
void detectPatternInPlace(float* samples, int count, double sampleRate, Ver303Pattern& pattern);

// The same over channel 0 of `wave` between two markers given as fractions
// of its length (either order; values outside 0..1 are held to the file).
void detectPattern(const WaveBuffer& wave, float markerLeft, float markerRight, Ver303Pattern& pattern);

}
