#include "processor/Parameters.h"
#include <cstdio>
#include <cstdlib>

namespace kov3 {

const ParameterInfo parameterTable[kNumParameters] = {
    { "kParameterTuning", "Tuning", false, 0.5f, 0.5f },
    { "kParameterCutoff", "Cutoff", false, 0.0f, 0.0f },
    { "kParameterResonance", "Resonance", false, 0.0f, 0.0f },
    { "kParameterEnvmod", "Envmod", false, 0.0f, 0.0f },
    { "kParameterDecay", "Decay", false, 0.0f, 0.0f },
    { "kParameterAccent", "Accent", false, 0.0f, 0.0f },
    { "kParameterVolume", "Volume", false, 0.75f, 0.75f },
    { "kParameterWaveform", "Waveform", true, 0.0f, 0.0f },
    { "kParameterHighpass", "Highpass", false, 0.0f, 0.0f },
    { "kParameterDrive", "Drive", false, 0.0f, 0.0f },
    { "kParameterDistort", "Distort", false, 0.0f, 0.0f },
    { "kParameterDistortMode", "Dist Mode", true, 0.0f, 0.0f },
    { "kParameterResoTrim", "Reso Trim", false, 0.5f, 0.5f },
    { "kParameterGateTrim", "Gate Trim", false, 0.5f, 1.0f },
    { "kParameterDetune", "Detune", false, 0.5f, 0.5f },
    { "kParameterBassBoost", "Bass Boost", false, 0.5f, 0.5f },
    { "kParameterVCFTrim", "VCF Trim", false, 0.5f, 0.5f },
    { "kParameterTrebleBoost", "Treble Boost", false, 0.5f, 0.5f },
    { "kParameterPregain", "Pregain", false, 0.5f, 0.0f },
    { "kParameterVCANoiseLevel", "Noise Level", false, 0.2f, 0.5f },
    { "kParameterVCOFlutter", "VCO Shift", false, 0.1f, 0.1f },
    { "kParameterVCOOffset", "VCO Base", false, 0.5f, 0.5f },
};

namespace {
// The leading decimal integer of a text, 0 when it has none (atoi's rule).
int leadingInteger(const juce::String& s)
{
    return std::atoi(s.toRawUTF8());
}
}

juce::String stringFromValue(float v, int)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(v));
    return text;
}

float valueFromString(const juce::String& s)
{
    return static_cast<float>(std::atof(s.toRawUTF8()));
}

juce::String stringFromTuning(float v, int)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%+2.1f semitones", (static_cast<double>(v) - 0.5) * 24.0);
    return text;
}

float tuningFromString(const juce::String& s)
{
    return static_cast<float>(std::atof(s.toRawUTF8()) / 24.0 + 0.5);
}

juce::String stringFromWaveform(int v, int)
{
    return v == 0 ? "303 Saw" : "303 Square";
}

int waveformFromString(const juce::String& s)
{
    if (s == "303 Saw")
        return 0;
    if (s == "303 Square")
        return 1;
    return leadingInteger(s);
}

juce::String stringFromDisto(int v, int)
{
    return v == 0 ? "Saturate" : "Foldback";
}

int distoFromString(const juce::String& s)
{
    if (s == "Saturate")
        return 0;
    if (s == "Foldback" || s == "Distortion")
        return 1;
    return leadingInteger(s);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const ParameterInfo& p = parameterTable[i];
        const juce::ParameterID id { p.id, 1 };
        if (p.isInteger)
        {
            const bool isWave = i == kWaveform;
            layout.add(std::make_unique<juce::AudioParameterInt>(
                id, p.name, 0, 1, static_cast<int>(p.defaultValue),
                juce::AudioParameterIntAttributes()
                    .withStringFromValueFunction(isWave ? stringFromWaveform : stringFromDisto)
                    .withValueFromStringFunction(isWave ? waveformFromString : distoFromString)));
        }
        else
        {
            const bool isTuning = i == kTuning;
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                id, p.name, juce::NormalisableRange<float>(0.0f, 1.0f), p.defaultValue,
                juce::AudioParameterFloatAttributes()
                    .withStringFromValueFunction(isTuning ? stringFromTuning : stringFromValue)
                    .withValueFromStringFunction(isTuning ? tuningFromString : valueFromString)));
        }
    }
    return layout;
}

}
