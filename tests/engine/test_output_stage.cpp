#include "engine/OutputStage.h"
#include "engine/EmbeddedData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <vector>

namespace kov3 {
namespace {

using cd = std::complex<double>;

// A stage that passes the voice through untouched apart from its always-on
// DC blocker: flat volume, no correction, no noise, no limiter.
OutputStage plainStage(double rate = 44100.0)
{
    OutputStage s;
    s.prepare(rate);
    s.improvedEmulation = 0;
    s.volume = 1.0f;
    s.outputClipping = 0;
    s.vcaNoise = 0;
    s.engineVolume = 1.0f;
    return s;
}

void run(OutputStage& s, std::vector<float>& left, std::vector<float>* right = nullptr, int block = 512)
{
    for (size_t start = 0; start < left.size(); start += block)
    {
        const int n = static_cast<int>(std::min<size_t>(block, left.size() - start));
        s.process(left.data() + start, right ? right->data() + start : nullptr, n);
    }
}

// Lets the volume smoother and the ramps settle on the current inputs.
void settle(OutputStage& s)
{
    std::vector<float> silence(4096, 0.0f);
    run(s, silence);
}

std::vector<float> sine(double freq, double rate, int n, double amp)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(amp * std::sin(2.0 * M_PI * freq * i / rate));
    return x;
}

// Complex amplitude of `freq` in x[from, from + n).
cd toneOf(const std::vector<float>& x, int from, int n, double freq, double rate)
{
    cd acc = 0.0;
    for (int i = 0; i < n; ++i)
        acc += static_cast<double>(x[from + i]) * std::polar(1.0, -2.0 * M_PI * freq * (from + i) / rate);
    return acc * (2.0 / n);
}

// Steady-state gain of the stage for a sine, measured over a whole number of
// cycles after the slowest pole (the DC blocker, about 10000 samples) has died.
double measuredGain(OutputStage& s, double freq, double rate)
{
    const int settleSamples = static_cast<int>(2.5 * rate);
    const int cycles = static_cast<int>(std::ceil(freq * 1.0));
    const int n = static_cast<int>(std::lround(cycles * rate / freq));
    std::vector<float> x = sine(freq, rate, settleSamples + n, 0.5);
    run(s, x);
    return std::abs(toneOf(x, settleSamples, n, freq, rate)) / 0.5;
}

// Transfer function of "y moves towards x by k" at angular frequency w.
cd onePoleLowPass(double k, double w)
{
    return k / (1.0 - (1.0 - k) * std::polar(1.0, -w));
}

double rmsOf(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / (to - from));
}

bool bitEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---------------------------------------------------------------- noise table

std::vector<int> noiseTable()
{
    const EmbeddedBlob blob = findEmbeddedData("tb_dc_noise");
    std::vector<int> t;
    for (size_t i = 0; i + 1 < blob.size; i += 2)
    {
        const int bits = blob.data[i] | (blob.data[i + 1] << 8);
        t.push_back(bits >= 32768 ? bits - 65536 : bits);
    }
    return t;
}

TEST(NoiseTable, HasTheRecordedLengthRangeAndLevel)
{
    const EmbeddedBlob blob = findEmbeddedData("tb_dc_noise");
    ASSERT_NE(blob.data, nullptr);
    EXPECT_EQ(blob.size, 2u * 107100u);

    const std::vector<int> t = noiseTable();
    EXPECT_EQ(*std::min_element(t.begin(), t.end()), -148);
    EXPECT_EQ(*std::max_element(t.begin(), t.end()), 138);
    double sum = 0.0;
    for (int v : t)
        sum += static_cast<double>(v) * v;
    EXPECT_NEAR(std::sqrt(sum / t.size()), 22.3, 0.05);

    // The stage decodes the same little-endian values.
    OutputStage s;
    ASSERT_EQ(s.noiseLength(), 107100);
    for (int i : { 0, 1, 5000, 107099 })
        EXPECT_EQ(s.noiseSample(i), t[i]) << i;
}

TEST(NoiseTable, CarriesMainsHumAboveTheHiss)
{
    // The 2.43 s loop holds a whole number of cycles of the hum, so its
    // harmonics fall exactly on DFT bins (bin k = k * 44100 / 107100 Hz).
    const std::vector<int> t = noiseTable();
    const int n = static_cast<int>(t.size());
    auto binPower = [&](int k) {
        cd acc = 0.0;
        for (int i = 0; i < n; ++i)
            acc += static_cast<double>(t[i]) * std::polar(1.0, -2.0 * M_PI * k * i / n);
        return std::norm(acc);
    };
    // Strongest bin between 40 and 70 Hz must be a hum line well above the
    // hiss floor measured at bins between the harmonics.
    int humBin = 0;
    double humPower = 0.0;
    for (int k = 97; k <= 170; ++k)
        if (binPower(k) > humPower)
            humPower = binPower(k), humBin = k;
    double floor = 0.0;
    const int between[] = { 60, 150, 178, 240, 300 };
    for (int k : between)
        floor += binPower(k) / std::size(between);
    EXPECT_GT(humPower, 100.0 * floor);
    // Harmonics 2 and 3 stand out as well (buzz, not a pure tone).
    EXPECT_GT(binPower(2 * humBin), 10.0 * floor);
    EXPECT_GT(binPower(3 * humBin), 10.0 * floor);
}

// ---------------------------------------------------------------- frequency response

struct ResponseCase
{
    int improved;
    float bass, treble, highpass;
    double rate, freq;
};

TEST(OutputStage, LinearPathFollowsTheCorrectionAndHighpassCurves)
{
    const ResponseCase cases[] = {
        { 0, 0.5f, 0.5f, 0.0f, 44100.0, 1000.0 },  // DC blocker only: flat
        { 0, 0.5f, 0.5f, 0.0f, 44100.0, 1.0 },     // ... but it does cut 1 Hz
        { 0, 0.5f, 0.5f, 0.5f, 44100.0, 200.0 },   // corner around 220 Hz
        { 0, 0.5f, 0.5f, 0.5f, 96000.0, 200.0 },   // same corner in Hz at 96 kHz
        { 0, 0.5f, 0.5f, 1.0f, 44100.0, 100.0 },   // full travel: bass gone
        { 0, 0.5f, 0.5f, 1.0f, 48000.0, 8000.0 },
        { 1, 0.5f, 0.5f, 0.0f, 44100.0, 1000.0 },  // centred knobs: flat
        { 1, 1.0f, 0.5f, 0.0f, 44100.0, 40.0 },    // bass boost
        { 1, 0.0f, 0.5f, 0.0f, 96000.0, 40.0 },
        { 1, 0.5f, 1.0f, 0.0f, 44100.0, 10000.0 }, // treble boost
        { 1, 0.5f, 0.0f, 0.0f, 48000.0, 10000.0 }, // treble cut
        { 1, 0.8f, 0.2f, 0.3f, 88200.0, 300.0 },
    };
    for (const ResponseCase& c : cases)
    {
        OutputStage s = plainStage(c.rate);
        s.improvedEmulation = c.improved;
        s.bassBoost = c.bass;
        s.trebleBoost = c.treble;
        s.highpass = c.highpass;
        s.highpassSwitch = static_cast<int>(c.highpass);

        const double ts = 44100.0 / c.rate;
        const double w = 2.0 * M_PI * c.freq / c.rate;
        const double h = c.highpass;
        const double kHigh = 1.0 - std::pow(1.0 - (0.5 * h * h * h * h + 0.0001), ts);
        cd expected = 1.0 - onePoleLowPass(kHigh, w);
        if (c.improved)
        {
            const cd bassShelf = 1.0 + 4.0 * (c.bass - 0.5) * onePoleLowPass(1.0 - std::pow(0.99, ts), w);
            const cd trebleShelf = 1.0 + 2.0 * (c.treble - 0.5) * (1.0 - onePoleLowPass(1.0 - std::pow(2.0, -ts), w));
            expected *= bassShelf * trebleShelf;
        }
        const double gain = measuredGain(s, c.freq, c.rate);
        EXPECT_NEAR(gain, std::abs(expected), 2e-3 * std::abs(expected) + 1e-5)
            << "improved " << c.improved << " bass " << c.bass << " treble " << c.treble << " highpass "
            << c.highpass << " rate " << c.rate << " freq " << c.freq;
    }
}

TEST(OutputStage, HighpassCornerStaysPutInHertzAcrossRates)
{
    // Independent of the formula: the same knob cuts a 150 Hz tone by the
    // same amount whatever the sample rate.
    for (float knob : { 0.4f, 0.6f })
    {
        double gains[3];
        const double rates[3] = { 44100.0, 48000.0, 192000.0 };
        for (int r = 0; r < 3; ++r)
        {
            OutputStage s = plainStage(rates[r]);
            s.highpass = knob;
            gains[r] = measuredGain(s, 150.0, rates[r]);
        }
        EXPECT_LT(gains[0], 0.95) << knob; // the tone is really cut
        EXPECT_NEAR(gains[1], gains[0], 0.03) << knob;
        EXPECT_NEAR(gains[2], gains[0], 0.03) << knob;
    }
}

TEST(OutputStage, EveryHighpassSettingBlocksDc)
{
    for (float knob : { 0.0f, 0.3f, 1.0f })
    {
        OutputStage s = plainStage();
        s.highpass = knob;
        s.highpassSwitch = static_cast<int>(knob);
        std::vector<float> x(200000, 0.5f);
        run(s, x);
        EXPECT_LT(std::fabs(x.back()), 1e-3) << knob;
    }
}

TEST(OutputStage, HighpassSwitchAddsNothingToFullTravel)
{
    // The switch mirrors "Highpass at exactly 1.0"; the curve alone decides.
    std::vector<float> outs[2];
    for (int sw = 0; sw < 2; ++sw)
    {
        OutputStage s = plainStage();
        s.highpass = 1.0f;
        s.highpassSwitch = sw;
        outs[sw] = sine(60.0, 44100.0, 8192, 0.7);
        run(s, outs[sw]);
    }
    EXPECT_TRUE(bitEqual(outs[0], outs[1]));
}

// ---------------------------------------------------------------- limiter

std::vector<float> square(int n, int period, float amp)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = (i % period) < period / 2 ? amp : -amp;
    return x;
}

TEST(OutputStage, LimiterClipsAFullScaleSquareAtPointNineNine)
{
    OutputStage s = plainStage();
    s.outputClipping = 1;
    settle(s);
    const std::vector<float> in = square(44100, 100, 1.0f);
    std::vector<float> out = in;
    run(s, out);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i] > 0 ? 0.99f : -0.99f) << i;
}

TEST(OutputStage, WithoutLimiterValuesAboveOnePassUnchanged)
{
    OutputStage s = plainStage();
    s.outputClipping = 0;
    settle(s);
    const std::vector<float> in = square(44100, 100, 1.5f);
    std::vector<float> out = in;
    run(s, out);
    // Only the DC blocker touches it: it sags by well under 1 % per half cycle.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 0.01f) << i;
}

// ---------------------------------------------------------------- distortion

// Harmonics 2..6 relative to the fundamental.
double harmonicRatio(const std::vector<float>& x, int from, int n, double f0, double rate)
{
    const double fundamental = std::abs(toneOf(x, from, n, f0, rate));
    double harmonics = 0.0;
    for (int h = 2; h <= 6; ++h)
        harmonics += std::norm(toneOf(x, from, n, f0 * h, rate));
    return std::sqrt(harmonics) / fundamental;
}

struct DistortionCase
{
    int mode;
    float drive, distort;
    double minChange;    // RMS of (distorted - clean) relative to clean
    double minHarmonics; // harmonics 2..6 relative to the fundamental
};

TEST(OutputStage, DistortionModesStayBoundedAndChangeTheSound)
{
    // -20 dB of change is plainly audible; a 5 % mix still gives -30 dB.
    // From drive 0.5 up the shaper must add at least -30 dB of harmonics.
    const DistortionCase cases[] = {
        { 0, 0.0f, 0.3f, 0.1, 0.0 },   { 0, 0.0f, 1.0f, 0.1, 0.0 },   { 0, 0.5f, 0.3f, 0.1, 0.03 },
        { 0, 1.0f, 1.0f, 0.1, 0.03 },  { 1, 0.0f, 0.3f, 0.1, 0.0 },   { 1, 0.0f, 1.0f, 0.1, 0.0 },
        { 1, 0.5f, 0.3f, 0.1, 0.03 },  { 1, 1.0f, 1.0f, 0.1, 0.03 },  { 0, 0.3f, 0.05f, 0.03, 0.0 },
    };
    const double rate = 44100.0, f0 = 110.25; // 100 cycles in 40000 samples
    const int n = 60000, from = 20000, len = 40000;

    OutputStage cleanStage = plainStage();
    std::vector<float> clean = sine(f0, rate, n, 0.8);
    run(cleanStage, clean);
    EXPECT_LT(harmonicRatio(clean, from, len, f0, rate), 1e-3);

    std::vector<float> byMode[2];
    for (const DistortionCase& c : cases)
    {
        OutputStage s = plainStage();
        s.distortionMode = c.mode;
        s.drive = c.drive;
        s.distortion = c.distort;
        std::vector<float> out = sine(f0, rate, n, 0.8);
        run(s, out);

        // Input stays within 1; saturate then gives at most 2 (|sat(v)| <= |v|
        // and the make-up is 2 / G at drive 0), foldback at most 1.7, and the
        // decimator's absolute tap sum is about 1.55.
        for (float v : out)
        {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_LT(std::fabs(v), 3.2f);
        }
        std::vector<float> diff(n);
        for (int i = 0; i < n; ++i)
            diff[i] = out[i] - clean[i];
        EXPECT_GT(rmsOf(diff, from, n), c.minChange * rmsOf(clean, from, n))
            << "mode " << c.mode << " drive " << c.drive << " distort " << c.distort;
        EXPECT_GE(harmonicRatio(out, from, len, f0, rate), c.minHarmonics)
            << "mode " << c.mode << " drive " << c.drive << " distort " << c.distort;
        if (c.drive == 1.0f)
            byMode[c.mode] = out;
    }
    std::vector<float> modeDiff(n);
    for (int i = 0; i < n; ++i)
        modeDiff[i] = byMode[0][i] - byMode[1][i];
    EXPECT_GT(rmsOf(modeDiff, from, n), 0.1 * rmsOf(clean, from, n));
}

TEST(OutputStage, DistortionStartsFromTheCleanSignalAndRampsIn)
{
    // The distort ramp starts at the previous block's value (0), so the first
    // sample of the block that turns distortion on is still the clean one and
    // later samples depart from it.
    for (int mode : { 0, 1 })
    {
        OutputStage on = plainStage(), off = plainStage();
        on.drive = off.drive = 0.8f;
        on.distortionMode = off.distortionMode = mode;
        std::vector<float> warm = sine(220.0, 44100.0, 2048, 0.6);
        std::vector<float> warm2 = warm;
        run(on, warm);
        run(off, warm2);

        on.distortion = 1.0f;
        std::vector<float> a = sine(220.0, 44100.0, 256, 0.6), b = a;
        on.process(a.data(), nullptr, 256);
        off.process(b.data(), nullptr, 256);
        EXPECT_EQ(a[0], b[0]) << mode;
        EXPECT_GT(std::fabs(a[200] - b[200]), 1e-3) << mode;
    }
}

TEST(OutputStage, RampsEndEachBlockAtItsTargets)
{
    const int sizes[] = { 1, 3, 64, 777 };
    const float targets[][2] = { { 0.7f, 0.4f }, { 0.1f, 0.9f }, { 0.0f, 0.0f }, { 1.0f, 0.05f } };
    for (int size : sizes)
    {
        OutputStage s = plainStage();
        for (const auto& t : targets)
        {
            s.drive = t[0];
            s.distortion = t[1];
            std::vector<float> x = sine(300.0, 44100.0, size, 0.5);
            s.process(x.data(), nullptr, size);
            EXPECT_EQ(s.driveRamp, t[0]) << size;
            EXPECT_EQ(s.distortRamp, t[1]) << size;
        }
    }
}

// ---------------------------------------------------------------- noise floor

TEST(OutputStage, NoiseFadesInAQuarterSecondAfterTheVcaOpens)
{
    // Two stages differing only in where they read the recording: their
    // difference is fade^2 times the difference of two table stretches, the
    // thump cancels exactly. Dividing by the table difference gives the fade.
    const std::vector<int> table = noiseTable();
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        OutputStage a = plainStage(rate);
        a.vcaNoise = 1;
        a.vcaNoiseLevel = 0.2f;
        a.engineVolume = 0.0f;
        std::vector<float> closed(static_cast<int>(rate), 0.0f);
        run(a, closed, nullptr, 256);

        OutputStage b = a;
        b.noisePosition = (a.noisePosition + 30011) % a.noiseLength();
        const int startA = a.noisePosition, startB = b.noisePosition;

        a.engineVolume = b.engineVolume = 1.0f;
        const int n = static_cast<int>(0.5 * rate);
        std::vector<float> outA(n, 0.0f), outB(n, 0.0f);
        run(a, outA, nullptr, 256);
        run(b, outB, nullptr, 256);

        // Gain per table step once fully faded in.
        std::vector<double> ratio(n, NAN);
        for (int i = 0; i < n; ++i)
        {
            const int dt = table[(startA + i) % table.size()] - table[(startB + i) % table.size()];
            if (std::abs(dt) >= 20)
                ratio[i] = (static_cast<double>(outA[i]) - outB[i]) / dt;
        }
        std::vector<double> full;
        for (int i = static_cast<int>(0.35 * rate); i < n; ++i)
            if (!std::isnan(ratio[i]))
                full.push_back(ratio[i]);
        std::nth_element(full.begin(), full.begin() + full.size() / 2, full.end());
        const double unity = full[full.size() / 2];
        ASSERT_GT(unity, 0.0);

        int firstNonZero = -1;
        for (int i = 0; i < n && firstNonZero < 0; ++i)
            if (outA[i] != outB[i])
                firstNonZero = i;
        EXPECT_GE(firstNonZero, static_cast<int>(0.25 * rate)) << rate;
        EXPECT_LE(firstNonZero, static_cast<int>(0.253 * rate)) << rate;

        for (int i = 0; i < n; ++i)
        {
            if (std::isnan(ratio[i]))
                continue;
            const double t = i / rate, fade2 = ratio[i] / unity;
            if (t > 0.2785 && t < 0.2790)
                EXPECT_NEAR(fade2, 0.25, 0.03) << rate << " at " << t; // half way in amplitude
            if (t > 0.3000 && t < 0.3030)
                EXPECT_LT(fade2, 0.995) << rate << " at " << t; // not yet complete
            if (t > 0.3060)
                ASSERT_NEAR(fade2, 1.0, 1e-3) << rate << " at " << t; // complete by ~0.306 s
        }
    }
}

TEST(OutputStage, OpeningTheVcaGivesASlowPulse)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        OutputStage s = plainStage(rate);
        s.vcaNoise = 1;
        s.vcaNoiseLevel = 0.5f;
        s.engineVolume = 0.0f;
        std::vector<float> closed(static_cast<int>(3.0 * rate), 0.0f);
        run(s, closed, nullptr, 256);
        const float before = std::fabs(closed.back());

        s.engineVolume = 1.0f;
        // Before the recording fades in the output is the pulse alone.
        std::vector<float> out(static_cast<int>(0.24 * rate), 0.0f);
        run(s, out, nullptr, 256);
        float peak = 0.0f, steepest = 0.0f;
        for (size_t i = 1; i < out.size(); ++i)
        {
            peak = std::max(peak, std::fabs(out[i]));
            steepest = std::max(steepest, std::fabs(out[i] - out[i - 1]));
        }
        EXPECT_GT(peak, 0.01f) << rate;
        EXPECT_GT(peak, 100.0f * before) << rate;
        EXPECT_LT(steepest, 0.01f * peak) << rate; // a bump, not a click
    }
}

// ---------------------------------------------------------------- channels and blocks

OutputStage busyStage(int mode)
{
    OutputStage s = plainStage(48000.0);
    s.improvedEmulation = 1;
    s.bassBoost = 0.8f;
    s.trebleBoost = 0.3f;
    s.highpass = 0.2f;
    s.drive = 0.6f;
    s.distortion = 0.5f;
    s.distortionMode = mode;
    s.vcaNoise = 1;
    s.vcaNoiseLevel = 0.7f;
    s.outputClipping = 1;
    return s;
}

std::vector<float> saw(int n, int period, float amp)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amp * (2.0f * (i % period) / period - 1.0f);
    return x;
}

TEST(OutputStage, RightCopiesLeftAndMonoMatchesStereo)
{
    for (int mode : { 0, 1 })
    {
        OutputStage stereo = busyStage(mode);
        OutputStage mono = stereo;
        std::vector<float> left = saw(30000, 211, 1.2f), monoLeft = left;
        std::vector<float> right(left.size(), 123.0f);
        run(stereo, left, &right, 480);
        run(mono, monoLeft, nullptr, 480);
        EXPECT_TRUE(bitEqual(left, right)) << mode;
        EXPECT_TRUE(bitEqual(left, monoLeft)) << mode;
    }
}

TEST(OutputStage, OutputBitsDoNotDependOnBlockSize)
{
    for (int mode : { 0, 1 })
    {
        OutputStage warmed = busyStage(mode);
        std::vector<float> warm = saw(20000, 173, 0.9f);
        run(warmed, warm, nullptr, 1000); // ramps reach their targets

        const std::vector<float> in = saw(12000, 97, 0.9f);
        OutputStage whole = warmed;
        std::vector<float> reference = in;
        whole.process(reference.data(), nullptr, static_cast<int>(reference.size()));

        const int patterns[][5] = { { 1, 1, 1, 1, 1 }, { 7, 64, 333, 2, 1024 }, { 4096, 5, 17, 300, 1 } };
        for (const auto& p : patterns)
        {
            OutputStage s = warmed;
            std::vector<float> out = in;
            size_t start = 0;
            for (int k = 0; start < out.size(); ++k)
            {
                const int size = static_cast<int>(std::min<size_t>(p[k % 5], out.size() - start));
                s.process(out.data() + start, nullptr, size);
                start += size;
            }
            EXPECT_TRUE(bitEqual(out, reference)) << "mode " << mode << " first block " << p[0];
        }
    }
}

TEST(OutputStage, ARateChangeBetweenBlocksLeavesNoStaleCoefficient)
{
    // The processor just rewrites the rate inputs when the host rate changes.
    // Once the old states have died away the stage must sound exactly like
    // one that always ran at the new rate; a coefficient left at the old
    // rate (bass shelf, shaper interpolation) would keep them apart by far
    // more than the tolerance.
    for (int mode : { 0, 1 })
    {
        OutputStage moved = busyStage(mode);
        OutputStage always = busyStage(mode);
        moved.vcaNoise = always.vcaNoise = 0;
        always.prepare(96000.0);

        std::vector<float> a = saw(5000, 173, 0.9f), b = a;
        run(moved, a);
        run(always, b);
        moved.rateFactor = 44100.0 / 96000.0;
        moved.sampleRate = 96000.0;

        a = saw(40000, 173, 0.9f);
        b = a;
        run(moved, a);
        run(always, b);
        float worst = 0.0f;
        for (size_t i = a.size() - 2000; i < a.size(); ++i)
            worst = std::max(worst, std::fabs(a[i] - b[i]));
        EXPECT_LT(worst, 1e-4f) << mode;
    }
}

// Straight transcription of the stage's step list, one pass per step over the
// block and every power evaluated per sample, to prove that fusing the passes
// and caching the coefficients changes no bit.
struct ReferenceStage
{
    OnePole volume, bass, treble, low1, low2, highpass;
    float driveRamp = 0.0f, distortRamp = 0.0f, shaperState = 0.0f;
    HalfBandDecimator decimator;
    FloatOnePole engineVolume;
    int position = 0;
    OnePole rise, cut1, cut2, smooth;
    double kRise = 0.0, kCut1 = 0.0, kCut2 = 0.0, kSmooth = 0.0, counter = 0.0, pulse = 0.0;
    float gain = 0.0f;
    int armed = 1;

    void process(const OutputStage& in, const std::vector<int>& table, float* x, int n)
    {
        const double ts = in.rateFactor;
        if (in.improvedEmulation)
            for (int i = 0; i < n; ++i)
            {
                const double sb = bass.move(in.bassBoost, 0.1), st = treble.move(in.trebleBoost, 0.1);
                const double y = x[i] + 4.0 * (sb - 0.5) * low1.move(x[i], 1.0 - std::pow(0.99, ts));
                const double l2 = low2.move(y, 1.0 - std::pow(2.0, -ts));
                x[i] = static_cast<float>(y + 2.0 * (st - 0.5) * (y - l2));
            }
        const float dStep = (in.drive - driveRamp) / n, eStep = (in.distortion - distortRamp) / n;
        for (int i = 0; i < n; ++i)
        {
            const double hp = in.highpass;
            const double c = 0.5 * hp * hp * hp * hp + 0.0001;
            const double y = x[i] - highpass.move(x[i], 1.0 - std::pow(1.0 - c, ts));
            double out = y;
            if (in.distortion > 0.0f)
            {
                const float d = driveRamp, e = distortRamp;
                const double k = in.distortionMode == 0 ? 1.0 - std::pow(0.75, ts)
                                                        : 1.0 - std::pow(1.0 - (1.0 - 0.5 * d) * 0.5, ts);
                const double s = shaperState, t = in.shaperOffset;
                const double u1 = s + (y + t - s) * k;
                const double u2 = u1 + (y - t - u1) * k;
                shaperState = static_cast<float>(u2);
                double o1, o2;
                if (in.distortionMode == 0)
                {
                    const double g = 100.0 * d + 0.05 * (1.0 - d);
                    o1 = y * (1.0 - e) + e * saturate(static_cast<float>(g * u1)) * (2.0 * (8.0 * d + 1.0) / g);
                    o2 = o1 * (1.0 - e) + e * saturate(static_cast<float>(g * u2)) * (2.0 * (8.0 * d + 1.0) / g);
                }
                else
                {
                    const double f = ((1.0 - d) * 0.1 + d) * 10.0;
                    o1 = y * (1.0 - e) + 0.7 * e * std::sin(f * u1);
                    o2 = o1 * (1.0 - e) + 0.7 * e * std::sin(f * u2);
                }
                const double v = decimator.process(o2, o1);
                const double w = std::min(1.0, 10.0 * e);
                out = w * v + (1.0 - w) * o2;
            }
            x[i] = static_cast<float>(out);
            driveRamp += dStep;
            distortRamp += eStep;
        }
        driveRamp = in.drive;
        distortRamp = in.distortion;
        for (int i = 0; i < n; ++i)
        {
            const double v = volume.move(in.volume, 0.1);
            double noise = 0.0;
            if (in.vcaNoise)
            {
                const float sv = engineVolume.move(in.engineVolume, 0.1f);
                const double nv = table[position] * static_cast<double>(in.vcaNoiseLevel) * 10.0 * sv * 0.2 / 32767.0;
                position = position == static_cast<int>(table.size()) - 1 ? 0 : position + 1;
                const bool closed = in.engineVolume <= 1e-8f;
                if ((closed && armed == 1) || (!closed && armed == 0))
                {
                    pulse = closed ? 50.0 : 500.0;
                    gain = closed ? 1.0f : 0.5f;
                    armed = closed ? 0 : 1;
                    counter = 0.0;
                    kRise = 5e-05, kCut1 = 0.0002, kCut2 = 0.0002, kSmooth = 0.01;
                }
                const double a = rise.move(counter < pulse ? 1.0 : 0.0, kRise);
                const double b = a - cut1.move(a, kCut1);
                const double c = b - cut2.move(b, kCut2);
                const double d = smooth.move(c, kSmooth);
                const double r = std::clamp((counter - 0.25 * in.sampleRate) * 18.0 / in.sampleRate, 0.0, 1.0);
                counter += 1.0;
                noise = r * r * nv + 66.0 * in.vcaNoiseLevel * (d * gain);
            }
            double out = x[i] * v * v + noise;
            if (in.outputClipping)
                out = std::clamp(out, -0.99, 0.99);
            x[i] = static_cast<float>(out);
        }
    }
};

TEST(OutputStage, MatchesAStepByStepTranscriptionBitForBit)
{
    const std::vector<int> table = noiseTable();
    for (int mode : { 0, 1 })
        for (double rate : { 44100.0, 96000.0 })
        {
            OutputStage s = busyStage(mode);
            s.prepare(rate);
            ReferenceStage ref;
            // Knob moves between blocks exercise the ramps and the caches;
            // the volume steps close and reopen the VCA for the thump.
            const float drives[] = { 0.6f, 0.9f, 0.9f, 0.2f, 0.2f, 0.0f };
            const float distorts[] = { 0.5f, 0.05f, 1.0f, 0.0f, 0.3f, 0.3f };
            const float volumes[] = { 0.8f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f };
            const int sizes[] = { 512, 33, 1000, 257, 4096, 700 };
            std::vector<float> source = saw(20000, 149, 1.1f);
            size_t at = 0;
            for (int round = 0; round < 3; ++round)
                for (int b = 0; b < 6; ++b)
                {
                    s.drive = drives[b];
                    s.distortion = distorts[b];
                    s.volume = s.engineVolume = volumes[b];
                    s.highpass = 0.1f * b;
                    std::vector<float> mine(source.begin() + at % 10000, source.begin() + at % 10000 + sizes[b]);
                    std::vector<float> theirs = mine;
                    s.process(mine.data(), nullptr, sizes[b]);
                    ref.process(s, table, theirs.data(), sizes[b]);
                    ASSERT_TRUE(bitEqual(mine, theirs)) << "mode " << mode << " rate " << rate << " round " << round
                                                         << " block " << b;
                    at += sizes[b];
                }
        }
}

} // namespace
} // namespace kov3
