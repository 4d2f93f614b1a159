#pragma once

namespace kov3 {

// Installation-wide switches from "Config.ini". Only the keys the file names
// are flagged present; the caller copies those into its settings and keeps
// its defaults for the rest. Values are passed on as written, unclamped.
struct ConfigFileSettings
{
    bool hasLockToPresetLengths = false;
    int lockToPresetLengths = 0;
    bool hasEmulationEngine = false;
    int emulationEngine = 2;
    bool hasProgrammingMode = false;
    int programmingMode = 0;
};

// False when the file cannot be opened, is not a regular file (a pipe would
// block the processor's constructor) or is larger than a settings file can
// be; `out` is then untouched. The MIDI map and tuning readers refuse such
// files the same way.
bool readConfigFile(const char* path, ConfigFileSettings& out);

constexpr int midiMapSize = 128;

// "MidiMapSize = 128", then the 128 controller entries and the 128 key
// entries, one per line. False when the file cannot be created or written.
bool writeMidiMapFile(const char* path, const int cc[midiMapSize], const int key[midiMapSize]);

// False when the file cannot be opened, leaving both maps as they were.
// Otherwise both maps are first cleared to -1, so anything the file does not
// set stays unbound.
bool readMidiMapFile(const char* path, int cc[midiMapSize], int key[midiMapSize]);

// How the tuning reader reports an unreadable file. The processor installs
// one that opens a native message box; headless code can observe the call.
// With no hook set the message goes to standard error.
using MessageBoxHook = void (*)(const char* title, const char* message);
void setMessageBoxHook(MessageBoxHook hook);
MessageBoxHook getMessageBoxHook();

constexpr const char* messageBoxTitle = "Quorvane Kov 3";
constexpr const char* tuningLoadFailedMessage = "Could not load .tun file";

// Reads "note N = F" lines into frequencies[N] (Hz); notes the file does not
// name keep their values. False, with the hook called and the table
// untouched, when the file cannot be opened. The caller then hands the table
// to the engine and switches to the loaded tuning.
bool readTuningFile(const char* path, double frequencies[128]);

}
