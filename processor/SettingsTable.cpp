#include "processor/SettingsTable.h"
#include "processor/PluginProcessor.h"
#include <cstring>

namespace kov3 {

namespace {
struct IntSetting { const char* key; PluginProcessor::Int PluginProcessor::*member; int lo, hi; };
struct DoubleSetting { const char* key; PluginProcessor::Real PluginProcessor::*member; double lo, hi; };

const IntSetting intSettings[] = {
    { "SyncMode", &PluginProcessor::SyncMode, 0, 1 },
    { "MidiMode", &PluginProcessor::MidiMode, 0, 1 },
    { "MidiOutput", &PluginProcessor::MidiOutput, 0, 1 },
    { "UseVibrato", &PluginProcessor::UseVibrato, 0, 1 },
    { "VCAClicks", &PluginProcessor::VCAClicks, 0, 1 },
    { "VCANoise", &PluginProcessor::VCANoise, 0, 1 },
    { "VCOMode", &PluginProcessor::VCOMode, 0, 2 },
    { "OutputClipping", &PluginProcessor::OutputClipping, 0, 1 },
    { "PatternLock", &PluginProcessor::PatternLock, 0, 1 },
    { "DefectSlide", &PluginProcessor::DefectSlide, 0, 1 },
    { "DefectAccent", &PluginProcessor::DefectAccent, 0, 1 },
    { "ReducedAccent", &PluginProcessor::ReducedAccent, 0, 1 },
    { "Oversampling", &PluginProcessor::Oversampling, 0, 1 },
    { "VCOPhaseReset", &PluginProcessor::VCOPhaseReset, 0, 1 },
    { "ImprovedEmulation", &PluginProcessor::ImprovedEmulation, 0, 1 },
    { "TuningMode", &PluginProcessor::TuningMode, 0, 1 },
    { "useMTS", &PluginProcessor::useMTS, 0, 1 },
    { "EmulationEngine", &PluginProcessor::EmulationEngine, 0, 8 },
    { "ProgrammingMode", &PluginProcessor::ProgrammingMode, 0, 1 },
    { "SelectedView", &PluginProcessor::SelectedView, -1, 4 },
    { "ShowSticker", &PluginProcessor::ShowSticker, 0, 1 },
};

const DoubleSetting doubleSettings[] = {
    { "ResoTrim", &PluginProcessor::ResoTrim, 0.0, 1.0 },
    { "GateTrim", &PluginProcessor::GateTrim, 0.0, 1.0 },
    { "TuningTrim", &PluginProcessor::TuningTrim, 0.0, 1.0 },
    { "Tempo", &PluginProcessor::Tempo, 1.0, 999.0 },
};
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
