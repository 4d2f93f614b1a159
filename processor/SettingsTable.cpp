#include "processor/SettingsTable.h"
#include "processor/PluginProcessor.h"
#include <cstring>

namespace kov3 {

namespace {
struct IntSetting { const char* key; PluginProcessor::Int PluginProcessor::*member; };
struct DoubleSetting { const char* key; PluginProcessor::Real PluginProcessor::*member; };

const IntSetting intSettings[] = {
    { "SyncMode", &PluginProcessor::SyncMode },
    { "MidiMode", &PluginProcessor::MidiMode },
    { "MidiOutput", &PluginProcessor::MidiOutput },
    { "UseVibrato", &PluginProcessor::UseVibrato },
    { "VCAClicks", &PluginProcessor::VCAClicks },
    { "VCANoise", &PluginProcessor::VCANoise },
    { "VCOMode", &PluginProcessor::VCOMode },
    { "OutputClipping", &PluginProcessor::OutputClipping },
    { "PatternLock", &PluginProcessor::PatternLock },
    { "DefectSlide", &PluginProcessor::DefectSlide },
    { "DefectAccent", &PluginProcessor::DefectAccent },
    { "ReducedAccent", &PluginProcessor::ReducedAccent },
    { "Oversampling", &PluginProcessor::Oversampling },
    { "VCOPhaseReset", &PluginProcessor::VCOPhaseReset },
    { "ImprovedEmulation", &PluginProcessor::ImprovedEmulation },
    { "TuningMode", &PluginProcessor::TuningMode },
    { "useMTS", &PluginProcessor::useMTS },
    { "EmulationEngine", &PluginProcessor::EmulationEngine },
    { "ProgrammingMode", &PluginProcessor::ProgrammingMode },
    { "SelectedView", &PluginProcessor::SelectedView },
};

const DoubleSetting doubleSettings[] = {
    { "ResoTrim", &PluginProcessor::ResoTrim },
    { "GateTrim", &PluginProcessor::GateTrim },
    { "TuningTrim", &PluginProcessor::TuningTrim },
    { "Tempo", &PluginProcessor::Tempo },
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

}
