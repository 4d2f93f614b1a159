#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>

using namespace kov3;

TEST(Parameters, TableOrderIdsNamesAndDefaults)
{
    auto p = kov3test::makeProcessor();
    const auto& params = p->getParameters();
    ASSERT_EQ(params.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), parameterTable[i].id) << i;
        EXPECT_EQ(ranged->getName(64), parameterTable[i].name) << i;
        EXPECT_FLOAT_EQ(ranged->getDefaultValue(), parameterTable[i].defaultValue) << i;
    }
    EXPECT_EQ(params[kDistortMode]->getName(64), "Dist Mode");
    EXPECT_EQ(params[kVCOFlutter]->getName(64), "VCO Shift");
}

TEST(Parameters, TextConverters)
{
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
    EXPECT_FLOAT_EQ(tuningFromString("garbage"), 0.5f);
    EXPECT_EQ(distoFromString("Foldback"), 1);
    EXPECT_EQ(distoFromString("Distortion"), 1);
    EXPECT_EQ(distoFromString("Saturate"), 0);
    EXPECT_EQ(distoFromString("saturate"), 0); // case-sensitive: no number at its start
    EXPECT_EQ(distoFromString("1 mode"), 1);
    EXPECT_EQ(waveformFromString("303 Square"), 1);
    EXPECT_EQ(waveformFromString("303 Saw"), 0);
    EXPECT_EQ(waveformFromString("x"), 0);
    EXPECT_FLOAT_EQ(valueFromString("0.25"), 0.25f);
    EXPECT_FLOAT_EQ(valueFromString(""), 0.0f);
    // The host's own parse path goes through the same converters.
    EXPECT_FLOAT_EQ(params[kTuning]->getValueForText("+12"), 1.0f);
    EXPECT_FLOAT_EQ(params[kDistortMode]->getValueForText("Foldback"), 1.0f);
}

TEST(Parameters, HighpassSwitchOnlyAtFullScale)
{
    for (const auto& [value, expected] : { std::pair { 0.999f, 0 }, std::pair { 1.0f, 1 }, std::pair { 0.0f, 0 } })
    {
        auto p = kov3test::makeProcessor();
        p->parameters.getParameter("kParameterHighpass")->setValueNotifyingHost(value);
        p->parameters.getParameter("kParameterDistortMode")->setValueNotifyingHost(1.0f);
        kov3test::renderLeft(*p, 64, 64);
        EXPECT_EQ(p->outputStage->highpassSwitch, expected) << value;
        EXPECT_EQ(p->outputStage->distortionMode, 1);
        EXPECT_FLOAT_EQ(p->synth->highpass, value);
    }
}
