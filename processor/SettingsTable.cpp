/*
 * Two static tables describe the processor's settings, one row per setting: the state key, a
 * pointer to the member it lives in, the range a restored value must lie in, and the group of the
 * saved state it is written in. Integer rows also carry a label that edit names are built from.
 * The state code walks the rows through intSettingRows and realSettingRows. Other code reaches a
 * setting by its key string through the lookups below, which search the integer table first and
 * then the real one, by exact, case-sensitive key.
 */
#include "processor/SettingsTable.h"
#include "processor/PluginProcessor.h"
#include <cstring>
#include <iterator>
#include <cmath>

namespace kov3 {

namespace {
using P = PluginProcessor;
using Place = StatePlace;
// The state reader stores these rows by index in a fixed array of 32 and the real rows in one of
// 8, so a row beyond that room is not restored. Rows are written group by group, in table order
// within a group. SelectedView is ownPlace, so the group loops skip it and the state writes and
// reads it separately.
const IntSettingRow intSettings[] = {
    { "MidiMode", &P::MidiMode, 0, 1, "Note Mode", 0, 0, Place::beforePattern },
    { "SyncMode", &P::SyncMode, 0, 1, "Host Sync", 1, 0, Place::beforePattern },
    { "MidiOutput", &P::MidiOutput, 0, 1, "MIDI Output", 0, 0, Place::beforePattern },
    { "UseVibrato", &P::UseVibrato, 0, 1, "VCO Vibrato", 0, 0, Place::beforePattern },
    { "VCAClicks", &P::VCAClicks, 0, 1, "VCA Clicks", 1, 1, Place::beforePattern },
    { "VCANoise", &P::VCANoise, 0, 1, "VCA Noise", 0, 0, Place::beforePattern },
    { "DefectSlide", &P::DefectSlide, 0, 1, "Defect Slide (C35)", 0, 0, Place::beforePattern },
    { "DefectAccent", &P::DefectAccent, 0, 1, "Defect Accent Capacitor (C13)", 0, 0, Place::beforePattern },
    { "ReducedAccent", &P::ReducedAccent, 0, 1, "Reduced Accent Knob (VR4)", 0, 0, Place::beforePattern },
    { "Oversampling", &P::Oversampling, 0, 1, "Oversampling", 0, 0, Place::beforePattern },
    { "VCOMode", &P::VCOMode, 0, 2, "VCO Model", 1, 1, Place::beforePattern },
    { "OutputClipping", &P::OutputClipping, 0, 1, "Output Limiter", 1, 1, Place::beforePattern },
    { "PatternLock", &P::PatternLock, 0, 1, "Pattern Lock", 0, 0, Place::beforePattern },
    { "ShowSticker", &P::ShowSticker, 0, 1, "Show Sticker", 1, 1, Place::afterView },
    { "StickerX", &P::StickerX, 0, 754, "Sticker Position", 649, 649, Place::afterView },
    { "StickerY", &P::StickerY, 0, 276, "Sticker Position", 47, 47, Place::afterView },
    { "VCOPhaseReset", &P::VCOPhaseReset, 0, 1, "VCO Phase Reset", 0, 0, Place::afterView },
    { "ImprovedEmulation", &P::ImprovedEmulation, 0, 1, "Improved Emulation", 1, 1, Place::afterView },
    { "EmulationEngine", &P::EmulationEngine, 0, 8, "Emulation Engine", 2, 2, Place::engine },
    { "ProgrammingMode", &P::ProgrammingMode, 0, 1, "Programming Mode", 0, 0, Place::engine },
    { "useMTS", &P::useMTS, 0, 1, "MTS-ESP", 0, 0, Place::engine },
    { "TuningMode", &P::TuningMode, 0, 1, "Tuning", 0, 0, Place::trims },
    { "SelectedView", &P::SelectedView, -1, 4, "View", 0, 0, Place::ownPlace },
};

// The old trims are kept for the states and pattern files that carry them;
// the sound follows the parameters of the same names.
const RealSettingRow realSettings[] = {
    { "ResoTrim", &P::ResoTrim, 0.0, 1.0, 0.5, 0.5, Place::trims },
    { "GateTrim", &P::GateTrim, 0.0, 1.0, 0.5, 0.5, Place::trims },
    { "TuningTrim", &P::TuningTrim, 0.0, 1.0, 0.5, 0.5, Place::trims },
    { "Tempo", &P::Tempo, 1.0, 999.0, 120.0, 120.0, Place::afterEngine },
};
}

// The rows are static arrays, so the pointer stays valid for the whole program; count receives the
// number of rows.
const IntSettingRow* intSettingRows(std::size_t& count)
{
    count = std::size(intSettings);
    return intSettings;
}

const RealSettingRow* realSettingRows(std::size_t& count)
{
    count = std::size(realSettings);
    return realSettings;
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
        // An engine number with no entry in engineChoices is still named, by its number.
        return "Engine " + std::to_string(v);
    }
    for (const auto& s : intSettings)
        if (std::strcmp(s.key, key) == 0)
            return s.lo == 0 && s.hi == 1 ? std::string("Toggle ") + s.label : std::string(s.label);
    return key;
}

// Writes the value without checking it against the row's range, and cuts the fraction for integer
// rows (1.9 becomes 1). Returns false and changes nothing when no row has the key.
bool setSettingByKey(PluginProcessor& p, const char* key, double value)
{
    for (const auto& s : intSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            p.*(s.member) = static_cast<int>(value);
            return true;
        }
    for (const auto& s : realSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            p.*(s.member) = value;
            return true;
        }
    return false;
}

// On an unknown key, value is left as it was and the result is false.
bool getSettingByKey(const PluginProcessor& p, const char* key, double& value)
{
    for (const auto& s : intSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            value = p.*(s.member);
            return true;
        }
    for (const auto& s : realSettings)
        if (std::strcmp(s.key, key) == 0)
        {
            value = p.*(s.member);
            return true;
        }
    return false;
}

// Gives the row's range, and sets whole to true for integer settings. For example, Tempo gives 1
// to 999 with whole false.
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
    for (const auto& s : realSettings)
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
