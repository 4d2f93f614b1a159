#pragma once
#include "sequencer/Pattern.h"
#include <cstddef>
#include <cstdint>

namespace kov3 {

// Other programs' and devices' pattern files brought into the bank. Every
// reader decodes into scratch records first and writes the bank or the target
// only from whole, checked records, so a damaged file can never leave a
// half-written slot behind.

constexpr int importBankSize = 128;

enum class ImportStatus
{
    imported,      // everything the file holds was taken
    partly,        // the file was cut short or damaged; what was whole was taken
    failed,        // unreadable or not of its format: nothing changed
    audio,         // an audio file: the caller hands it to the pattern analyzer
    unknownFormat  // no reader for this ending: nothing changed
};

struct ImportResult
{
    ImportStatus status = ImportStatus::failed;
    // Bank slots written by the bank formats (.ph, .tb, .rbs); slotCount 0
    // when none.
    int firstSlot = 0;
    int slotCount = 0;
    // True when the single-pattern target was written (.pat, .prm, .seq).
    bool targetWritten = false;
    // A ReBirth song also carries the knobs of each of its (up to two) 303s:
    // tune, cutoff, resonance, envelope modulation, decay and accent
    // normalised to 0..1, then the waveform as stored (0 or 1). The caller
    // applies set 0 to the host parameters listed in rbsKnobParameters unless
    // patterns are locked.
    int knobSets = 0;
    float knobs[2][7] = {};
    // A single-pattern file whose length names steps it does not give in
    // full (a TB-03 file cut short): those steps were taken as rests. The
    // plug-in takes such a file as it is; the command-line tools refuse it.
    bool cutShort = false;
    // Short text for the panel display, always filled.
    char message[96] = {};

    bool changedSomething() const { return targetWritten || slotCount > 0; }
};

// Host parameter indices the seven ReBirth knob values belong to.
extern const int rbsKnobParameters[7];

// Readers over a file's bytes. `bank` points at importBankSize records.
ImportResult importPhBank(const std::uint8_t* data, std::size_t size, Ver303Pattern* bank);
ImportResult importTbBank(const std::uint8_t* data, std::size_t size, Ver303Pattern* bank);
ImportResult importRbsSong(const std::uint8_t* data, std::size_t size, Ver303Pattern* bank);
ImportResult importPrm(const std::uint8_t* data, std::size_t size, Ver303Pattern& target);
ImportResult importSeq(const std::uint8_t* data, std::size_t size, Ver303Pattern& target);

// The file importer behind the menu's import command and file drops: chooses
// the reader by how the name ends, without regard to case and without
// requiring a dot ("mp3", "wav", "aif", "pat", "ph", "tb", "prm", "seq",
// "rbs", in that order). Single-pattern formats fill `target`, bank formats
// their fixed ranges of `bank` whatever the current pattern is.
ImportResult importPattern(Ver303Pattern& target, Ver303Pattern* bank, const char* path);

// Largest file any reader takes; the real ones are a few kilobytes.
constexpr std::size_t importMaxFileSize = 4u << 20;

}
