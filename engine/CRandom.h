#pragma once
#include <cstdint>

namespace kov3 {

// The C library's rand()/srand() sequence (glibc's default additive
// feedback generator, 31 words with a tap at 3) as a per-instance object:
// the same seed gives the same numbers as srand/rand, so renders seeded
// with --seed keep their exact output, but there is no shared state and no
// lock (glibc guards rand() with a mutex), so the audio thread may call it.
class CRandom
{
public:
    static constexpr int max = 0x7fffffff;

    CRandom() { seed(1); }

    void seed(unsigned int s)
    {
        std::int32_t word = static_cast<std::int32_t>(s == 0 ? 1u : s);
        state[0] = word;
        for (int i = 1; i < degree; ++i)
        {
            // 16807 * word mod (2^31 - 1) without overflow (Schrage).
            const std::int32_t hi = word / 127773, lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            state[i] = word;
        }
        front = separation;
        rear = 0;
        for (int i = 0; i < 10 * degree; ++i)
            next();
    }

    // The next value in 0..max, as rand() would return it.
    int next()
    {
        const std::uint32_t sum = static_cast<std::uint32_t>(state[front]) + static_cast<std::uint32_t>(state[rear]);
        state[front] = static_cast<std::int32_t>(sum);
        if (++front >= degree)
            front = 0;
        if (++rear >= degree)
            rear = 0;
        return static_cast<int>(sum >> 1);
    }

private:
    static constexpr int degree = 31, separation = 3;
    std::int32_t state[degree] = {};
    int front = separation, rear = 0;
};

}
