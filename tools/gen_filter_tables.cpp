// Generates the two 512-entry cutoff tables of the ladder filter:
//   septab.bin  feedback gain of the ladder against cutoff position
//   amptab.bin  output level correction against cutoff position
// Each is 512 little-endian float32 values, indexed by 256 x cutoff coefficient.
//
// The measured curve is known at every sixteenth index (0..400, then constant
// from 416 on). In between we use monotone piecewise-cubic Hermite (PCHIP)
// interpolation: it passes through the measured points bit-exactly, is
// smooth, never overshoots a neighbouring point and keeps equal neighbours
// flat, which plain cubic splines would not.
//
// Usage: gen_filter_tables [output-directory]   (default: data)
// The output is a pure function of the constants below.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int tableSize = 512;
constexpr int knotSpacing = 16;
constexpr int lastKnotIndex = 416; // entries from here to 511 are constant

// Values at indices 0, 16, ..., 416.
const float septabKnots[] = {
    0.518644f, 0.737712f, 0.979195f, 1.10423f, 1.21254f, 1.31843f, 1.43764f,
    1.55291f, 1.68831f, 1.82664f, 1.98567f, 2.15768f, 2.34031f, 2.53917f,
    2.7633f,  3.00684f,  3.25875f,  3.52443f, 3.65545f, 3.40865f, 3.14524f,
    2.84281f, 2.62274f, 2.46702f, 2.3804f,  2.29378f, 2.28295f,
};
const float amptabKnots[] = {
    0.10859f, 0.651683f, 0.988516f, 1.18357f, 1.24311f, 1.35656f, 1.35656f,
    1.55105f, 1.55105f,  1.79417f,  1.79417f, 1.95624f, 2.24797f, 2.31538f,
    2.60267f, 2.95653f,  3.29747f,  3.42815f, 3.51216f, 3.32734f, 2.83076f,
    3.21154f, 2.81795f,  2.69129f,  2.75691f, 2.82252f, 2.83073f,
};
constexpr int numKnots = sizeof(septabKnots) / sizeof(septabKnots[0]);
static_assert(numKnots == lastKnotIndex / knotSpacing + 1, "one knot per sixteenth index up to 416");
static_assert(sizeof(amptabKnots) == sizeof(septabKnots), "both tables share the knot grid");

double sign(double v) { return (v > 0.0) - (v < 0.0); }

// Fritsch-Carlson style derivatives on a uniform grid (as in Moler's pchip):
// zero at local extrema and flat segments, weighted harmonic mean otherwise.
std::vector<double> pchipSlopes(const std::vector<double>& y, double h)
{
    const size_t n = y.size();
    std::vector<double> delta(n - 1), d(n, 0.0);
    for (size_t k = 0; k + 1 < n; ++k)
        delta[k] = (y[k + 1] - y[k]) / h;

    for (size_t k = 1; k + 1 < n; ++k)
    {
        if (sign(delta[k - 1]) * sign(delta[k]) > 0.0)
            d[k] = 2.0 / (1.0 / delta[k - 1] + 1.0 / delta[k]); // equal spacing
    }

    auto endSlope = [](double d0, double d1) {
        double s = (3.0 * d0 - d1) / 2.0;
        if (sign(s) != sign(d0))
            s = 0.0;
        else if (sign(d0) != sign(d1) && std::fabs(s) > std::fabs(3.0 * d0))
            s = 3.0 * d0;
        return s;
    };
    d[0] = endSlope(delta[0], delta[1]);
    d[n - 1] = endSlope(delta[n - 2], delta[n - 3]);
    return d;
}

std::vector<float> buildTable(const float* knots)
{
    // The constant tail becomes one more knot at 511 (spacing differs), so
    // handle it separately: the interpolated part covers 0..416 only.
    std::vector<double> y(knots, knots + numKnots);
    std::vector<double> d = pchipSlopes(y, knotSpacing);
    d[numKnots - 1] = 0.0; // the curve enters the flat tail with zero slope

    std::vector<float> table(tableSize);
    for (int k = 0; k + 1 < numKnots; ++k)
    {
        const double h = knotSpacing;
        table[k * knotSpacing] = knots[k];
        for (int j = 1; j < knotSpacing; ++j)
        {
            const double s = j / h;
            const double h00 = (1.0 + 2.0 * s) * (1.0 - s) * (1.0 - s);
            const double h10 = s * (1.0 - s) * (1.0 - s);
            const double h01 = s * s * (3.0 - 2.0 * s);
            const double h11 = s * s * (s - 1.0);
            const double v = h00 * y[k] + h10 * h * d[k] + h01 * y[k + 1] + h11 * h * d[k + 1];
            table[k * knotSpacing + j] = static_cast<float>(v);
        }
    }
    for (int i = lastKnotIndex; i < tableSize; ++i)
        table[i] = knots[numKnots - 1];
    return table;
}

bool writeTable(const std::string& path, const std::vector<float>& table)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (float v : table)
    {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof v, "float32 expected");
        std::memcpy(&bits, &v, sizeof bits);
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(bits),
            static_cast<unsigned char>(bits >> 8),
            static_cast<unsigned char>(bits >> 16),
            static_cast<unsigned char>(bits >> 24),
        };
        ok = ok && std::fwrite(bytes, 1, 4, f) == 4;
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "data";
    const bool ok = writeTable(dir + "/septab.bin", buildTable(septabKnots))
                    && writeTable(dir + "/amptab.bin", buildTable(amptabKnots));
    if (!ok)
    {
        std::fprintf(stderr, "gen_filter_tables: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("wrote %s/septab.bin and %s/amptab.bin (%d floats each)\n", dir.c_str(), dir.c_str(), tableSize);
    return 0;
}
