#pragma once
#include <cmath>
#include <cstdint>
#include <memory>

namespace kov3 {

// One set of single-cycle wavetables: many cycles of the oscillator, each
// taken at a different period, and a map from the current period (samples at
// 44.1 kHz) to the cycle that belongs to it. Created once at initialisation,
// never modified, shared by reference count.
struct WavetableSet
{
    static constexpr int kMapSize = 22050;
    static constexpr int kDataSize = 65536;

    const uint8_t* map = nullptr;     // kMapSize entries
    const int32_t* lengths = nullptr; // numCycles entries
    const int32_t* offsets = nullptr; // numCycles entries
    const float* data = nullptr;      // kDataSize entries
    int mapSize = kMapSize;
    int numCycles = 0;
    int refCount = 1;

    // Value of the cycle for `period` at `phase` (0..1), linearly interpolated
    // with wrap-around inside the cycle. Any period is valid: negative ones
    // use the first map entry, huge or non-finite ones the last.
    float read(double period, float phase) const;

    // Cycle the map selects for `period`, with the same clamping as read().
    int cycleFor(double period) const;

    // The interpolation of read() inside one cycle of `length` values.
    static inline float readCycle(const float* cycle, int length, float phase)
    {
        float x = static_cast<float>(length) * phase;
        // The phase is 1.0 right before a wrap and may run past 1 at
        // frequencies above the sample rate; fold it back so the read never
        // leaves the cycle.
        if (!(x >= 0.0f))
            x = 0.0f;
        if (x >= static_cast<float>(length))
            x = std::fmod(x, static_cast<float>(length));
        int k = static_cast<int>(x);
        if (k >= length)
            k = length - 1;
        const float f = x - static_cast<float>(k);
        const int next = (k + 1 == length) ? 0 : k + 1;
        return cycle[k] * (1.0f - f) + cycle[next] * f;
    }

    // Owned, aligned copies of the embedded bytes.
    std::unique_ptr<uint8_t[]> ownedMap;
    std::unique_ptr<int32_t[]> ownedLengths;
    std::unique_ptr<int32_t[]> ownedOffsets;
    std::unique_ptr<float[]> ownedData;
};

// A set's cycle for a period, kept with the range of periods [lo, hi) that
// select the same cycle. The period moves by tiny amounts from one sample
// to the next (glide, vibrato, drift) and rarely leaves the range, so the
// oscillator tests the range instead of walking the map every sample; the
// cycle read is the same as WavetableSet::read gives. Owned by one voice.
struct CycleChoice
{
    const WavetableSet* set = nullptr;
    double lo = 1.0, hi = 0.0; // empty until chosen
    const float* cycle = nullptr;
    int length = 0;

    // Makes this the choice of `set` for `period`.
    void choose(const WavetableSet& set, double period);

    inline float read(const WavetableSet& s, double period, float phase)
    {
        if (set != &s || !(period >= lo && period < hi))
            choose(s, period);
        return WavetableSet::readCycle(cycle, length, phase);
    }
};

// Builds the set `name` ("wtsaw", "wtsquare", "wtxsaw", "wtxsqu") from the
// embedded data files <name>_map, _lengths, _offsets and _data. Returns
// nullptr when a file is missing or the tables are inconsistent (a cycle
// outside the data, a map entry without a cycle). Allocates: call it at
// initialisation, never on the audio thread. The new set has refCount 1.
WavetableSet* createWavetableSet(const char* name);

void retainWavetableSet(WavetableSet* set);
// Drops one reference and deletes the set when none is left. Null is ignored.
void releaseWavetableSet(WavetableSet* set);

// The four sets the oscillator reads.
struct Wavetables
{
    WavetableSet* saw = nullptr;
    WavetableSet* square = nullptr;
    WavetableSet* xsaw = nullptr;
    WavetableSet* xsqu = nullptr;

    bool complete() const { return saw && square && xsaw && xsqu; }
};

// Creates all four sets (each with one reference held by the result).
Wavetables createWavetables();
// Releases the references held by `tables` and clears the pointers.
void releaseWavetables(Wavetables& tables);

} // namespace kov3
