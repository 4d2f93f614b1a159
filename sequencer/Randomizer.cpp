/*
 * Fills a pattern from the advanced randomizer settings and a seeded generator. AdvancedRandom
 * sets the length, rewrites pitches, then the gate, slide and accent flags, in that order. Every
 * stage draws from the one generator, so a seed gives the same pattern only while this order and
 * each stage's number of draws stay as they are.
 */
#include "sequencer/Randomizer.h"
#include "sequencer/Pattern.h"

namespace kov3 {

namespace {

// Draws step positions without repeats. The modulus is the requested count
// when that is a valid length, else the clamped length, so a position never
// leaves the pattern and a draw loop always has a free position to find.
struct DistinctPicker
{
    bool taken[Ver303Pattern::maxSteps] = {};
    std::uint32_t modulus;

    explicit DistinctPicker(int modulusSteps) : modulus(static_cast<std::uint32_t>(modulusSteps)) {}

    int pick(RandomGenerator& g)
    {
        for (;;)
        {
            const int p = static_cast<int>(g.draw(modulus));
            if (!taken[p])
            {
                taken[p] = true;
                return p;
            }
        }
    }
};

// Number of steps a density asks for, or 0 when count × density stays under
// one whole step. Wide arithmetic: restored settings are not range-checked.
int densitySteps(int count, int density, int limit)
{
    const long long product = static_cast<long long>(count) * static_cast<long long>(density);
    // Example: 16 steps at density 50 give 800, so 8 steps; at density 5 they give 80, so none.
    if (product < 100)
        return 0;
    const long long k = product / 100;
    return k > limit ? limit : static_cast<int>(k);
}

void randomizeFlag(Ver303Pattern& p, RandomGenerator& g, int count, int modulus, int density,
                   std::uint16_t bit)
{
    const int len = p.length();
    for (int i = 0; i < len; ++i)
        p.setFlag(i, bit, false);
    const int k = densitySteps(count, density, modulus);
    DistinctPicker picker(modulus);
    for (int n = 0; n < k; ++n)
        p.setFlag(picker.pick(g), bit, true);
}

}

void Ver303Pattern::AdvancedRandom(const AdvancedRandom_s& s, RandomGenerator& g)
{
    if (s.apply == 0)
        return;
    const int count = s.patLength;
    setLength(count);
    const int len = length();
    // A requested count outside 1..maxSteps falls back to the length that setLength kept.
    const int modulus = (count >= 1 && count <= maxSteps) ? count : len;

    if (s.randomizeNote)
    {
        const int allowed[5] = { s.lowerRange2, s.lowerRange, 1, s.upperRange, s.upperRange2 };
        for (int i = 0; i < len; ++i)
        {
            const int draw = static_cast<int>(g.draw(5));
            // Entry 2 is always 1, so the middle draw keeps the root octave; draws 0 and 4 move
            // two octaves only when the second ranges are on. Example: draw 3 with upperRange 1
            // gives root + 12.
            const int octave = allowed[draw] ? draw - 2 : 0;
            std::uint16_t w = withPitch(steps[i], s.root + 12 * octave);
            // The octave lives only in the pitch, so the up and down bits are cleared.
            steps[i] = static_cast<std::uint16_t>(w & ~(StepBits::up | StepBits::down));
        }

        if (s.fixedScale == 1)
        {
            int d = 0;
            for (int i = 0; i < len; ++i)
            {
                int tries = 0;
                // Skips degrees the scale leaves out; the try limit stops an all-zero scale from
                // looping, and then no offset is added.
                while (s.scale[d] == 0 && tries < 63)
                {
                    d = (d + 1) % 12;
                    ++tries;
                }
                if (s.scale[d] != 0)
                    setPitch(i, pitch(i) + d);
                // Degrees are handed out in turn without using the generator: the default scale
                // gives offsets 0, 3, 5, 7, 10, 0 and so on along the steps.
                d = (d + 1) % 12;
            }
        }
        else
        {
            const int k = densitySteps(count, s.noteDensity, modulus);
            DistinctPicker picker(modulus);
            for (int n = 0; n < k; ++n)
            {
                const int step = picker.pick(g);
                bool found = false;
                for (int attempt = 0; attempt < 15 && !found; ++attempt)
                {
                    const int degree = static_cast<int>(g.draw(12));
                    if (s.scale[degree] != 0)
                    {
                        setPitch(step, pitch(step) + degree);
                        found = true;
                    }
                }
                // A step whose 15 draws all missed the scale keeps its octave-only pitch and still
                // uses one extra draw.
                if (!found)
                    g.next();
            }
        }
    }

    if (s.randomizeGate)
        randomizeFlag(*this, g, count, modulus, s.gateDensity, StepBits::gate);
    if (s.randomizeSlide)
        randomizeFlag(*this, g, count, modulus, s.slideDensity, StepBits::slide);
    if (s.randomizeAccent)
        randomizeFlag(*this, g, count, modulus, s.accentDensity, StepBits::accent);
}

}
