#pragma once
// Measurements of a recorded bass line shared by the transcription and the
// loop finder: a level envelope, onsets, and the period of a stretch.
#include <vector>

namespace kov3 {

// Lowest and highest note frequencies the analyzer looks for (a 303 spans
// about C1..C5; tuning and octave flags reach a little further).
constexpr double lowestNoteFrequency = 28.0;
constexpr double highestNoteFrequency = 1100.0;

// The level of a recording, one value per millisecond: the RMS over a
// window long enough to hold a cycle of the low notes' squared wave, so a
// steady note reads as a steady level.
class LevelEnvelope
{
public:
    LevelEnvelope(const float* x, int count, double sampleRate);

    int frames() const { return static_cast<int>(level.size()); }
    // Samples per frame.
    double hop() const { return step; }
    float at(int frame) const { return level[static_cast<std::size_t>(clampFrame(frame))]; }
    int frameOf(double sample) const;
    double sampleOf(int frame) const { return frame * step; }
    // Extremes over frames [from, to] (clamped to the envelope; an empty range
    // reads the nearer frame); `where` receives the frame of the extreme.
    float maxOver(int from, int to, int* where = nullptr) const;
    float minOver(int from, int to, int* where = nullptr) const;
    // A level below which nothing the line plays sits: a fraction of its
    // loud notes' level.
    float loudLevel() const { return loud; }

private:
    int clampFrame(int f) const;
    template <typename Better>
    float extremeOver(int from, int to, int* where, Better better) const;
    double step;
    std::vector<float> level;
    float loud = 0.0f;
};

// Onset strength per envelope frame: the rise of the level in decibels over
// the last few milliseconds, zero where it falls. Attacks stand out whatever
// the recording's level.
std::vector<float> onsetStrength(const LevelEnvelope& env);

// Period in samples of x[from, to) by the cumulative mean normalised
// difference (the YIN method): the shortest lag whose difference dips
// clearly, refined between neighbouring lags. Zero crossings alone miscount
// on resonant sounds and on the two or three cycles a short low note leaves.
// `aperiodicity` receives the dip's depth (0 for a perfectly periodic
// stretch, towards 1 for noise). Returns 0 when the stretch is too short or
// holds no period.
float periodOf(const float* x, int from, int to, double sampleRate, float* aperiodicity, std::vector<float>& work);

// MIDI note number (with fraction) of a period in samples.
double noteOfPeriod(double period, double sampleRate);

}
