/*
 * Resolves note frequencies for the synth from either a tuning master library loaded at run time
 * or a local 128-entry table. The constructors fill the table with equal temperament and then call
 * load, which opens the library, resolves each entry point, fetches the master's table pointers
 * once and registers. The destructor deregisters before unloading. noteToFrequency,
 * shouldFilterNote and scaleName consult the master only while hasMaster holds; otherwise they
 * fall back to the table and name that parseMidiSysex rewrites from MIDI Tuning Standard messages.
 */
#include "files/MtsClient.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace kov3 {

namespace {

double equalTempered(double semitone)
{
    // MIDI note 69 is 440 Hz and each semitone scales by the twelfth root of two. Fractional input
    // gives microtones, e.g. 60 gives about 261.63 Hz and 69.5 about 452.9 Hz.
    return 440.0 * std::pow(2.0, (semitone - 69.0) / 12.0);
}

// Layout of a MIDI Tuning Standard message once the 0xF0 is stripped:
// 0x7E or 0x7F, the device id, 0x08, then the sub-id selecting the form.
constexpr int headerSize = 4;
constexpr int nameSize = 16;
// 128 notes of three bytes each in a bulk or key-based dump.
constexpr int dumpDataSize = 128 * 3;

// Three bytes: semitone, then a 14-bit fraction of a semitone. 7F 7F 7F is
// the standard's "leave this note alone".
bool noteEntry(const unsigned char* e, double& hz)
{
    if (e[0] == 0x7F && e[1] == 0x7F && e[2] == 0x7F)
        return false;
    // The two 7-bit bytes are joined high byte first, and 8192 is half a semitone, so 60 40 00
    // lands midway between notes 60 and 61.
    const int fraction = (e[1] << 7) | e[2];
    hz = equalTempered(e[0] + fraction / 16384.0);
    return true;
}

template <typename T, int N>
constexpr int countOf(const T (&)[N])
{
    return N;
}

}

const char* const* MtsClient::defaultLibraryPaths()
{
    // On Windows the list holds only the terminator, so the default constructor loads nothing
    // there.
    static const char* const paths[] = {
#if defined(__APPLE__)
        "/Library/Application Support/MTS-ESP/libMTS.dylib",
        "/usr/local/lib/libMTS.dylib",
#elif !defined(_WIN32)
        "/usr/local/lib/libMTS.so",
        "/Library/Application Support/MTS-ESP/libMTS.dylib",
        "/usr/local/lib/libMTS.dylib",
#endif
        nullptr,
    };
    return paths;
}

MtsClient::MtsClient()
{
    for (int i = 0; i < 128; ++i)
        table[i] = equalTempered(i);
    // Stops at the first path dlopen accepts, even if that library lacks some entry points.
    for (const char* const* p = defaultLibraryPaths(); *p != nullptr && library == nullptr; ++p)
        load(*p);
}

MtsClient::MtsClient(const char* libraryPath)
{
    for (int i = 0; i < 128; ++i)
        table[i] = equalTempered(i);
    if (libraryPath != nullptr)
        load(libraryPath);
}

void MtsClient::load(const char* path)
{
#if !defined(_WIN32)
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return;
    // A missing symbol leaves its pointer null, and each caller in this class checks for null
    // before calling.
    auto resolve = [this](auto& fn, const char* symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, symbol));
    };
    resolve(registerClient, "MTS_RegisterClient");
    resolve(deregisterClient, "MTS_DeregisterClient");
    resolve(hasMasterFn, "MTS_HasMaster");
    resolve(shouldFilterNoteFn, "MTS_ShouldFilterNote");
    resolve(shouldFilterNoteMultiChannelFn, "MTS_ShouldFilterNoteMultiChannel");
    resolve(getTuningTable, "MTS_GetTuningTable");
    resolve(getMultiChannelTuningTable, "MTS_GetMultiChannelTuningTable");
    resolve(useMultiChannelTuning, "MTS_UseMultiChannelTuning");
    resolve(getScaleName, "MTS_GetScaleName");

    // The table pointers are fetched once here and then read on every later lookup; registration
    // comes only after all entry points are resolved.
    if (getTuningTable != nullptr)
        masterTable = getTuningTable();
    if (getMultiChannelTuningTable != nullptr)
        for (int ch = 0; ch < 16; ++ch)
            channelTables[ch] = getMultiChannelTuningTable(static_cast<char>(ch));
    if (registerClient != nullptr)
        registerClient();
#else
    (void)path;
#endif
}

MtsClient::~MtsClient()
{
#if !defined(_WIN32)
    if (library == nullptr)
        return;
    // Deregistration must run before dlclose, since the function lives in the library being
    // unloaded.
    if (deregisterClient != nullptr)
        deregisterClient();
    dlclose(library);
#endif
}

bool MtsClient::hasMaster() const
{
    // Both a published table and a master report are needed; without either, the local table and
    // name apply.
    return masterTable != nullptr && hasMasterFn != nullptr && hasMasterFn();
}

double MtsClient::noteToFrequency(int note, int channel)
{
    // Masking keeps the index inside the 128-entry tables, e.g. 130 becomes 2.
    note &= 127;
    if (!hasMaster())
        return table[note];
    // A channel table is used only when the master says that channel is tuned separately; other
    // channels, and out-of-range ones such as -1, take the shared master table.
    if (channel >= 0 && channel < 16 && channelTables[channel] != nullptr && useMultiChannelTuning != nullptr
        && useMultiChannelTuning(static_cast<char>(channel)))
        return channelTables[channel][note];
    return masterTable[note];
}

bool MtsClient::shouldFilterNote(int note, int channel) const
{
    if (!hasMaster())
        return false;
    const char n = static_cast<char>(note & 127);
    // The single-channel query gets the channel masked to 0..15, so -1 is passed as 15.
    if (channel >= 0 && channel < 16 && shouldFilterNoteMultiChannelFn != nullptr)
        return shouldFilterNoteMultiChannelFn(n, static_cast<char>(channel));
    if (shouldFilterNoteFn != nullptr)
        return shouldFilterNoteFn(n, static_cast<char>(channel & 15));
    return false;
}

std::string MtsClient::scaleName() const
{
    const char* s = name;
    if (hasMaster() && getScaleName != nullptr)
        if (const char* m = getScaleName())
            s = m;
    // The length is counted up to 80 characters, so a name with no terminator in that span still
    // gives a bounded string.
    std::size_t n = 0;
    while (n < 80 && s[n] != '\0')
        ++n;
    return std::string(s, n);
}

void MtsClient::parseMidiSysex(const unsigned char* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    // Framing bytes are optional at either end; stripping them first lets the header checks index
    // from the 0x7E/0x7F byte.
    if (data[0] == 0xF0)
    {
        ++data;
        --size;
    }
    if (size > 0 && data[size - 1] == 0xF7)
        --size;
    // The device id in data[1] is not checked, so a message addressed to any device is taken.
    if (size < headerSize || (data[0] != 0x7E && data[0] != 0x7F) || data[2] != 0x08)
        return;
    // Only 7-bit data may stand between the framing bytes; anything else is
    // a broken message, not a tuning.
    for (int i = 0; i < size; ++i)
        if (data[i] & 0x80)
            return;

    // Every byte has passed the 7-bit check, so key numbers and semitones read from the body are
    // at most 127 and always index the table in range.
    const unsigned char* body = data + headerSize;
    const int bodySize = size - headerSize;

    // Copies at most 16 characters into the 17-byte name and trims trailing spaces, so a
    // space-padded name is stored without its padding.
    auto takeName = [this](const unsigned char* src) {
        int n = 0;
        while (n < nameSize && src[n] != 0)
        {
            name[n] = static_cast<char>(src[n]);
            ++n;
        }
        while (n > 0 && name[n - 1] == ' ')
            --n;
        name[n] = '\0';
    };

    auto bulkDump = [&](int prefix) {
        // Entries holding 7F 7F 7F keep their previous frequency; the name is taken only once the
        // size test has passed.
        if (bodySize < prefix + nameSize + dumpDataSize)
            return;
        const unsigned char* entries = body + prefix + nameSize;
        for (int k = 0; k < 128; ++k)
        {
            double hz;
            if (noteEntry(entries + 3 * k, hz))
                table[k] = hz;
        }
        takeName(body + prefix);
    };

    auto singleNotes = [&](int prefix) {
        if (bodySize < prefix + 1)
            return;
        // Each change is four bytes, a key number followed by a three-byte entry; the whole count
        // must be present or nothing changes.
        const int count = body[prefix];
        if (bodySize < prefix + 1 + 4 * count)
            return;
        for (int i = 0; i < count; ++i)
        {
            const unsigned char* e = body + prefix + 1 + 4 * i;
            double hz;
            if (noteEntry(e + 1, hz))
                table[e[0]] = hz;
        }
    };

    // Cents for each pitch class from C, applied over equal temperament.
    auto scaleOctave = [&](const unsigned char* offsets, bool twoBytes) {
        double cents[12];
        for (int i = 0; i < countOf(cents); ++i)
        {
            // In the 2-byte form 8192 is 0 cents and each unit is 100/8192 cent, giving -100 to
            // just under +100. In the 1-byte form 64 is 0 cents, 0 is -64 and 127 is +63.
            if (twoBytes)
                cents[i] = (((offsets[2 * i] << 7) | offsets[2 * i + 1]) - 8192) * (100.0 / 8192.0);
            else
                cents[i] = offsets[i] - 64;
        }
        // Every note is rewritten, so earlier single-note changes are replaced by the octave
        // pattern.
        for (int k = 0; k < 128; ++k)
            table[k] = equalTempered(k + cents[k % 12] / 100.0);
    };

    // Scale/octave messages address channels by a 16-bit mask; the voice is
    // omni, so any addressed channel retunes it.
    auto channelsAddressed = [&]() { return (body[0] & 0x03) != 0 || body[1] != 0 || body[2] != 0; };

    // Sub-ids not listed here fall to default and leave the tuning unchanged.
    switch (data[3])
    {
    case 0x01: // bulk dump: program, name, 128 entries, checksum
        bulkDump(1);
        break;
    case 0x04: // key-based dump: bank, program, name, 128 entries, checksum
        bulkDump(2);
        break;
    case 0x02: // single-note change: program, count, entries
        singleNotes(1);
        break;
    case 0x07: // single-note change with bank: bank, program, count, entries
        singleNotes(2);
        break;
    case 0x05: // scale/octave dump, 1 byte per class: bank, program, name
        // The bank and program bytes come before the name, hence offset 2.
        if (bodySize >= 2 + nameSize + 12)
        {
            scaleOctave(body + 2 + nameSize, false);
            takeName(body + 2);
        }
        break;
    case 0x06: // scale/octave dump, 2 bytes per class
        if (bodySize >= 2 + nameSize + 24)
        {
            scaleOctave(body + 2 + nameSize, true);
            takeName(body + 2);
        }
        break;
    case 0x08: // scale/octave tuning, 1 byte per class: channel mask first
        if (bodySize >= 3 + 12 && channelsAddressed())
            scaleOctave(body + 3, false);
        break;
    case 0x09: // scale/octave tuning, 2 bytes per class
        if (bodySize >= 3 + 24 && channelsAddressed())
            scaleOctave(body + 3, true);
        break;
    default:
        break;
    }
}

}
