#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

namespace kov3 {

// Host parameter indices; the position doubles as the MIDI-learn target id.
enum ParameterIndex
{
    kTuning, kCutoff, kResonance, kEnvmod, kDecay, kAccent, kVolume, kWaveform,
    kHighpass, kDrive, kDistort, kDistortMode, kResoTrim, kGateTrim, kDetune,
    kBassBoost, kVCFTrim, kTrebleBoost, kPregain, kVCANoiseLevel, kVCOFlutter,
    kVCOOffset, kNumParameters
};

struct ParameterInfo
{
    const char* id;
    const char* name;
    bool isInteger;
    float defaultValue;
    float legacyDefault;
};

extern const ParameterInfo parameterTable[kNumParameters];

juce::String stringFromValue(float v, int maxLength);
float valueFromString(const juce::String& s);
juce::String stringFromTuning(float v, int maxLength);
float tuningFromString(const juce::String& s);
juce::String stringFromWaveform(int v, int maxLength);
int waveformFromString(const juce::String& s);
juce::String stringFromDisto(int v, int maxLength);
int distoFromString(const juce::String& s);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

}
