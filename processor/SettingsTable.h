#pragma once
#include "engine/Relaxed.h"
#include <cstddef>
#include <string>
class PluginProcessor;

namespace kov3 {

// Where the state keeps a setting among the root's attributes (the groups
// are written at their places, each in table order).
enum class StatePlace
{
    notSaved,
    beforePattern,   // MidiMode .. PatternLock, before "CurrentPattern"
    afterView,       // ShowSticker .. ImprovedEmulation, after "SelectedView"
    trims,           // TuningMode and the old trims, after "SelectedView" and its group
    engine,          // EmulationEngine .. useMTS, after the trims
    afterEngine,     // Tempo
    ownPlace,        // written and read where the state's order puts it
};

// One integer setting: its state key, the processor member, the values it
// takes, the words that name it, its value in a new instance and in a
// state that lacks it, and its place in the state.
struct IntSettingRow
{
    const char* key;
    Relaxed<int> PluginProcessor::*member;
    int lo, hi;
    const char* label;
    int defaultValue;
    int stateFallback;
    StatePlace place;
};

// One real-valued setting, likewise.
struct RealSettingRow
{
    const char* key;
    Relaxed<double> PluginProcessor::*member;
    double lo, hi;
    double defaultValue;
    double stateFallback;
    StatePlace place;
};

// The settings, in the state's order within each place.
const IntSettingRow* intSettingRows(std::size_t& count);
const RealSettingRow* realSettingRows(std::size_t& count);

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
