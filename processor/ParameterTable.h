#pragma once
// The host parameters' identifiers, names and defaults without JUCE, so the
// command-line tools can write companion files the plug-in reads back.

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

inline constexpr ParameterInfo parameterTable[kNumParameters] = {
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

}
