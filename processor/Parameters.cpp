/*
 * Turns host parameter values into display text and back, and builds the host layout from
 * parameterTable, one parameter per row in index order. Integer rows become 0..1 switches labelled
 * with words: the waveform words for kWaveform, the distortion-mode words for any other. Float
 * rows are 0..1 and shown with two decimals, except tuning, which is shown in semitones. Parsers
 * accept their own labels and otherwise fall back to the text's leading number.
 */
#include "processor/Parameters.h"
#include <cstdio>
#include <cstdlib>

namespace kov3 {

namespace {
// The leading decimal integer of a text, 0 when it has none (atoi's rule).
int leadingInteger(const juce::String& s)
{
    // "2x" gives 2 and "Saw" gives 0.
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
    // Semitones from the centre over a 24-semitone span: 0.75 gives +6.0 and 0 gives -12.0.
    std::snprintf(text, sizeof(text), "%+2.1f semitones", (static_cast<double>(v) - 0.5) * 24.0);
    return text;
}

float tuningFromString(const juce::String& s)
{
    // The inverse of stringFromTuning, reading only the leading number: "+6.0 semitones" gives
    // 0.75. The result is not clamped here.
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
    // "Distortion" is also read as mode 1.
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
            // Every integer row other than waveform gets the distortion-mode words; the range is
            // 0..1 and the default is truncated to an int.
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
