// Generates tb_dc_noise.bin, the idle output noise that the output stage
// loops under the voice when the VCA noise model is on.
//
// Format: 107100 signed 16-bit little-endian samples (214200 bytes), mono,
// 44.1 kHz, about 2.43 s. Values span exactly -148..138 (both extremes occur
// at least once) with an RMS of about 22.3, i.e. roughly -63 dBFS.
//
// Character: mains hum plus hiss, the way a bass synthesizer's output sounds
// with the VCA closed.
//   - Hum: a 49 Hz fundamental with a transformer-buzz series of harmonics
//     (odd ones strong, even ones from rectification weaker, rolling off
//     towards 2 kHz). 49 Hz rather than exactly 50 Hz so the loop holds a
//     whole number of cycles (119) and wraps without a click.
//   - Hiss: Gaussian white noise, band-limited to roughly 25 Hz .. 7 kHz with
//     a gentle pink tilt. The filters run twice round the loop and only the
//     second pass is kept, so the hiss is periodic in the table too.
//   - A few static crackles (short decaying bursts) give the recording its
//     occasional larger peaks.
// The sum is scaled so the RMS lands on 22.3; the few samples beyond about
// half the peak are stretched linearly so the extremes become exactly +138 and
// -148 (a real recording clipped asymmetrically by the output coupling).
//
// Usage: gen_tb_dc_noise [output-directory]   (default: data)
// The output is a pure function of the constants and the seed below.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int numSamples = 107100;
constexpr double sampleRate = 44100.0;
constexpr double humHz = 49.0; // 49 * 107100 / 44100 = 119 cycles
constexpr int maxValue = 138;
constexpr int minValue = -148;
constexpr double targetRms = 22.3;
constexpr std::uint64_t seed = 0x303DC0015EULL;

static_assert(static_cast<long long>(humHz) * numSamples % 44100 == 0, "hum must loop seamlessly");

// splitmix64: tiny, well mixed and identical on every platform.
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    double gaussian()
    {
        const double u1 = 1.0 - uniform(); // (0, 1], keeps log finite
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }
};

double rms(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / x.size());
}

std::vector<double> hum(Random& rng)
{
    std::vector<double> out(numSamples, 0.0);
    for (int h = 1; h <= 40; ++h)
    {
        const double level = (h % 2 == 1 ? 1.0 : 0.35) / std::pow(static_cast<double>(h), 1.1);
        const double phase = 2.0 * M_PI * rng.uniform();
        const double w = 2.0 * M_PI * humHz * h / sampleRate;
        for (int i = 0; i < numSamples; ++i)
            out[i] += level * std::sin(w * i + phase);
    }
    return out;
}

// One-pole low-pass run twice round the loop so its output is periodic.
void circularLowPass(std::vector<double>& x, double k)
{
    double y = 0.0;
    for (int pass = 0; pass < 2; ++pass)
        for (double& v : x)
        {
            y += (v - y) * k;
            if (pass == 1)
                v = y;
        }
}

void circularHighPass(std::vector<double>& x, double k)
{
    std::vector<double> low = x;
    circularLowPass(low, k);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] -= low[i];
}

std::vector<double> hiss(Random& rng)
{
    std::vector<double> white(numSamples);
    for (double& v : white)
        v = rng.gaussian();
    // Pink tilt: white plus two low-passed copies (about 300 Hz and 2 kHz).
    std::vector<double> low1 = white, low2 = white;
    circularLowPass(low1, 1.0 - std::exp(-2.0 * M_PI * 300.0 / sampleRate));
    circularLowPass(low2, 1.0 - std::exp(-2.0 * M_PI * 2000.0 / sampleRate));
    std::vector<double> out(numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[i] = 0.35 * white[i] + 2.0 * low1[i] + 0.8 * low2[i];
    circularLowPass(out, 1.0 - std::exp(-2.0 * M_PI * 7000.0 / sampleRate));
    circularHighPass(out, 1.0 - std::exp(-2.0 * M_PI * 25.0 / sampleRate));
    return out;
}

void addCrackles(std::vector<double>& x, Random& rng, double level)
{
    for (int c = 0; c < 7; ++c)
    {
        const int start = static_cast<int>(rng.uniform() * numSamples);
        const double sign = c % 2 == 0 ? -1.0 : 1.0;
        const double amp = level * (0.6 + 0.4 * rng.uniform());
        const double ringHz = 900.0 + 1500.0 * rng.uniform();
        for (int j = 0; j < 120; ++j)
        {
            const int i = (start + j) % numSamples;
            x[i] += sign * amp * std::exp(-j / 18.0) * std::cos(2.0 * M_PI * ringHz * j / sampleRate);
        }
    }
}

// Scales by `gain`, then stretches everything beyond half of each extreme so
// the largest sample lands exactly on maxValue and the smallest on minValue.
std::vector<int> quantise(const std::vector<double>& x, double gain, double hi, double lo)
{
    const double kneeHi = 0.5 * maxValue, kneeLo = 0.5 * minValue;
    std::vector<int> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = gain * x[i];
        if (v > kneeHi)
            v = kneeHi + (v - kneeHi) * (maxValue - kneeHi) / (gain * hi - kneeHi);
        else if (v < kneeLo)
            v = kneeLo + (v - kneeLo) * (minValue - kneeLo) / (gain * lo - kneeLo);
        out[i] = static_cast<int>(std::lround(v));
    }
    return out;
}

double rms(const std::vector<int>& x)
{
    double sum = 0.0;
    for (int v : x)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / x.size());
}

std::vector<int> build()
{
    Random rng{ seed };
    std::vector<double> h = hum(rng);
    std::vector<double> n = hiss(rng);
    const double humScale = 0.55 / rms(h), hissScale = 0.83 / rms(n);
    std::vector<double> x(numSamples);
    for (int i = 0; i < numSamples; ++i)
        x[i] = humScale * h[i] + hissScale * n[i];
    addCrackles(x, rng, 4.0);

    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= numSamples;
    double hi = -1e300, lo = 1e300;
    for (double& v : x)
    {
        v -= mean;
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
    }

    // RMS grows with the gain, so bisect for the target.
    double a = 1.0, b = 100.0;
    for (int it = 0; it < 80; ++it)
    {
        const double g = 0.5 * (a + b);
        (rms(quantise(x, g, hi, lo)) < targetRms ? a : b) = g;
    }
    return quantise(x, 0.5 * (a + b), hi, lo);
}

bool write(const std::string& path, const std::vector<int>& samples)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (int v : samples)
    {
        const std::uint16_t bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        const unsigned char bytes[2] = { static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8) };
        ok = ok && std::fwrite(bytes, 1, 2, f) == 2;
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "data";
    const std::vector<int> samples = build();
    int hi = samples[0], lo = samples[0];
    double sum = 0.0;
    for (int v : samples)
    {
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
        sum += v;
    }
    if (hi != maxValue || lo != minValue)
    {
        std::fprintf(stderr, "gen_tb_dc_noise: range %d..%d missed %d..%d\n", lo, hi, minValue, maxValue);
        return 1;
    }
    const std::string path = dir + "/tb_dc_noise.bin";
    if (!write(path, samples))
    {
        std::fprintf(stderr, "gen_tb_dc_noise: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s: %d samples, range %d..%d, rms %.3f, mean %.3f\n", path.c_str(), numSamples, lo, hi,
                rms(samples), sum / numSamples);
    return 0;
}
