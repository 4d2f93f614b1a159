#pragma once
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

}
