#pragma once
#include <string>
class PluginProcessor;

namespace kov3 {

// Looks up a processor setting by its state key ("SyncMode", "VCAClicks",
// "EmulationEngine", "ResoTrim", ...). Returns false for an unknown key.
bool setSettingByKey(PluginProcessor& p, const char* key, double value);
bool getSettingByKey(const PluginProcessor& p, const char* key, double& value);

// The values a setting takes: lo..hi, whole numbers only for the integer
// settings. False for an unknown key. Out-of-range values stored anyway
// select nothing (an engine above 8 renders silence, an oscillator model
// above 2 none), so callers taking values from users check them here first.
bool settingRange(const char* key, double& lo, double& hi, bool& whole);

// The engine models the option menu offers, in its order.
struct EngineChoice { int mode; const char* name; };
inline constexpr EngineChoice engineChoices[] = {
    { 0, "KOV2" }, { 7, "KOV3.2" }, { 2, "KOV3.3 (Model 1)" }, { 4, "KOV3.3 (Model 2)" },
};

// What an edit that gives a setting this value is called in Undo and Redo,
// the same wherever it is made (menu, setup view, panel display):
// "Toggle VCA Clicks", "MIDI Mode: Note", "VCO Model 2", "KOV3.2".
std::string settingEditName(const char* key, double value);

}
