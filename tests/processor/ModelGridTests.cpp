// Every engine model at every host rate the processor may be given, with the
// sound knobs at their corners, in both MIDI modes: the output must stay a
// finite signal under the limiter's ceiling, also across a model switch in
// the middle of a note.
//
// The whole grid (9 models x 13 rates x 32 corners x 2 lines, and every
// switch at every rate) takes minutes; by default each model and rate gets
// the two extreme corners and two more picked deterministically, so that
// every corner appears across the table. KOV3X_FULL_MODEL_GRID=1 runs all.
#include "tests/processor/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kov3test::makeProcessor;

const double kRates[] = { 8000.0,  11025.0, 16000.0, 22050.0, 24000.0,  32000.0, 40000.0,
                          44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int kRateCount = static_cast<int>(sizeof(kRates) / sizeof(kRates[0]));
constexpr int kModels = 9;
constexpr int kCorners = 32;         // cutoff, resonance, envmod, accent, decay at 0 or 1
constexpr float kCeiling = 0.99f;    // the output limiter's bound

bool fullGrid()
{
    const char* v = std::getenv("KOV3X_FULL_MODEL_GRID");
    return v != nullptr && *v != '\0' && *v != '0';
}

const char* const kCornerKnobs[5] = { "kParameterCutoff", "kParameterResonance", "kParameterEnvmod",
                                      "kParameterAccent", "kParameterDecay" };

std::string cornerName(int corner)
{
    std::string s;
    for (int k = 0; k < 5; ++k)
        s += std::string(k ? " " : "") + (kCornerKnobs[k] + 10) + "=" + ((corner >> k) & 1 ? "1" : "0");
    return s;
}

void setCorner(PluginProcessor& p, int corner)
{
    for (int k = 0; k < 5; ++k)
        p.parameters.getParameter(kCornerKnobs[k])->setValueNotifyingHost((corner >> k) & 1 ? 1.0f : 0.0f);
}

// Corners for one model and rate: all knobs down, all up, and two that walk
// through the others as the table goes on.
std::vector<int> cornersFor(int model, int rateIndex)
{
    if (fullGrid())
    {
        std::vector<int> all;
        for (int c = 0; c < kCorners; ++c)
            all.push_back(c);
        return all;
    }
    const int k = model * kRateCount + rateIndex;
    return { 0, kCorners - 1, 1 + (k * 2) % 30, 1 + (k * 2 + 1) % 30 };
}

struct Verdict
{
    bool finite = true;
    float peak = 0.0f;
    long firstBad = -1;
};

void judge(Verdict& v, const juce::AudioBuffer<float>& buffer, int n, long position)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float x = buffer.getSample(ch, i);
            if (!std::isfinite(x))
            {
                if (v.finite)
                    v.firstBad = position + i;
                v.finite = false;
            }
            else
                v.peak = std::max(v.peak, std::fabs(x));
        }
}

// A Note-mode line: accented notes, a legato note that slides, a jump of
// three octaves that slides, rests between.
std::vector<kov3test::TimedMidi> noteLine(double rate)
{
    auto at = [rate](double seconds) { return static_cast<int>(seconds * rate); };
    using M = juce::MidiMessage;
    return {
        { at(0.00), M::noteOn(1, 36, static_cast<juce::uint8>(127)) },
        { at(0.08), M::noteOn(1, 48, static_cast<juce::uint8>(100)) },
        { at(0.10), M::noteOff(1, 36) },
        { at(0.16), M::noteOff(1, 48) },
        { at(0.20), M::noteOn(1, 24, static_cast<juce::uint8>(127)) },
        { at(0.28), M::noteOn(1, 60, static_cast<juce::uint8>(127)) },
        { at(0.29), M::noteOff(1, 24) },
        { at(0.36), M::noteOff(1, 60) },
        { at(0.40), M::noteOn(1, 45, static_cast<juce::uint8>(127)) },
        { at(0.62), M::noteOff(1, 45) },
    };
}

// A Pattern-mode line: 16 steps, mostly accented, slides into wide leaps.
void fillPatternLine(PluginProcessor& p)
{
    kov3::Ver303Pattern& pat = p.synth->current();
    pat.setLength(16);
    for (int i = 0; i < 16; ++i)
    {
        std::uint16_t w = kov3::StepBits::gate;
        if (i % 4 != 3)
            w |= kov3::StepBits::accent;
        if (i % 3 == 1)
            w |= kov3::StepBits::slide;
        if (i % 2 == 1)
            w |= kov3::StepBits::up;
        pat.steps[i] = kov3::Ver303Pattern::withPitch(w, (i * 7) % 13);
    }
}

// Renders `seconds` of the model in one MIDI mode; the model may be changed
// once, between two blocks, `switchAt` samples in (when switchTo >= 0).
Verdict renderLine(int model, double rate, int corner, bool patternMode, double seconds, int switchTo = -1,
                   int switchAt = 0)
{
    auto p = makeProcessor(rate, 256);
    p->EmulationEngine = model;
    p->OutputClipping = 1;
    p->MidiMode = patternMode ? 0 : 1;
    setCorner(*p, corner);
    kov3::SimulatedTransport transport(180.0, rate);
    std::vector<kov3test::TimedMidi> events;
    if (patternMode)
    {
        fillPatternLine(*p);
        p->setPlayHead(&transport);
    }
    else
        events = noteLine(rate);

    Verdict v;
    const int frames = static_cast<int>(seconds * rate);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < frames;)
    {
        int n = std::min(256, frames - pos);
        if (switchTo >= 0 && pos < switchAt)
            n = std::min(n, switchAt - pos);
        if (switchTo >= 0 && pos == switchAt)
            p->EmulationEngine = switchTo;
        transport.samplePosition = pos;
        kov3test::processSpan(*p, buffer, midi, events, pos, n);
        judge(v, buffer, n, pos);
        pos += n;
    }
    p->setPlayHead(nullptr);
    return v;
}

TEST(ModelGrid, EveryModelRateAndKnobCornerStaysFiniteUnderTheCeiling)
{
    int renders = 0;
    for (int model = 0; model < kModels; ++model)
        for (int r = 0; r < kRateCount; ++r)
            for (int corner : cornersFor(model, r))
                for (bool patternMode : { false, true })
                {
                    const Verdict v = renderLine(model, kRates[r], corner, patternMode, 0.7);
                    ++renders;
                    EXPECT_TRUE(v.finite && v.peak <= kCeiling)
                        << "engine " << model << " at " << kRates[r] << " Hz, " << cornerName(corner)
                        << (patternMode ? ", pattern" : ", notes") << ": "
                        << (v.finite ? "peak " + std::to_string(v.peak)
                                     : "not finite from sample " + std::to_string(v.firstBad));
                }
    std::printf("[ model grid: %d renders%s ]\n", renders, fullGrid() ? " (full)" : "");
}

TEST(ModelGrid, SwitchingModelsInTheMiddleOfANoteStaysFinite)
{
    // Every pair, with the switch on an odd and an even sample; by default
    // each pair at one rate that changes along the table, all rates in the
    // full grid.
    for (int from = 0; from < kModels; ++from)
        for (int to = 0; to < kModels; ++to)
            for (int parity = 0; parity < 2; ++parity)
                for (int r = 0; r < kRateCount; ++r)
                {
                    if (!fullGrid() && r != (from * kModels + to + parity) % kRateCount)
                        continue;
                    const double rate = kRates[r];
                    // Inside the first, held note of the line (0 .. 0.10 s).
                    const int at = 2 * static_cast<int>(0.05 * rate) + parity;
                    const Verdict v = renderLine(from, rate, kCorners - 1, false, 0.2, to, at);
                    EXPECT_TRUE(v.finite && v.peak <= kCeiling)
                        << "engine " << from << " to " << to << " at sample " << at << ", " << rate << " Hz: "
                        << (v.finite ? "peak " + std::to_string(v.peak)
                                     : "not finite from sample " + std::to_string(v.firstBad));
                }
}

}
