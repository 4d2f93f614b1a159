#pragma once
#include "engine/Synth303.h"

#include <string>

namespace kov3 {

// Client of an MTS-ESP tuning master. The master library is loaded at run
// time and every entry point is optional: without the library, without an
// entry point or without a running master, notes come from the client's own
// table, which starts in equal temperament (A4 = 440 Hz) and follows the MIDI
// Tuning Standard messages handed to parseMidiSysex.
class MtsClient : public MtsClientInterface
{
public:
    // Tries the platform's usual locations of the master library in order.
    MtsClient();
    // Tries only `libraryPath`; null loads nothing.
    explicit MtsClient(const char* libraryPath);
    ~MtsClient() override;

    MtsClient(const MtsClient&) = delete;
    MtsClient& operator=(const MtsClient&) = delete;

    // Frequency in Hz; the note is masked to 0..127. With a master, channels
    // 0..15 that the master tunes separately use their own table.
    double noteToFrequency(int note, int channel) override;

    // A master library is loaded, publishes a tuning table and reports a
    // running master.
    bool hasMaster() const;
    // The master's wish to mute a note it does not map; never with no master.
    bool shouldFilterNote(int note, int channel) const;
    // The master's scale name, or the client's own ("12-TET" until a tuning
    // dump names one); at most 80 characters.
    std::string scaleName() const;

    // A MIDI Tuning Standard message, with or without the leading 0xF0 and
    // the trailing 0xF7: bulk and key-based dumps, single-note changes and
    // scale/octave tunings (1- and 2-byte forms) update the client's own
    // table. Anything else, or a truncated or malformed message, is ignored.
    void parseMidiSysex(const unsigned char* data, int size);

    // The master library's locations on this platform, null-terminated.
    static const char* const* defaultLibraryPaths();

private:
    using VoidFn = void (*)();
    using BoolFn = bool (*)();
    using NoteChannelFn = bool (*)(char, char);
    using TableFn = const double* (*)();
    using ChannelTableFn = const double* (*)(char);
    using ChannelFn = bool (*)(char);
    using NameFn = const char* (*)();

    void load(const char* path);

    void* library = nullptr;
    VoidFn registerClient = nullptr;
    VoidFn deregisterClient = nullptr;
    BoolFn hasMasterFn = nullptr;
    NoteChannelFn shouldFilterNoteFn = nullptr;
    NoteChannelFn shouldFilterNoteMultiChannelFn = nullptr;
    TableFn getTuningTable = nullptr;
    ChannelTableFn getMultiChannelTuningTable = nullptr;
    ChannelFn useMultiChannelTuning = nullptr;
    NameFn getScaleName = nullptr;

    const double* masterTable = nullptr;
    const double* channelTables[16] = {};

    double table[128];
    char name[17] = "12-TET";
};

}
