/*
 * Tests that the processor's parameter list matches parameterTable in order, ID, name and default,
 * and that the text converters format and parse values, including through the host's
 * getValueForText path. They also check that the highpass switch engages only at full scale and
 * that each value reaches the voice and output stage fields at the next block. Each test builds
 * processors with makeProcessor and reads engine fields only after renderLeft has rendered a
 * block, since parameter values reach the engine only then.
 */
#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>

using namespace kov3;

TEST(Parameters, TableOrderIdsNamesAndDefaults)
{
    auto p = kov3test::makeProcessor();
    const auto& params = p->getParameters();
    // ASSERT rather than EXPECT, so the indexed loop below never reads past the end of params when
    // the count is wrong.
    ASSERT_EQ(params.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        // The ID and default checks need the RangedAudioParameter interface; ASSERT_NE stops the
        // test before a null pointer would be dereferenced.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), parameterTable[i].id) << i;
        EXPECT_EQ(ranged->getName(64), parameterTable[i].name) << i;
        EXPECT_FLOAT_EQ(ranged->getDefaultValue(), parameterTable[i].defaultValue) << i;
    }
    // Pins the two displayed names that differ from their enum names, such as kVCOFlutter showing
    // as "VCO Shift".
    EXPECT_EQ(params[kDistortMode]->getName(64), "Dist Mode");
    EXPECT_EQ(params[kVCOFlutter]->getName(64), "VCO Shift");
}

TEST(Parameters, TextConverters)
{
    // Each case pairs a parameter index and a normalised value with the exact text getText must
    // return. The tuning cases fit (value − 0.5) × 24 semitones: 0.25 gives −6, 0.5 gives 0 and
    // 1.0 gives +12.
    struct Case { int index; float value; const char* text; };
    const Case shown[] = {
        { kTuning, 0.25f, "-6.0 semitones" },
        { kTuning, 0.5f, "+0.0 semitones" },
        { kTuning, 1.0f, "+12.0 semitones" },
        { kCutoff, 0.5f, "0.50" },
        { kWaveform, 0.0f, "303 Saw" },
        { kWaveform, 1.0f, "303 Square" },
        { kDistortMode, 0.0f, "Saturate" },
        { kDistortMode, 1.0f, "Foldback" },
    };
    auto p = kov3test::makeProcessor();
    const auto& params = p->getParameters();
    for (const auto& c : shown)
        EXPECT_EQ(params[c.index]->getText(c.value, 64), c.text) << c.index << " " << c.value;

    EXPECT_FLOAT_EQ(tuningFromString("+12"), 1.0f);
    EXPECT_FLOAT_EQ(tuningFromString("-6.0 semitones"), 0.25f);
    // Unparsable text falls back to 0.5, the centre, which is +0 semitones.
    EXPECT_FLOAT_EQ(tuningFromString("garbage"), 0.5f);
    EXPECT_EQ(distoFromString("Foldback"), 1);
    EXPECT_EQ(distoFromString("Distortion"), 1);
    EXPECT_EQ(distoFromString("Saturate"), 0);
    EXPECT_EQ(distoFromString("saturate"), 0); // case-sensitive: no number at its start
    // A number at the start of the text is read as the mode, whatever words follow it.
    EXPECT_EQ(distoFromString("1 mode"), 1);
    EXPECT_EQ(waveformFromString("303 Square"), 1);
    EXPECT_EQ(waveformFromString("303 Saw"), 0);
    EXPECT_EQ(waveformFromString("x"), 0);
    EXPECT_FLOAT_EQ(valueFromString("0.25"), 0.25f);
    // An empty string parses to 0.
    EXPECT_FLOAT_EQ(valueFromString(""), 0.0f);
    // The host's own parse path goes through the same converters.
    EXPECT_FLOAT_EQ(params[kTuning]->getValueForText("+12"), 1.0f);
    EXPECT_FLOAT_EQ(params[kDistortMode]->getValueForText("Foldback"), 1.0f);
}

TEST(Parameters, HighpassSwitchOnlyAtFullScale)
{
    // Each pair is a normalised highpass value and the switch state expected from it: 0.999 stays
    // 0, so only exactly 1.0 turns the switch on.
    for (const auto& [value, expected] : { std::pair { 0.999f, 0 }, std::pair { 1.0f, 1 }, std::pair { 0.0f, 0 } })
    {
        // A fresh processor for each value keeps the previous case's settings from carrying over.
        auto p = kov3test::makeProcessor();
        p->parameters.getParameter("kParameterHighpass")->setValueNotifyingHost(value);
        p->parameters.getParameter("kParameterDistortMode")->setValueNotifyingHost(1.0f);
        // The switch and modes are read only after a block is rendered, because the engine takes
        // parameter values at block start.
        kov3test::renderLeft(*p, 64, 64);
        EXPECT_EQ(p->outputStage->highpassSwitch, expected) << value;
        EXPECT_EQ(p->outputStage->distortionMode, 1);
        EXPECT_FLOAT_EQ(p->synth->highpass, value);
    }
}

// Parameters that the output stage plays as well as (or instead of) the
// voice: each value must reach every place that uses it at the next block,
// and no other parameter's.
TEST(Parameters, EachValueReachesTheVoiceAndTheOutputStage)
{
    using Read = double (*)(const PluginProcessor&);
    // Each case lists accessors for every field that should carry the parameter's value. Casting
    // to double lets one comparison serve both int and float fields.
    struct Case { int index; float value; std::vector<Read> reads; };
    const Case cases[] = {
        { kVolume, 0.375f, { [](const PluginProcessor& p) { return (double) p.synth->volume; },
                             [](const PluginProcessor& p) { return (double) p.outputStage->volume; },
                             [](const PluginProcessor& p) { return (double) p.outputStage->engineVolume; } } },
        { kHighpass, 0.625f, { [](const PluginProcessor& p) { return (double) p.synth->highpass; },
                               [](const PluginProcessor& p) { return (double) p.outputStage->highpass; } } },
        { kDrive, 0.3125f, { [](const PluginProcessor& p) { return (double) p.outputStage->drive; } } },
        { kDistort, 0.4375f, { [](const PluginProcessor& p) { return (double) p.synth->distort; },
                               [](const PluginProcessor& p) { return (double) p.outputStage->distortion; } } },
        { kDistortMode, 1.0f, { [](const PluginProcessor& p) { return (double) p.synth->distortMode; },
                                [](const PluginProcessor& p) { return (double) p.outputStage->distortionMode; } } },
        { kBassBoost, 0.8125f, { [](const PluginProcessor& p) { return (double) p.synth->bassBoost; },
                                 [](const PluginProcessor& p) { return (double) p.outputStage->bassBoost; } } },
        { kTrebleBoost, 0.1875f, { [](const PluginProcessor& p) { return (double) p.synth->trebleBoost; },
                                   [](const PluginProcessor& p) { return (double) p.outputStage->trebleBoost; } } },
        { kVCANoiseLevel, 0.6875f, { [](const PluginProcessor& p) { return (double) p.synth->vcaNoiseLevel; },
                                     [](const PluginProcessor& p) { return (double) p.outputStage->vcaNoiseLevel; } } },
        { kPregain, 0.5625f, { [](const PluginProcessor& p) { return (double) p.synth->pregain; } } },
        { kWaveform, 1.0f, { [](const PluginProcessor& p) { return (double) p.synth->waveform; } } },
    };
    auto p = kov3test::makeProcessor();
    kov3test::renderLeft(*p, 64, 64);  // the engine holds the defaults
    // Holds each case's field values at the defaults, indexed [case][read], for the check that
    // later cases have not moved yet.
    std::vector<std::vector<double>> before;
    for (const auto& c : cases)
    {
        before.emplace_back();
        for (auto read : c.reads)
            before.back().push_back(read(*p));
    }
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        const auto& c = cases[n];
        SCOPED_TRACE(parameterTable[c.index].name);
        // Every value in the table is a multiple of 1/16, so a float holds it exactly and the 1e-6
        // tolerance covers only the engine's own conversion.
        p->getParameters()[c.index]->setValueNotifyingHost(c.value);
        kov3test::renderLeft(*p, 64, 64);
        // After one block, each field tied to this case must equal the value that was set.
        for (auto read : c.reads)
            EXPECT_NEAR(read(*p), c.value, 1e-6);
        // The cases before this one keep their values; the ones after it
        // have not moved yet.
        for (size_t m = n + 1; m < std::size(cases); ++m)
            for (size_t r = 0; r < cases[m].reads.size(); ++r)
                EXPECT_EQ(cases[m].reads[r](*p), before[m][r]) << parameterTable[cases[m].index].name << " moved";
    }
}
