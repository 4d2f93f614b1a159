#pragma once
class PluginProcessor;

namespace kov3 {

// Looks up a processor setting by its state key ("SyncMode", "VCAClicks",
// "EmulationEngine", "ResoTrim", ...). Returns false for an unknown key.
bool setSettingByKey(PluginProcessor& p, const char* key, double value);
bool getSettingByKey(const PluginProcessor& p, const char* key, double& value);

}
