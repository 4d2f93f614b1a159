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

// How a control's value reads on the panel display and in its tooltip.
enum class ValueText
{
    percent,   // "Cutoff: 50%"
    tuning,    // "Tuning: 75%, +6.0 semitones"
    waveform,  // "Waveform: Saw" / "Waveform: Square"
    distMode,  // "Saturate" / "Foldback"
    decibels,  // "Bass Boost: 3.0dB"
};

// The control table: one row per host parameter, everything each place
// needs to know about it. The position is the parameter index, which is
// also the MIDI-learn target and the index pattern files and older states
// use. The parameter layout, the editor's attachments, learn targets, value
// messages and tooltips, and the state reader's legacy attributes and
// defaults all come from here: adding a knob is one row (plus its picture
// and place on the panel).
struct ParameterInfo
{
    const char* id;           // host identifier, and attribute of the state's "Parameters"
    const char* name;         // host name, shown in messages and learn feedback
    bool isInteger;
    float defaultValue;
    float legacyDefault;      // the processor's legacy value table before a state fills it
    const char* stateKey;     // root attribute older states carry it in, or nullptr
    double stateFallback;     // that attribute's value when absent
    double parametersFallback;  // "Parameters" lacks the attribute
    const char* frontWidget;  // the front panel's control, or nullptr
    const char* setupWidget;  // the setup view's control, or nullptr
    ValueText text;
};

// Pregain is set to 0 when the processor is made; hosts and pattern files
// reach it, and no panel control does.
inline constexpr ParameterInfo parameterTable[kNumParameters] = {
    { "kParameterTuning", "Tuning", false, 0.5f, 0.5f, "Tuning", 0.5, 0.5, "tuningKnob", nullptr, ValueText::tuning },
    { "kParameterCutoff", "Cutoff", false, 0.0f, 0.0f, "Cutoff", 0.0, 0.5, "cutoffKnob", nullptr, ValueText::percent },
    { "kParameterResonance", "Resonance", false, 0.0f, 0.0f, "Resonance", 0.0, 0.5, "resonanceKnob", nullptr, ValueText::percent },
    { "kParameterEnvmod", "Envmod", false, 0.0f, 0.0f, "Envmod", 0.0, 0.5, "envmodKnob", nullptr, ValueText::percent },
    { "kParameterDecay", "Decay", false, 0.0f, 0.0f, "Decay", 0.0, 0.5, "decayKnob", nullptr, ValueText::percent },
    { "kParameterAccent", "Accent", false, 0.0f, 0.0f, "Accent", 0.0, 0.5, "accentKnob", nullptr, ValueText::percent },
    { "kParameterVolume", "Volume", false, 0.75f, 0.75f, "Volume", 0.0, 0.5, "volumeKnob", nullptr, ValueText::percent },
    { "kParameterWaveform", "Waveform", true, 0.0f, 0.0f, "Waveform", 0.0, 0.5, "waveformSwitch", nullptr, ValueText::waveform },
    { "kParameterHighpass", "Highpass", false, 0.0f, 0.0f, "Highpass", 0.0, 0.5, "highpassKnob", "Highpass", ValueText::percent },
    { "kParameterDrive", "Drive", false, 0.0f, 0.0f, "Drive", 0.5, 0.5, "driveKnob", "Drive", ValueText::percent },
    { "kParameterDistort", "Distort", false, 0.0f, 0.0f, "Distort", 0.0, 0.5, "distortionKnob", "Distortion", ValueText::percent },
    { "kParameterDistortMode", "Dist Mode", true, 0.0f, 0.0f, "DistortMode", 0.0, 0.5, nullptr, "Dist Mode", ValueText::distMode },
    { "kParameterResoTrim", "Reso Trim", false, 0.5f, 0.5f, "ResoTrim", 0.5, 0.5, nullptr, "Reso Trim", ValueText::percent },
    { "kParameterGateTrim", "Gate Trim", false, 0.5f, 1.0f, "GateTrim", 0.5, 0.5, nullptr, "Gate Trim", ValueText::percent },
    { "kParameterDetune", "Detune", false, 0.5f, 0.5f, "Detune", 0.5, 0.5, nullptr, "Detune", ValueText::percent },
    { "kParameterBassBoost", "Bass Boost", false, 0.5f, 0.5f, "BassBoost", 0.5, 0.5, nullptr, "Bass Boost", ValueText::decibels },
    { "kParameterVCFTrim", "VCF Trim", false, 0.5f, 0.5f, "VCFTrim", 0.5, 0.5, nullptr, "VCF Trim", ValueText::percent },
    { "kParameterTrebleBoost", "Treble Boost", false, 0.5f, 0.5f, "TrebleBoost", 0.5, 0.5, nullptr, "Treble Boost", ValueText::decibels },
    { "kParameterPregain", "Pregain", false, 0.5f, 0.0f, "Pregain", 0.0, 0.0, nullptr, nullptr, ValueText::percent },
    { "kParameterVCANoiseLevel", "Noise Level", false, 0.2f, 0.5f, nullptr, 0.0, 0.2, nullptr, "Noise Level", ValueText::percent },
    { "kParameterVCOFlutter", "VCO Shift", false, 0.1f, 0.1f, nullptr, 0.0, 0.1, nullptr, "VCO Shift", ValueText::percent },
    { "kParameterVCOOffset", "VCO Base", false, 0.5f, 0.5f, nullptr, 0.0, 0.5, nullptr, "VCO Base", ValueText::percent },
};

// The parameter a panel control (front or setup) moves, or -1.
inline int parameterOfControl(const char* controlName)
{
    auto same = [](const char* a, const char* b) {
        if (a == nullptr || b == nullptr)
            return false;
        while (*a != 0 && *a == *b)
            ++a, ++b;
        return *a == *b;
    };
    for (int i = 0; i < kNumParameters; ++i)
        if (same(parameterTable[i].frontWidget, controlName) || same(parameterTable[i].setupWidget, controlName))
            return i;
    return -1;
}

}
