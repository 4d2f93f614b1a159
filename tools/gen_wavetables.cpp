// Generator of the oscillator's four wavetable sets: wtsaw, wtsquare, wtxsaw
// and wtxsqu.
//
// File format (all little-endian, one file per field, written to data/):
//
//   <set>_map.bin      22050 x uint8   map[p] = cycle to play when the period is
//                                      p samples at 44.1 kHz (non-increasing in p;
//                                      map[0] is the highest cycle number)
//   <set>_lengths.bin  N x int32       number of samples of cycle t
//   <set>_offsets.bin  N x int32       first sample of cycle t in the data;
//                                      offsets[0] = 0, offsets[t+1] = offsets[t] + lengths[t]
//   <set>_data.bin     65536 x float32 all cycles back to back, the unused tail zero
//
// The number of cycles N of a set is the size of its lengths file / 4.
//
// How the cycles are made. Each cycle is one period of a model of the
// instrument's oscillator, "measured" at a period Q (samples at 44.1 kHz):
//
//   saw:    a falling capacitor ramp with a slightly curved charge, a short
//           reset spike of fixed duration and the output coupling high-pass, so
//           that long periods become a short spike followed by a slow decay and
//           short periods a plain saw;
//   square: the ramp through a transistor-like waveshaper (a skewed pulse:
//           gradual rise, abrupt fall at the ramp reset), then the same coupling
//           high-pass and the collector's low-pass.
//
// The waveform is evaluated on a dense grid, taken to harmonics with an FFT,
// filtered by the analog responses at the cycle's own harmonic frequencies,
// band-limited to the Nyquist frequency of that period (raised-cosine taper over
// the top quarter), stripped of DC and resynthesised at the cycle's stored
// length. A cycle is stored with round(Q) samples, but never fewer than the
// set's shortest length: measurements above the highest stored pitch are kept
// at that resolution (the reader works by phase, so the stored length does not
// change the pitch).
//
// Which periods were measured. The referenced ("selected") measurements are a
// sweep: the lowest pitch, a second one placed so that the switch to the lowest
// cycle falls exactly on the set's threshold, a warped-exponential run down to a
// top period of the dense part, and then every integer period down to the
// highest pitch. The map picks, for each integer period p below the threshold,
// the selected measurement whose period is nearest to p (ties to the longer one),
// so a selected cycle is played exactly at its own period. The remaining cycles
// are second takes at the period of a selected one (slightly different circuit
// values, as after warming up); they sit right after the cycle they repeat and
// the map does not use them. The warp of the sparse run is solved by bisection
// and the takes are shifted along the dense run so that every set has exactly
// its fixed cycle count, selected count, first and last length and total size.
//
// The output is deterministic: no clock, no unseeded randomness; the same
// binary writes the same bytes on every run.
//
// Usage: gen_wavetables [output directory]   (default: data)

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMapSize = 22050;
constexpr int kDataSize = 65536;
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kGrid = 16384; // evaluation points per cycle (power of two)

enum class Shape { Saw, Square };

struct CircuitValues
{
    Shape shape;
    double curve;        // saw: curvature of the capacitor ramp
    double spikeHeight;  // saw: height of the reset spike (ramp amplitude = 1)
    double spikeTime;    // saw: duration of the reset spike in seconds
    double shaperGain;   // square: slope of the waveshaper
    double shaperBias;   // square: turn-on point on the ramp (-1..1)
    double couplingHz;   // output coupling high-pass
    double lowpassHz;    // collector / output buffer low-pass
};

struct SetForm
{
    const char* name;
    CircuitValues circuit;
    int cycles;          // N
    int selected;        // cycles the map uses
    int firstLength;     // length of cycle 0
    int lastLength;      // shortest length
    int threshold;       // periods of this length and longer use cycle 0
    int totalSamples;
    int anchorCycle;     // cycle index that plays period 100, or -1
    int denseTop;        // period at which the run of integer periods starts
    int denseTopIndex;   // index of that measurement among the selected ones
};

// ---------------------------------------------------------------- layout

struct Layout
{
    std::vector<int> period;      // measured period Q of each cycle
    std::vector<int> length;      // stored length
    std::vector<int> take;        // 0 = selected measurement, 1.. = later take
    std::vector<uint8_t> map;
};

[[noreturn]] void fail(const std::string& msg)
{
    std::fprintf(stderr, "gen_wavetables: %s\n", msg.c_str());
    std::exit(1);
}

// Periods of the selected measurements for a given warp of the sparse run.
std::vector<int> selectedPeriods(const SetForm& s, double warp)
{
    const int k = s.selected;
    std::vector<int> q(k);
    q[0] = s.firstLength;
    q[1] = 2 * s.threshold - s.firstLength; // midpoint with cycle 0 = threshold
    const int top = s.denseTopIndex;
    const double a = std::log(static_cast<double>(q[1]));
    const double b = std::log(static_cast<double>(s.denseTop));
    for (int j = 2; j < top; ++j)
    {
        const double u = static_cast<double>(j - 1) / static_cast<double>(top - 1);
        q[j] = static_cast<int>(std::lround(std::exp(a + (b - a) * std::pow(u, warp))));
    }
    for (int j = top; j < k; ++j)
        q[j] = s.denseTop - (j - top);
    // Keep the sweep strictly decreasing after rounding.
    for (int j = top - 1; j >= 2; --j)
        q[j] = std::max(q[j], q[j + 1] + 1);
    for (int j = 2; j < top; ++j)
        if (q[j] >= q[j - 1])
            fail(std::string(s.name) + ": sparse run too crowded");
    return q;
}

int storedLength(const SetForm& s, int period) { return std::max(period, s.lastLength); }

// Second takes: how many follow each selected measurement. They go after the
// dense-run measurements (never after the last one, which must stay the
// highest cycle number), spread evenly, then shifted one step at a time along
// the run until the total size is exact.
std::vector<int> placeTakes(const SetForm& s, const std::vector<int>& q, bool exact, long& sum)
{
    const int k = s.selected;
    const int takes = s.cycles - k;
    std::vector<int> count(k, 0);
    const int first = s.denseTopIndex;
    const int last = k - 2;
    const int slots = last - first + 1;
    if (takes > 0 && slots <= 0)
        fail(std::string(s.name) + ": no room for second takes");
    std::vector<int> parent;
    for (int i = 0; i < takes; ++i)
    {
        const int pos = first + static_cast<int>((static_cast<long>(2 * i + 1) * slots) / (2 * takes));
        parent.push_back(pos);
    }
    auto total = [&]() {
        long t = 0;
        for (int j = 0; j < k; ++j)
            t += storedLength(s, q[j]);
        for (int p : parent)
            t += storedLength(s, q[p]);
        return t;
    };
    long diff = exact ? s.totalSamples - total() : 0;
    // Move takes towards longer (lower index) or shorter parents, one sample
    // at a time; a parent holds at most three takes.
    auto holders = [&](int pos) { return static_cast<int>(std::count(parent.begin(), parent.end(), pos)); };
    int guard = 0;
    while (diff != 0 && guard++ < 100000)
    {
        bool moved = false;
        for (size_t i = 0; i < parent.size() && diff != 0; ++i)
        {
            const size_t idx = (diff > 0) ? i : parent.size() - 1 - i;
            const int from = parent[idx];
            const int to = (diff > 0) ? from - 1 : from + 1;
            if (to < first || to > last || holders(to) >= 3)
                continue;
            const long delta = storedLength(s, q[to]) - storedLength(s, q[from]);
            if (delta == 0 || (diff > 0) != (delta > 0) || std::labs(delta) > std::labs(diff))
                continue;
            parent[idx] = to;
            diff -= delta;
            moved = true;
        }
        if (!moved)
            break;
    }
    for (int p : parent)
        ++count[p];
    sum = total();
    return count;
}

Layout buildLayout(const SetForm& s)
{
    // Bisection on the warp of the sparse run: a smaller warp drops faster
    // from the long periods and so shortens the set.
    double lo = 0.05, hi = 4.0;
    std::vector<int> q;
    std::vector<int> takes;
    long sum = 0;
    for (int it = 0; it < 80; ++it)
    {
        const double mid = 0.5 * (lo + hi);
        q = selectedPeriods(s, mid);
        takes = placeTakes(s, q, false, sum);
        if (sum > s.totalSamples)
            hi = mid;
        else
            lo = mid;
    }
    q = selectedPeriods(s, lo);
    takes = placeTakes(s, q, true, sum);
    std::printf("%-9s warp %.4f\n", s.name, lo);
    if (sum != s.totalSamples)
        fail(std::string(s.name) + ": cannot reach the total size, got " + std::to_string(sum));

    Layout out;
    std::vector<int> cycleOfSelected(s.selected);
    for (int j = 0; j < s.selected; ++j)
    {
        cycleOfSelected[j] = static_cast<int>(out.period.size());
        out.period.push_back(q[j]);
        out.length.push_back(storedLength(s, q[j]));
        out.take.push_back(0);
        for (int t = 1; t <= takes[j]; ++t)
        {
            out.period.push_back(q[j]);
            out.length.push_back(storedLength(s, q[j]));
            out.take.push_back(t);
        }
    }

    out.map.assign(kMapSize, 0);
    int j = 1;
    for (int p = s.threshold - 1; p >= 0; --p)
    {
        // Selected periods decrease with j: walk down while the next one is
        // strictly nearer (ties stay with the longer cycle).
        while (j + 1 < s.selected && std::abs(q[j + 1] - p) < std::abs(q[j] - p))
            ++j;
        out.map[p] = static_cast<uint8_t>(cycleOfSelected[j]);
    }
    return out;
}

// ---------------------------------------------------------------- waveforms

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = -2.0 * kPi / static_cast<double>(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> w(std::cos(ang * static_cast<double>(k)), std::sin(ang * static_cast<double>(k)));
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// The oscillator's static waveform over one cycle, before the linear stages.
double rawWave(const CircuitValues& c, double phase)
{
    if (c.shape == Shape::Saw)
    {
        // Falling ramp: full height right after the reset, sagging towards
        // the end as the capacitor current drops.
        const double r = 1.0 - 2.0 * phase;
        return r + c.curve * (r * r - 1.0 / 3.0);
    }
    const double r = 2.0 * phase - 1.0;
    return std::tanh(c.shaperGain * (r - c.shaperBias));
}

// A second take of the same period: the circuit has drifted slightly.
CircuitValues takeValues(CircuitValues c, int take)
{
    if (take == 0)
        return c;
    const double d = static_cast<double>(take);
    c.curve *= 1.0 + 0.06 * d;
    c.spikeHeight *= 1.0 - 0.05 * d;
    c.shaperBias += 0.012 * d;
    c.shaperGain *= 1.0 - 0.03 * d;
    c.couplingHz *= 1.0 + 0.04 * d;
    c.lowpassHz *= 1.0 - 0.03 * d;
    return c;
}

std::vector<double> renderCycle(const CircuitValues& c, int period, int length)
{
    std::vector<std::complex<double>> grid(kGrid);
    for (int m = 0; m < kGrid; ++m)
        grid[m] = rawWave(c, static_cast<double>(m) / kGrid);
    fft(grid);

    const double seconds = period / kRate;
    const double nyquistHarmonic = 0.5 * period;
    const int maxHarmonic = static_cast<int>(std::floor(nyquistHarmonic));
    std::vector<std::complex<double>> coef(maxHarmonic + 1);
    for (int n = 1; n <= maxHarmonic; ++n)
    {
        const double f = n / seconds;
        // grid[n] / kGrid is the e^{-j...} analysis coefficient of harmonic n.
        std::complex<double> x = grid[n] / static_cast<double>(kGrid);
        if (c.shape == Shape::Saw && c.spikeHeight != 0.0)
        {
            // Reset spike: an exponential of fixed duration, i.e. an impulse
            // of area height x time through a one-pole at 1 / (2 pi time).
            const double area = c.spikeHeight * c.spikeTime / seconds;
            x += area / std::complex<double>(1.0, 2.0 * kPi * f * c.spikeTime);
        }
        const std::complex<double> jf(0.0, f / c.couplingHz);
        x *= jf / (1.0 + jf);
        x /= std::complex<double>(1.0, f / c.lowpassHz);
        // Band limit for this period, raised-cosine over the top quarter.
        const double rel = n / nyquistHarmonic;
        double w = 1.0;
        if (rel > 0.75)
            w = 0.5 + 0.5 * std::cos(kPi * std::min(1.0, (rel - 0.75) / 0.25));
        coef[n] = x * w;
    }

    std::vector<double> cosT(length), sinT(length);
    for (int k = 0; k < length; ++k)
    {
        cosT[k] = std::cos(2.0 * kPi * k / length);
        sinT[k] = std::sin(2.0 * kPi * k / length);
    }
    std::vector<double> out(length, 0.0);
    for (int k = 0; k < length; ++k)
    {
        double v = 0.0;
        long idx = 0;
        for (int n = 1; n <= maxHarmonic; ++n)
        {
            idx += k;
            if (idx >= length)
                idx %= length;
            // x(t) = sum 2 Re(c_n e^{+j 2 pi n t})
            v += 2.0 * (coef[n].real() * cosT[idx] - coef[n].imag() * sinT[idx]);
        }
        out[k] = v;
    }
    // Remove the residual mean left by rounding.
    double mean = 0.0;
    for (double v : out)
        mean += v;
    mean /= length;
    for (double& v : out)
        v -= mean;
    return out;
}

// ---------------------------------------------------------------- checks and output

void check(bool ok, const SetForm& s, const char* what)
{
    if (!ok)
        fail(std::string(s.name) + ": " + what);
}

template <typename T>
void writeFile(const std::string& path, const std::vector<T>& v)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        fail("cannot write " + path);
    // The build machines are little-endian; write bytes explicitly so the
    // files stay little-endian anyway.
    std::vector<unsigned char> bytes(v.size() * sizeof(T));
    for (size_t i = 0; i < v.size(); ++i)
    {
        uint32_t u = 0;
        if constexpr (sizeof(T) == 1)
        {
            bytes[i] = static_cast<unsigned char>(v[i]);
            continue;
        }
        else
        {
            static_assert(sizeof(T) == 4, "4-byte fields only");
            std::memcpy(&u, &v[i], 4);
        }
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<unsigned char>((u >> (8 * b)) & 0xFF);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        fail("short write " + path);
    std::fclose(f);
}

void generate(const SetForm& s, const std::string& dir)
{
    const Layout lay = buildLayout(s);
    const int n = static_cast<int>(lay.length.size());

    std::vector<int32_t> lengths(n), offsets(n);
    int32_t pos = 0;
    for (int t = 0; t < n; ++t)
    {
        lengths[t] = lay.length[t];
        offsets[t] = pos;
        pos += lay.length[t];
    }

    std::vector<double> all(kDataSize, 0.0);
    for (int t = 0; t < n; ++t)
    {
        const std::vector<double> cyc = renderCycle(takeValues(s.circuit, lay.take[t]), lay.period[t], lay.length[t]);
        std::copy(cyc.begin(), cyc.end(), all.begin() + offsets[t]);
    }
    double peak = 0.0;
    for (double v : all)
        peak = std::max(peak, std::fabs(v));
    std::vector<float> data(kDataSize, 0.0f);
    for (int i = 0; i < pos; ++i)
        data[i] = static_cast<float>(all[i] * 0.84 / peak);

    // The fixed form of the set.
    check(n == s.cycles, s, "cycle count");
    check(pos == s.totalSamples, s, "total samples");
    check(lengths.front() == s.firstLength && lengths.back() == s.lastLength, s, "first/last length");
    for (int t = 1; t < n; ++t)
        check(lengths[t] <= lengths[t - 1], s, "lengths not non-increasing");
    for (int p = 1; p < kMapSize; ++p)
        check(lay.map[p] <= lay.map[p - 1], s, "map not non-increasing");
    check(lay.map[0] == n - 1, s, "map[0] is not the highest cycle");
    check(lay.map[s.threshold] == 0 && lay.map[s.threshold - 1] != 0, s, "threshold");
    if (s.anchorCycle >= 0)
        check(lay.map[100] == s.anchorCycle, s, "map[100]");
    std::vector<bool> used(n, false);
    for (uint8_t m : lay.map)
        used[m] = true;
    const int usedCount = static_cast<int>(std::count(used.begin(), used.end(), true));
    check(usedCount == s.selected, s, "selected count");

    writeFile(dir + "/" + s.name + "_map.bin", lay.map);
    writeFile(dir + "/" + s.name + "_lengths.bin", lengths);
    writeFile(dir + "/" + s.name + "_offsets.bin", offsets);
    writeFile(dir + "/" + s.name + "_data.bin", data);

    std::printf("%-9s cycles %d (%d used), lengths %d..%d, samples %d, map[0] %d, map[100] %d, cycle 0 from %d\n",
                s.name, n, usedCount, lengths.front(), lengths.back(), pos, lay.map[0], lay.map[100], s.threshold);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "data";

    //                          shape          curve spike  spikeT  gain  bias  coupling lowpass
    const CircuitValues saw   { Shape::Saw,    0.10, 0.50,  150e-6, 0.0,  0.0,  9.0,     9000.0 };
    const CircuitValues sqr   { Shape::Square, 0.0,  0.0,   0.0,    7.0, -0.06, 12.0,    6500.0 };
    const CircuitValues xsaw  { Shape::Saw,    0.14, 0.40,  180e-6, 0.0,  0.0,  7.5,     10500.0 };
    const CircuitValues xsqu  { Shape::Square, 0.0,  0.0,   0.0,    8.0, -0.02, 10.0,    7500.0 };

    // name, circuit, cycles, selected, first, last, threshold, total, anchor, dense top, its index
    const SetForm sets[] = {
        { "wtsaw",    saw,  181, 102, 2432, 48,  2220, 33640, 40, 100, 40 },
        { "wtsquare", sqr,  164, 110, 1320, 173, 1209, 42817, -1, 257, 25 },
        { "wtxsaw",   xsaw, 194, 120, 2522, 53,  2312, 50739, -1, 100, 66 },
        { "wtxsqu",   xsqu, 193, 118, 2519, 52,  2310, 48456, 53, 100, 53 },
    };
    for (const SetForm& s : sets)
        generate(s, dir);
    return 0;
}
