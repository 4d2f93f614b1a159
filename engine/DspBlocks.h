#pragma once
// Small per-sample building blocks shared by every voice model: the one-pole
// state with its anti-denormal offset, the Runge-Kutta ladder stage, the
// rational saturator and the half-band decimator of the double-rate filters.
// Everything here is allocation-free and safe to call on the audio thread.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/Relaxed.h"

namespace kov3 {

// Fourth-order Runge-Kutta step of dy/dt = k (x - y) over one sample, x held
// constant. Used instead of the exact exponential because the voice models
// were tuned against this integrator's slightly different pole positions.
//
// With x held, the four slopes a1..a4 collapse into one gain: the step is
// exactly y + (x - y) * (k - k^2/2 + k^3/6 - k^4/24). Evaluating that gain
// once per coefficient instead of the four dependent slopes per stage is
// what keeps a chain of ladder stages short; the two forms differ only in
// the last bits of rounding.
inline double rk4Gain(double k) noexcept
{
    return k * (1.0 - k * (0.5 - k * (0.16666666666666666 - k * 0.041666666666666664)));
}

inline double rk4Stage(double y, double x, double k) noexcept
{
    return y + (x - y) * rk4Gain(k);
}

// A double state plus a tiny offset added to whatever drives it. The offset
// flips sign on every use, so it averages out of the signal but keeps the
// state from ever decaying into subnormal numbers during silence (which would
// make every following multiply dozens of times slower on x86).
struct OnePole
{
    static constexpr double defaultOffset = 1e-5;

    double y = 0.0;
    double offset = defaultOffset;

    // Returns the offset for this use and flips it for the next one.
    inline double takeOffset() noexcept
    {
        const double o = offset;
        offset = -o;
        return o;
    }

    // y moves towards x by the fraction k.
    inline double move(double x, double k) noexcept
    {
        y = y + (x + takeOffset() - y) * k;
        return y;
    }

    // Held at a fixed target, a smoother settles into flipping between two
    // neighbouring values (the offset alternates). True when it is there:
    // two moves towards x bring back its very bits, so its moves can be
    // skipped; `next` is the value of the first move, after which it takes
    // turns with y. skipRestingMoves puts the state where `count` moves
    // would have left it.
    bool resting(double x, double k, double& next) const noexcept
    {
        OnePole probe = *this;
        next = probe.move(x, k);
        const double back = probe.move(x, k);
        std::uint64_t a, b;
        std::memcpy(&a, &back, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        return a == b;
    }

    void skipRestingMoves(double next, int count) noexcept
    {
        if (count & 1)
        {
            y = next;
            offset = -offset;
        }
    }

    // One Runge-Kutta stage update towards x with coefficient k.
    inline double rk4(double x, double k) noexcept
    {
        y = rk4Stage(y, x + takeOffset(), k);
        return y;
    }

    // The same update towards fixed + u * scale, for the gain = rk4Gain(k).
    // Everything but the u term is formed before u is known, so in a ladder
    // each stage waits on the previous one for a single multiply and add.
    inline double rk4Towards(double fixed, double u, double scale, double gain) noexcept
    {
        const double rest = y + (fixed + takeOffset() - y) * gain;
        y = rest + u * (scale * gain);
        return y;
    }
};

// Bit-for-bit equality (tells +0 from -0; a NaN equals its own bits).
inline bool sameBits(double a, double b) noexcept
{
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

inline bool sameBits(float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// pow(base, exponent) for the last two argument pairs asked for. A hit
// returns the very value pow gave for those bits, so the cache changes no
// result. Two entries, because a value smoothed towards a resting target
// with OnePole's alternating offset settles into flipping between two
// neighbouring doubles: a single entry would miss on every sample.
class PowerCache
{
public:
    inline double pow(double base, double exponent) noexcept
    {
        const std::uint64_t b = bitsOf(base), e = bitsOf(exponent);
        for (int i = 0; i < 2; ++i)
            if (filled[i] && b == baseBits[i] && e == exponentBits[i])
                return value[i];
        const int i = next;
        next ^= 1;
        filled[i] = true;
        baseBits[i] = b;
        exponentBits[i] = e;
        value[i] = std::pow(base, exponent);
        return value[i];
    }

    // Drops both entries (the next two calls evaluate pow).
    void forget() noexcept { filled[0] = filled[1] = false; }

private:
    static std::uint64_t bitsOf(double v) noexcept
    {
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    }

    std::uint64_t baseBits[2] = {}, exponentBits[2] = {};
    double value[2] = {};
    bool filled[2] = {};
    int next = 0;
};

// pow(base, exponent) for a value that retraces its path after every
// restart. An envelope set back to the same value and moved with the same
// coefficients passes through the same values, bit for bit, each time it
// starts, so a note asks for the powers the last note asked for. Entry n of
// a path keeps the arguments and the result of the n-th sample after the
// restart: a call whose arguments match them bit for bit takes the kept
// result, any other calls pow and keeps its result. Every value returned is
// pow's own for its arguments; a path that does not repeat only costs the
// comparison. There are two paths, as an envelope's alternating offset may
// start a note with either sign; beyond kLength samples after a restart
// every call goes to pow. The entries (768 KiB a path) exist only for the
// models that use them: without them every call goes to pow, which gives the
// same values.
class PathPowers
{
    struct Entry
    {
        double base = 0.0, exponent = 0.0, value = 1.0; // pow(0, 0) is 1
    };

public:
    static constexpr int kLength = 1 << 15;
    using Entries = std::unique_ptr<Entry[]>;

    // Allocates a set of entries: call off the audio thread.
    static Entries makeEntries() { return Entries(new Entry[2 * kLength]); }

    // Exchanges the entries with `other` (with the voice between two
    // renders; the old ones are freed by the caller, off the audio thread).
    // The paths start at the next restart.
    void swapEntries(Entries& other) noexcept
    {
        entries.swap(other);
        present = entries != nullptr;
        n = kLength;
    }

    // Safe to ask from any thread.
    bool hasEntries() const noexcept { return present; }

    // The value starts its path `path` (0 or 1) again.
    void restart(int path) noexcept
    {
        first = path != 0 ? kLength : 0;
        n = entries != nullptr ? 0 : kLength;
    }

    // The value moves on to the next sample of its path.
    void advance() noexcept
    {
        if (n < kLength)
            ++n;
    }

    inline double pow(double base, double exponent) noexcept
    {
        if (n >= kLength)
            return std::pow(base, exponent);
        Entry& e = entries[first + n];
        if (!sameBits(e.base, base) || !sameBits(e.exponent, exponent))
        {
            e.base = base;
            e.exponent = exponent;
            e.value = std::pow(base, exponent);
        }
        return e.value;
    }

private:
    Entries entries;
    Relaxed<bool> present { false };
    int first = 0;
    int n = kLength; // no path until the first restart
};

// Odd rational approximation of tanh-like clipping: exactly +-1 with zero
// slope at |v| = 3, so the curve is continuous and smooth at the joins.
// v stays in single precision; the division runs in double.
inline float saturate(float v) noexcept
{
    if (v < -3.0f)
        return -1.0f;
    if (v > 3.0f)
        return 1.0f;
    const float num = v * (v * v + 27.0f);
    const double den = 9.0 * v * v + 27.0;
    return static_cast<float>(num / den);
}

// 31-tap symmetric half-band low-pass that turns each pair of double-rate
// values into one output sample. The output is formed from the history
// before the current pair enters, which gives one output sample of latency.
class HalfBandDecimator
{
public:
    static constexpr int numTaps = 31;
    static constexpr double centreTap = 0.500705786852609;
    // Taps at distance 1, 3, ..., 15 from the centre; the even distances are zero.
    static constexpr double oddTaps[8] = {
        0.315941764435879,  -0.098015907472862, 0.050718561562229, -0.028676559233976,
        0.015947113970594,  -0.008242466596548, 0.003862478304199, -0.00188787839582,
    };

    HalfBandDecimator() noexcept { reset(); }

    void reset() noexcept
    {
        for (double& v : buffer)
            v = 0.0;
        pos = 0;
    }

    // Takes the pair newest first, as the render loops name it: second is the
    // later of the two double-rate values of this output sample (the second
    // filter call), first the earlier one.
    inline double process(double second, double first) noexcept
    {
        const double* z = buffer + pos; // z[0] is the newest history value
        double y = centreTap * z[15];
        y += oddTaps[0] * (z[14] + z[16]);
        y += oddTaps[1] * (z[12] + z[18]);
        y += oddTaps[2] * (z[10] + z[20]);
        y += oddTaps[3] * (z[8] + z[22]);
        y += oddTaps[4] * (z[6] + z[24]);
        y += oddTaps[5] * (z[4] + z[26]);
        y += oddTaps[6] * (z[2] + z[28]);
        y += oddTaps[7] * (z[0] + z[30]);

        // Newest-first ring written twice (at p and p + ringSize) so the
        // 31-value window is always contiguous and needs no wrap test.
        pos = (pos - 2) & (ringSize - 1);
        buffer[pos] = second;
        buffer[pos + 1] = first;
        buffer[pos + ringSize] = second;
        buffer[pos + 1 + ringSize] = first;
        return y;
    }

    // History value i (0 = newest), for inspection.
    double history(int i) const noexcept { return buffer[pos + i]; }

private:
    static constexpr int ringSize = 128; // power of two, >= numTaps
    static_assert((ringSize & (ringSize - 1)) == 0, "ring size must be a power of two");

    double buffer[2 * ringSize]; // 2048 bytes
    int pos = 0;                 // always even
};

static_assert(sizeof(double) * 256 == 2048, "decimator history is 2048 bytes");

} // namespace kov3
