#pragma once
// The host parameters' identifiers, names and defaults without JUCE, so the
// command-line tools can write companion files the plug-in reads back.
#include "engine/OutputStage.h"
#include "engine/Synth303.h"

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

// A box on the setup view, in its base units (622 x 133).
struct SetupBox
{
    short x, y, w, h;
};

// Where a parameter sits on the setup view: its control (a knob, or a
// two-position switch for an integer parameter) and its caption above it.
struct SetupPlace
{
    SetupBox control;
    const char* caption;
    SetupBox captionBox;
};

// Hands a parameter's value (0..1) to the voice and the output stage. Runs
// on the audio thread at the start of every block: plain stores only.
using EngineRoute = void (*)(Synth303&, OutputStage&, float);

// The control table: one row per host parameter, everything each place
// needs to know about it. The position is the parameter index, which is
// also the MIDI-learn target and the index pattern files and older states
// use. The parameter layout, the editor's attachments, learn targets, value
// messages and tooltips, the setup view's knobs and captions, the state
// reader's legacy attributes and defaults, and what the engine receives at
// each block all come from here: adding a knob is one row (plus, for the
// front panel, its picture and place in the skin).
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
    EngineRoute route;
    SetupPlace setup;         // meaningful when setupWidget is set
};

// Pregain is set to 0 when the processor is made; hosts and pattern files
// reach it, and no panel control does.
inline constexpr ParameterInfo parameterTable[kNumParameters] = {
    { "kParameterTuning", "Tuning", false, 0.5f, 0.5f, "Tuning", 0.5, 0.5, "tuningKnob", nullptr, ValueText::tuning,
      [](Synth303& s, OutputStage&, float v) { s.tuning = v; }, {} },
    { "kParameterCutoff", "Cutoff", false, 0.0f, 0.0f, "Cutoff", 0.0, 0.5, "cutoffKnob", nullptr, ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.cutoff = v; }, {} },
    { "kParameterResonance", "Resonance", false, 0.0f, 0.0f, "Resonance", 0.0, 0.5, "resonanceKnob", nullptr, ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.resonance = v; }, {} },
    { "kParameterEnvmod", "Envmod", false, 0.0f, 0.0f, "Envmod", 0.0, 0.5, "envmodKnob", nullptr, ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.envMod = v; }, {} },
    { "kParameterDecay", "Decay", false, 0.0f, 0.0f, "Decay", 0.0, 0.5, "decayKnob", nullptr, ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.decay = v; }, {} },
    { "kParameterAccent", "Accent", false, 0.0f, 0.0f, "Accent", 0.0, 0.5, "accentKnob", nullptr, ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.accentLevel = v; }, {} },
    { "kParameterVolume", "Volume", false, 0.75f, 0.75f, "Volume", 0.0, 0.5, "volumeKnob", nullptr, ValueText::percent,
      [](Synth303& s, OutputStage& o, float v) { s.volume = o.volume = o.engineVolume = v; }, {} },
    { "kParameterWaveform", "Waveform", true, 0.0f, 0.0f, "Waveform", 0.0, 0.5, "waveformSwitch", nullptr, ValueText::waveform,
      [](Synth303& s, OutputStage&, float v) { s.waveform = v > 0.5f ? 1.0f : 0.0f; }, {} },
    { "kParameterHighpass", "Highpass", false, 0.0f, 0.0f, "Highpass", 0.0, 0.5, "highpassKnob", "Highpass", ValueText::percent,
      [](Synth303& s, OutputStage& o, float v) {
          s.highpass = o.highpass = v;
          o.highpassSwitch = static_cast<int>(v);
      },
      { { 332, 15, 48, 48 }, "HIPASS", { 324, 1, 64, 14 } } },
    { "kParameterDrive", "Drive", false, 0.0f, 0.0f, "Drive", 0.5, 0.5, "driveKnob", "Drive", ValueText::percent,
      [](Synth303&, OutputStage& o, float v) { o.drive = v; },
      { { 224, 15, 48, 48 }, "DRIVE", { 216, 1, 64, 14 } } },
    { "kParameterDistort", "Distort", false, 0.0f, 0.0f, "Distort", 0.0, 0.5, "distortionKnob", "Distortion", ValueText::percent,
      [](Synth303& s, OutputStage& o, float v) { s.distort = o.distortion = v; },
      { { 278, 15, 48, 48 }, "DISTORT", { 270, 1, 64, 14 } } },
    { "kParameterDistortMode", "Dist Mode", true, 0.0f, 0.0f, "DistortMode", 0.0, 0.5, nullptr, "Dist Mode", ValueText::distMode,
      [](Synth303& s, OutputStage& o, float v) {
          s.distortMode = v;
          o.distortionMode = v >= 0.5f ? 1 : 0;
      },
      { { 397, 31, 80, 16 }, "DIST MODE", { 397, 1, 80, 14 } } },
    { "kParameterResoTrim", "Reso Trim", false, 0.5f, 0.5f, "ResoTrim", 0.5, 0.5, nullptr, "Reso Trim", ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.resoTrim = v; },
      { { 142, 15, 48, 48 }, "RESO TRIM", { 134, 1, 64, 14 } } },
    { "kParameterGateTrim", "Gate Trim", false, 0.5f, 1.0f, "GateTrim", 0.5, 0.5, nullptr, "Gate Trim", ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.gateTrim = v; },
      { { 142, 81, 48, 48 }, "GATE TRIM", { 134, 67, 64, 14 } } },
    { "kParameterDetune", "Detune", false, 0.5f, 0.5f, "Detune", 0.5, 0.5, nullptr, "Detune", ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.detune = v; },
      { { 509, 15, 48, 48 }, "DETUNE", { 501, 1, 64, 14 } } },
    { "kParameterBassBoost", "Bass Boost", false, 0.5f, 0.5f, "BassBoost", 0.5, 0.5, nullptr, "Bass Boost", ValueText::decibels,
      [](Synth303& s, OutputStage& o, float v) { s.bassBoost = o.bassBoost = v; },
      { { 509, 81, 48, 48 }, "BASS", { 501, 67, 64, 14 } } },
    { "kParameterVCFTrim", "VCF Trim", false, 0.5f, 0.5f, "VCFTrim", 0.5, 0.5, nullptr, "VCF Trim", ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.vcfTrim = v; },
      { { 562, 15, 48, 48 }, "VCF TRIM", { 554, 1, 64, 14 } } },
    { "kParameterTrebleBoost", "Treble Boost", false, 0.5f, 0.5f, "TrebleBoost", 0.5, 0.5, nullptr, "Treble Boost", ValueText::decibels,
      [](Synth303& s, OutputStage& o, float v) { s.trebleBoost = o.trebleBoost = v; },
      { { 562, 81, 48, 48 }, "TREBLE", { 554, 67, 64, 14 } } },
    { "kParameterPregain", "Pregain", false, 0.5f, 0.0f, "Pregain", 0.0, 0.0, nullptr, nullptr, ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.pregain = v; }, {} },
    { "kParameterVCANoiseLevel", "Noise Level", false, 0.2f, 0.5f, nullptr, 0.0, 0.2, nullptr, "Noise Level", ValueText::percent,
      [](Synth303& s, OutputStage& o, float v) { s.vcaNoiseLevel = o.vcaNoiseLevel = v; },
      { { 440, 81, 48, 48 }, "VCA NOISE", { 428, 67, 72, 14 } } },
    { "kParameterVCOFlutter", "VCO Shift", false, 0.1f, 0.1f, nullptr, 0.0, 0.1, nullptr, "VCO Shift", ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.vcoFlutter = v; },
      { { 332, 81, 48, 48 }, "V.SHIFT", { 324, 67, 64, 14 } } },
    { "kParameterVCOOffset", "VCO Base", false, 0.5f, 0.5f, nullptr, 0.0, 0.5, nullptr, "VCO Base", ValueText::percent,
      [](Synth303& s, OutputStage&, float v) { s.vcoOffset = v; },
      { { 386, 81, 48, 48 }, "V.BASE", { 378, 67, 64, 14 } } },
};

// The word a two-position parameter's value reads as ("Saw", "Foldback"),
// or nullptr for a continuous one.
inline const char* valueWord(ValueText text, float v)
{
    switch (text)
    {
    case ValueText::waveform:
        return v > 0.5f ? "Square" : "Saw";
    case ValueText::distMode:
        return v < 0.5f ? "Saturate" : "Foldback";
    case ValueText::percent:
    case ValueText::tuning:
    case ValueText::decibels:
        break;
    }
    return nullptr;
}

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
