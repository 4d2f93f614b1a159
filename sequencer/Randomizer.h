#pragma once
#include "engine/Relaxed.h"
#include <cstdint>

namespace kov3 {

// Settings of the advanced randomizer, kept by the processor and saved with
// its state; the field order is the order of the state keys. The view writes
// them on the message thread and learned controllers on the audio thread.
struct AdvancedRandom_s
{
    Relaxed<int> patLength { 16 };
    Relaxed<int> upperRange { 1 };
    Relaxed<int> lowerRange { 0 };
    Relaxed<int> upperRange2 { 0 };
    Relaxed<int> lowerRange2 { 0 };
    Relaxed<int> noteDensity { 50 };
    Relaxed<int> gateDensity { 75 };
    Relaxed<int> slideDensity { 20 };
    Relaxed<int> accentDensity { 25 };
    // Semitone offsets above the root that notes may use (C minor pentatonic
    // relative to the root by default).
    Relaxed<int> scale[12] = { 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0 };
    Relaxed<int> fixedScale { 0 };
    Relaxed<int> randomizeNote { 1 }, randomizeGate { 1 }, randomizeSlide { 1 }, randomizeAccent { 1 };
    Relaxed<int> root { 0 };
    Relaxed<int> mode { 0 };
    Relaxed<int> seed { 1 };
    Relaxed<int> apply { 0 };
};

// Seeded 32-bit linear congruential generator: the same seed always yields
// the same sequence, so a seed names a pattern.
struct RandomGenerator
{
    std::uint32_t state = 0;

    void setSeed(std::uint32_t seed) { state = seed; }
    std::uint32_t next()
    {
        state = state * 196314165u + 907633515u;
        return state;
    }
    // Advance, then the new state modulo m (m > 0).
    std::uint32_t draw(std::uint32_t m) { return next() % m; }
};

}
