#include "engine/Filter303.h"

#include "engine/EmbeddedData.h"

#include <cmath>
#include <cstring>

namespace kov3 {

namespace {

bool copyTable(const char* name, float* dst)
{
    const EmbeddedBlob blob = findEmbeddedData(name);
    if (blob.data == nullptr || blob.size != FilterTables::size * sizeof(float))
        return false;
    // The data files are little-endian float32, as is every target we build for.
    std::memcpy(dst, blob.data, blob.size);
    return true;
}

// x^16 and x^5 as powf gives them, from products in double. The products
// come within a few roundings of the exact power (relative error below
// 2^-50), so when the band of 2^-30 around them rounds to one float, that
// float is the exact power correctly rounded, and powf gives the same;
// where the band holds a rounding boundary (about one value in fifty),
// powf's last bit may differ from the correct one, and powf itself is
// asked. The results equal powf's for every float (all 2^32 checked
// against the C library we build with).
inline float powfFromBand(double product, float x, float exponent) noexcept
{
    const double band = std::fabs(product) * 0x1p-30;
    const float below = static_cast<float>(product - band), above = static_cast<float>(product + band);
    return below == above ? below : std::pow(x, exponent);
}

inline float pow16(float x) noexcept
{
    const double x2 = static_cast<double>(x) * x; // exact
    const double x4 = x2 * x2, x8 = x4 * x4;
    return powfFromBand(x8 * x8, x, 16.0f);
}

inline float pow5(float x) noexcept
{
    const double x2 = static_cast<double>(x) * x; // exact
    const double x4 = x2 * x2;
    return powfFromBand(x4 * x, x, 5.0f);
}

// Everything of a call that depends only on its control inputs, not on the
// signal: the terms of cc but its inputs and model flag.
template <bool model2013>
inline void formCoeffs(FilterState::CallCoeffs& cc, const FilterTables& tables, float c, float r,
                       const FilterRateCoeffs& rc, float resonanceScale) noexcept
{
    if (!model2013)
        r = vcf303Resonance(rc, r, c);

    const float g = FilterTables::lookup(tables.septab, septabPosition(rc, c)) * resonanceScale
                    * (2.0f * c + (1.0f - 2.0f * c) * 1.05f);
    const float h = 0.3f * pow16(1.0f - c) + r;

    float d = 0.6f;
    if (model2013)
    {
        // More drive into the saturators as the filter opens.
        d = 2.3f * c + 0.01f;
        d = d < 0.6f ? 0.6f : (d > 1.2f ? 1.2f : d);
    }

    float gainTarget;
    if (model2013)
    {
        const float a = FilterTables::lookup(tables.amptab, 256.0f * c);
        gainTarget = 2.0f * (0.8f * a * h + (1.0f - h) * (0.75f * c + 0.25f) * 0.8f);
    }
    else
    {
        const float m = 23.599592208862305f * c * c * c - 8.332023620605469f * c * c * c * c
                        - 20.239755630493164f * c * c + 8.029783248901367f * c + 0.19710253179073334f;
        gainTarget = 2.0f * ((0.55f * m * (1.0f - c) + c) * h + (0.45f * m * (1.0f - c) + 0.45f * c) * (1.0f - h))
                     * (((1.0f - c) * 1.5f + c) * h + (1.0f - h));
    }

    // pow(x, 1) is exactly x, so 44.1 kHz needs no call. The 2013 model at
    // 88.2 kHz (engine mode 5 under a 44.1 kHz host) takes a square root
    // every sample: sqrt rounds correctly where pow may be an ulp off, and
    // costs a single instruction instead of a call.
    const double open = 1.0 - static_cast<double>(c);
    double power;
    if (rc.timeScale == 1.0f)
        power = open;
    else if (model2013 && rc.timeScale == 0.5f && !rc.rootByPow)
        power = std::sqrt(open);
    else
        power = std::pow(open, static_cast<double>(rc.timeScale));
    cc.k = 1.0 - power;
    cc.g = g;
    cc.h = h;
    cc.d = d;
    cc.gainTarget = gainTarget;
    cc.outputScale = 1.0f + 0.5f * pow5(c) * h;
}

// The terms of a call, kept with their inputs. Both calls of an output
// sample share these inputs, so the second call reuses the first one's
// result and skips the three pow evaluations.
template <bool model2013>
inline const FilterState::CallCoeffs& callCoeffs(FilterState& s, const FilterTables& tables, float c, float r,
                                                 const FilterRateCoeffs& rc) noexcept
{
    FilterState::CallCoeffs& cc = s.coeffs;
    if (cc.inputs.holds(c, r, rc, s.resonanceScale, &tables) && cc.model2013 == model2013)
        return cc;
    cc.model2013 = model2013;
    formCoeffs<model2013>(cc, tables, c, r, rc, s.resonanceScale);
    return cc;
}

template <bool model2013>
inline float runLadders(FilterState& s, const FilterTables& tables, float x, float c, float r,
                        const FilterRateCoeffs& rc, double resoTrim) noexcept
{
    const FilterState::CallCoeffs& cc = callCoeffs<model2013>(s, tables, c, r, rc);
    const double k = cc.k;
    const float g = cc.g, h = cc.h, d = cc.d;

    OnePole* st = s.stage;

    // Saturating ladder, fed back from its own fourth stage.
    st[0].rk4(x - (1.0 + 0.05 * resoTrim) * (s.feedbackSat * h * g), k);
    st[1].rk4(saturate(d * static_cast<float>(st[0].y)) / d, k);
    st[2].rk4(saturate(d * static_cast<float>(st[1].y)) / d, k);
    if (model2013)
        st[3].rk4(saturate(d * static_cast<float>(st[2].y)) / d, k);
    else
        st[3].rk4(static_cast<float>(st[2].y), k);
    s.feedbackSat = static_cast<float>(st[3].y);

    // Linear ladder.
    st[4].rk4(x - g * (s.feedbackLin * h), k);
    st[5].rk4(static_cast<float>(st[4].y), k);
    st[6].rk4(static_cast<float>(st[5].y), k);
    st[7].rk4(static_cast<float>(st[6].y), k);
    s.feedbackLin = static_cast<float>(st[7].y);

    s.outputGain.move(cc.gainTarget, rc.gainSmoothing);

    // Resonant (saturating) and clean (linear) ladders cross-fade with h^2.
    const double h2 = h * h;
    double blend;
    if (model2013)
        blend = h2 * (c * (0.2 * st[3].y + 0.8 * st[2].y) + (1.0 - c) * st[3].y)
                + (1.0 - h2) * (0.3 * st[7].y + 0.7 * st[6].y);
    else
        blend = h2 * (c * (0.75 * st[3].y + 0.25 * st[2].y) + (1.0 - c) * st[3].y)
                + (1.0 - h2) * (0.25 * st[5].y + 0.75 * st[6].y);

    return static_cast<float>(cc.outputScale * blend * s.outputGain.y);
}

// The pair's control terms: the single call's values, with the integer
// powers as products and the blend's constant factors gathered per stage.
inline const FilterState::PairCoeffs& pairCoeffs(FilterState& s, const FilterTables& tables, float c, float r,
                                                 const FilterRateCoeffs& rc) noexcept
{
    FilterState::PairCoeffs& pc = s.pair;
    if (pc.inputs.holds(c, r, rc, s.resonanceScale, &tables))
        return pc;

    r = vcf303Resonance(rc, r, c);
    const float g = FilterTables::lookup(tables.septab, septabPosition(rc, c)) * s.resonanceScale
                    * (2.0f * c + (1.0f - 2.0f * c) * 1.05f);
    const float o = 1.0f - c, o2 = o * o, o4 = o2 * o2, o8 = o4 * o4;
    const float h = 0.3f * (o8 * o8) + r;
    const float c2 = c * c;
    const float m = 23.599592208862305f * c2 * c - 8.332023620605469f * c2 * c2 - 20.239755630493164f * c2
                    + 8.029783248901367f * c + 0.19710253179073334f;
    pc.gainTarget = 2.0f * ((0.55f * m * (1.0f - c) + c) * h + (0.45f * m * (1.0f - c) + 0.45f * c) * (1.0f - h))
                    * (((1.0f - c) * 1.5f + c) * h + (1.0f - h));

    const double open = 1.0 - static_cast<double>(c);
    pc.gain = rk4Gain(1.0 - (rc.timeScale == 1.0f ? open : std::pow(open, static_cast<double>(rc.timeScale))));
    pc.gh = static_cast<double>(g) * h;

    const double outputScale = 1.0f + 0.5f * (c2 * c2 * c) * h;
    const double h2 = h * h;
    pc.w3 = outputScale * h2 * 0.25 * c;
    pc.w4 = outputScale * h2 * (0.75 * c + (1.0 - c));
    pc.w6 = outputScale * (1.0 - h2) * 0.25;
    pc.w7 = outputScale * (1.0 - h2) * 0.75;
    return pc;
}

// One vcf303 call in the folded form: the feedback gains and 1 / drive sit
// in the stage scales, so each stage waits on its predecessor for a single
// multiply and add.
inline float pairLadder(FilterState& s, const FilterState::PairCoeffs& pc, double x, double satFeedback,
                        double linFeedback, double gainSmoothing) noexcept
{
    constexpr float drive = 0.6f;
    constexpr double invDrive = 1.0 / static_cast<double>(drive);
    const double p = pc.gain;
    OnePole* st = s.stage;
    st[0].rk4Towards(x, s.feedbackSat, satFeedback, p);
    st[1].rk4Towards(0.0, saturate(drive * static_cast<float>(st[0].y)), invDrive, p);
    st[2].rk4Towards(0.0, saturate(drive * static_cast<float>(st[1].y)), invDrive, p);
    st[3].rk4Towards(0.0, static_cast<float>(st[2].y), 1.0, p);
    s.feedbackSat = static_cast<float>(st[3].y);
    st[4].rk4Towards(x, s.feedbackLin, linFeedback, p);
    st[5].rk4Towards(0.0, static_cast<float>(st[4].y), 1.0, p);
    st[6].rk4Towards(0.0, static_cast<float>(st[5].y), 1.0, p);
    st[7].rk4Towards(0.0, static_cast<float>(st[6].y), 1.0, p);
    s.feedbackLin = static_cast<float>(st[7].y);

    s.outputGain.move(pc.gainTarget, gainSmoothing);
    const double blend = pc.w3 * st[2].y + pc.w4 * st[3].y + pc.w6 * st[5].y + pc.w7 * st[6].y;
    return static_cast<float>(blend * s.outputGain.y);
}

} // namespace

bool FilterTables::loadEmbedded() noexcept
{
    float sep[size], amp[size];
    if (!copyTable("septab", sep) || !copyTable("amptab", amp))
        return false;
    std::memcpy(septab, sep, sizeof septab);
    std::memcpy(amptab, amp, sizeof amptab);
    return true;
}

const FilterTables& embeddedFilterTables() noexcept
{
    static const FilterTables tables = [] {
        FilterTables t;
        t.loadEmbedded();
        return t;
    }();
    return tables;
}

FilterRateCoeffs FilterRateCoeffs::make(float timeScale) noexcept
{
    FilterRateCoeffs rc;
    rc.timeScale = timeScale;
    // Above about 71.1 kHz the double-rate ladder needs a lower table
    // position (and vcf303 less resonance) to keep its 44.1 kHz character.
    rc.reduceResonance = timeScale < 0.62f;
    const float q = rc.reduceResonance ? 0.6f : 0.64f;
    // m is 1 at 44.1 kHz and 0 at 96 kHz; the position factor moves from 1 to q.
    // Below 44.1 kHz m would pass 1 and push the factor above 1, which makes a
    // fully resonant, open ladder run away; hold it at its 44.1 kHz value.
    float m = (timeScale - 0.459375f) / 0.540625f;
    if (m > 1.0f)
        m = 1.0f;
    rc.positionScale = (1.0f - m) * q + m;
    // 1 - 0.1f evaluated in double.
    rc.gainSmoothing = 1.0 - std::pow(0.8999999985098839, static_cast<double>(timeScale));
    return rc;
}

void FilterState::zeroStages() noexcept
{
    for (OnePole& p : stage)
        p.y = 0.0;
}

void FilterState::zeroStagesAndFeedback() noexcept
{
    zeroStages();
    feedbackSat = 0.0f;
    feedbackLin = 0.0f;
}

float cutoffTarget(float controlVoltage) noexcept
{
    float p = controlVoltage;
    if (!(p > 0.0f)) // also maps NaN to a closed filter
        p = 0.0f;
    if (p > 1.4f)
        p = 1.4f;
    if (p > 0.912f)
        p = 0.912f;
    double t = std::exp(5.0 * p + 5.0) / 22050.0 - 0.0105;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return static_cast<float>(t * 1.44);
}

float vcf303(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
             const FilterRateCoeffs& rc, double resoTrim) noexcept
{
    return runLadders<false>(s, tables, input, cutoff, resonance, rc, resoTrim);
}

float vcf303(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
             float timeScale, double resoTrim) noexcept
{
    return runLadders<false>(s, tables, input, cutoff, resonance, FilterRateCoeffs::make(timeScale), resoTrim);
}

float vcf303_2013(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
                  const FilterRateCoeffs& rc, double resoTrim) noexcept
{
    return runLadders<true>(s, tables, input, cutoff, resonance, rc, resoTrim);
}

float vcf303_2013(FilterState& s, const FilterTables& tables, float input, float cutoff, float resonance,
                  float timeScale, double resoTrim) noexcept
{
    return runLadders<true>(s, tables, input, cutoff, resonance, FilterRateCoeffs::make(timeScale), resoTrim);
}

double vcf303Twice(FilterState& s, const FilterTables& tables, HalfBandDecimator& decimator, double input,
                   float cutoff, float resonance, const FilterRateCoeffs& rc, double resoTrim) noexcept
{
    const FilterState::PairCoeffs& pc = pairCoeffs(s, tables, cutoff, resonance, rc);
    const double x = static_cast<float>(input);
    const double linFeedback = -pc.gh;
    const double satFeedback = -(1.0 + 0.05 * resoTrim) * pc.gh;
    const float first = pairLadder(s, pc, x, satFeedback, linFeedback, rc.gainSmoothing);
    const float second = pairLadder(s, pc, x, satFeedback, linFeedback, rc.gainSmoothing);
    return decimator.process(second, first);
}

Ladder2013Terms vcf303_2013Terms(const FilterState& s, const FilterTables& tables, float cutoff, float resonance,
                                 const FilterRateCoeffs& rc) noexcept
{
    // Formed afresh: the cutoff moves every sample, so the single call's
    // cache would only be compared and refilled.
    FilterState::CallCoeffs cc;
    formCoeffs<true>(cc, tables, cutoff, resonance, rc, s.resonanceScale);
    Ladder2013Terms t;
    t.p = rk4Gain(cc.k);
    t.g = cc.g;
    t.h = cc.h;
    t.d = cc.d;
    t.gainTarget = cc.gainTarget;
    t.outputScale = cc.outputScale;
    return t;
}

} // namespace kov3
