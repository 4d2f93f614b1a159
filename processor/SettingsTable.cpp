#include "processor/SettingsTable.h"
#include "processor/PluginProcessor.h"
#include <cstring>
#include <cmath>

namespace kov3 {

namespace {
struct IntSetting { const char* key; PluginProcessor::Int PluginProcessor::*member; int lo, hi; const char* label; };
struct DoubleSetting { const char* key; PluginProcessor::Real PluginProcessor::*member; double lo, hi; };

const IntSetting intSettings[] = {
    { "SyncMode", &PluginProcessor::SyncMode, 0, 1, "Host Sync" },
    { "MidiMode", &PluginProcessor::MidiMode, 0, 1, "Note Mode" },
    { "MidiOutput", &PluginProcessor::MidiOutput, 0, 1, "MIDI Output" },
    { "UseVibrato", &PluginProcessor::UseVibrato, 0, 1, "VCO Vibrato" },
    { "VCAClicks", &PluginProcessor::VCAClicks, 0, 1, "VCA Clicks" },
    { "VCANoise", &PluginProcessor::VCANoise, 0, 1, "VCA Noise" },
    { "VCOMode", &PluginProcessor::VCOMode, 0, 2, "VCO Model" },
    { "OutputClipping", &PluginProcessor::OutputClipping, 0, 1, "Output Limiter" },
    { "PatternLock", &PluginProcessor::PatternLock, 0, 1, "Pattern Lock" },
    { "DefectSlide", &PluginProcessor::DefectSlide, 0, 1, "Defect Slide (C35)" },
    { "DefectAccent", &PluginProcessor::DefectAccent, 0, 1, "Defect Accent Capacitor (C13)" },
    { "ReducedAccent", &PluginProcessor::ReducedAccent, 0, 1, "Reduced Accent Knob (VR4)" },
    { "Oversampling", &PluginProcessor::Oversampling, 0, 1, "Oversampling" },
    { "VCOPhaseReset", &PluginProcessor::VCOPhaseReset, 0, 1, "VCO Phase Reset" },
    { "ImprovedEmulation", &PluginProcessor::ImprovedEmulation, 0, 1, "Improved Emulation" },
    { "TuningMode", &PluginProcessor::TuningMode, 0, 1, "Tuning" },
    { "useMTS", &PluginProcessor::useMTS, 0, 1, "MTS-ESP" },
    { "EmulationEngine", &PluginProcessor::EmulationEngine, 0, 8, "Emulation Engine" },
    { "ProgrammingMode", &PluginProcessor::ProgrammingMode, 0, 1, "Programming Mode" },
    { "SelectedView", &PluginProcessor::SelectedView, -1, 4, "View" },
    { "ShowSticker", &PluginProcessor::ShowSticker, 0, 1, "Show Sticker" },
};

const DoubleSetting doubleSettings[] = {
    { "ResoTrim", &PluginProcessor::ResoTrim, 0.0, 1.0 },
    { "GateTrim", &PluginProcessor::GateTrim, 0.0, 1.0 },
    { "TuningTrim", &PluginProcessor::TuningTrim, 0.0, 1.0 },
    { "Tempo", &PluginProcessor::Tempo, 1.0, 999.0 },
};
}

std::string settingEditName(const char* key, double value)
{
    const int v = static_cast<int>(std::lround(value));
    if (std::strcmp(key, "MidiMode") == 0)
        return v != 0 ? "MIDI Mode: Note" : "MIDI Mode: Pattern";
    if (std::strcmp(key, "SyncMode") == 0)
        return v == 1 ? "Sync Mode: Host" : "Sync Mode: Midi Trigger";
    if (std::strcmp(key, "VCOMode") == 0)
        return "VCO Model " + std::to_string(v + 1);
    if (std::strcmp(key, "TuningMode") == 0)
        return v > 0 ? "Tuning File" : "Tuning Off";
    if (std::strcmp(key, "EmulationEngine") == 0)
    {
        for (const auto& e : engineChoices)
            if (e.mode == v)
                return e.name;
        return "Engine " + std::to_string(v);
    }
    for (const auto& s : intSettings)
        if (std::strcmp(s.key, key) == 0)
            return s.lo == 0 && s.hi == 1 ? std::string("Toggle ") + s.label : std::string(s.label);
    return key;
}

bool setSettingByKey(PluginProcessor& p, const char* key, double value)
{
    for (const auto& s : intSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            p.*(s.member) = static_cast<int>(value);
            return true;
        }
    for (const auto& s : doubleSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            p.*(s.member) = value;
            return true;
        }
    return false;
}

bool getSettingByKey(const PluginProcessor& p, const char* key, double& value)
{
    for (const auto& s : intSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            value = p.*(s.member);
            return true;
        }
    for (const auto& s : doubleSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            value = p.*(s.member);
            return true;
        }
    return false;
}

bool settingRange(const char* key, double& lo, double& hi, bool& whole)
{
    for (const auto& s : intSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            lo = s.lo;
            hi = s.hi;
            whole = true;
            return true;
        }
    for (const auto& s : doubleSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            lo = s.lo;
            hi = s.hi;
            whole = false;
            return true;
        }
    return false;
}

}
