#pragma once
#include <string>

namespace kov3 {

// Where a line of `steps` steps lies in a loop of unknown tempo.
struct LoopReading
{
    bool found = false;
    double bpm = 0.0;
    double stepSamples = 0.0;  // one step
    double lineStart = 0.0;    // first sample of the chosen pass of the line
    double lineSamples = 0.0;  // the pass: steps * stepSamples
    int bar = 0;               // the chosen pass, 1-based, among the whole ones
    int bars = 0;              // whole passes the recording holds

    // "128.0 bpm, bar 2 of 4"
    std::string describe() const;
};

// Finds the tempo (60..200 bpm) and the first downbeat of a recorded bass
// line from its note onsets, and the whole pass of the line that reads most
// steadily. A line of 12 or 24 steps is counted in triplets (three steps a
// beat), any other in sixteenths; a bar is four beats, and a line longer
// than a bar spans as many bars as it needs. The step grid is the longest
// one within the tempo range on which the onsets fall (a line that plays
// only on every other step may read at half its tempo). `found` is false
// when the recording holds no steady grid or no whole pass. Message thread;
// allocates.
LoopReading findLoop(const float* samples, int count, double sampleRate, int steps);

}
