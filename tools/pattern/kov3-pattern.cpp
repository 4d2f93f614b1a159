// kov3-pattern: shows a pattern of any importable file as a step table,
// converts it to a pattern file, a MIDI file or a Reason patch, or
// transcribes a recorded bar into a pattern file the way the analyzer's
// Detect does. Plain C++ on the engine library, so it builds without the
// plug-in.
#include "files/PatternExport.h"
#include "files/PatternFile.h"
#include "files/PatternImport.h"
#include "files/WavReader.h"
#include "processor/ParameterTable.h"
#include "sequencer/LoopFinder.h"
#include "sequencer/PatternAnalyzer.h"
#include "sequencer/WavePlayer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kov3;

// Exit status for an output that cannot be written; bad arguments, unreadable input and refused
// analyses return exitBadInput instead, and success returns 0.
constexpr int exitWriteFailed = 1;
constexpr int exitBadInput = 2;

// Printed to stdout for --help and to stderr after any argument error.
const char usage[] =
    "usage: kov3-pattern show FILE [--slot N]\n"
    "       kov3-pattern convert INPUT OUTPUT [--slot N] [--tempo BPM]\n"
    "       kov3-pattern analyze AUDIO OUTPUT.pat [--steps N] [--from SECONDS] [--to SECONDS]\n"
    "\n"
    "FILE and INPUT: .pat, .ph, .tb, .prm, .seq or .rbs (any letter case).\n"
    "--slot N     pattern N (1-based) of a file holding several; default 1.\n"
    "OUTPUT:      .pat (with its .param companion), .mid or .repatch.\n"
    "--tempo BPM  a tempo event in a .mid, the Tempo: tag in a .pat (4..1000).\n"
    "\n"
    "analyze transcribes one bar of a recorded bass line into a pattern of N\n"
    "steps (1..64, default 16; 12 or 24 count in triplets), read from channel 0\n"
    "of a WAV file (integer or float samples, any rate). --from and --to place\n"
    "the bar's first and last step boundary in seconds. Without them a file of\n"
    "one bar is read whole; a longer loop has its tempo (60..200 bpm) and\n"
    "downbeat found from its notes, and the whole pass of the line that reads\n"
    "most steadily is read; the tempo and the bar are printed, and the tempo\n"
    "goes into the pattern file unless --tempo says otherwise.\n";

// Returns exitBadInput so that callers can end with "return fail(...)"; every message is prefixed
// with the tool's name.
int fail(const std::string& message)
{
    std::fprintf(stderr, "kov3-pattern: %s\n", message.c_str());
    return exitBadInput;
}

// Finds the last dot and returns it with what follows it, in lower case (ASCII letters only).
// "dir/Song.PAT" gives ".pat". "my.dir/song" gives "" because that dot lies before the last slash,
// and so does a name with no dot at all.
std::string lowerExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Only '/' counts as a separator, so "a/b/c.pat" gives "c.pat" and a name with no slash comes back
// unchanged.
std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Options
{
    std::string command;
    std::vector<std::string> files;
    int slot = 1;
    // Tells an explicit --slot 1 from the default, so that loadInput can default to the first slot
    // a bank file actually fills.
    bool slotGiven = false;
    // Zero means no --tempo was given; parseOptions only accepts values from 4 to 1000.
    double tempo = 0.0;
    // Step count for analyze only, 1 to Ver303Pattern::maxSteps.
    int steps = 16;
    double from = -1.0, to = -1.0;  // negative: the file's start and end
    bool help = false;
};

// Which options each command takes, so a stray one is named instead of
// silently ignored.
bool optionFits(const std::string& command, const std::string& option)
{
    // --slot suits show and convert, and --tempo suits every command. --steps, --from and --to
    // fall through to the last line and fit only analyze.
    if (option == "--slot")
        return command != "analyze";
    if (option == "--tempo")
        return true;
    return command == "analyze";
}

// Options and their values may come anywhere among the words; the first plain word is the command
// and the rest are files. --help returns at once and skips every later check. A repeated option
// keeps its last value. Options are only matched to the command after the loop, via the given
// list, because the command may come after them.
bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
        {
            o.help = true;
            return true;
        }
        if (a == "--slot" || a == "--tempo" || a == "--steps" || a == "--from" || a == "--to")
        {
            if (i + 1 >= argc)
            {
                error = a + " needs a value";
                return false;
            }
            const char* text = argv[++i];
            given.push_back(a);
            char* end = nullptr;
            // Cleared so that an out-of-range value, which strtol and strtod report through
            // ERANGE, is caught, not taken as a clamped number.
            errno = 0;
            if (a == "--slot")
            {
                const long v = std::strtol(text, &end, 10);
                // The text must be a whole number with nothing after it, so "3x", "" and "2.0" are
                // all refused.
                if (errno != 0 || end == text || *end != '\0' || v < 1 || v > importBankSize)
                {
                    error = std::string("--slot must be a number from 1 to 128, not \"") + text + "\"";
                    return false;
                }
                o.slot = static_cast<int>(v);
                o.slotGiven = true;
            }
            else if (a == "--steps")
            {
                const long v = std::strtol(text, &end, 10);
                if (errno != 0 || end == text || *end != '\0' || v < 1 || v > Ver303Pattern::maxSteps)
                {
                    error = std::string("--steps must be a number from 1 to 64, not \"") + text + "\"";
                    return false;
                }
                o.steps = static_cast<int>(v);
            }
            else if (a == "--from" || a == "--to")
            {
                const double v = std::strtod(text, &end);
                // Negative times are refused, so the -1 defaults in Options can only mean that the
                // marker was not given.
                if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < 0.0)
                {
                    error = a + " must be a time in seconds from 0 on, not \"" + text + "\"";
                    return false;
                }
                (a == "--from" ? o.from : o.to) = v;
            }
            else
            {
                const double v = std::strtod(text, &end);
                if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v) || v < 4.0 || v > 1000.0)
                {
                    error = std::string("--tempo must be beats per minute from 4 to 1000, not \"") + text + "\"";
                    return false;
                }
                o.tempo = v;
            }
            continue;
        }
        // A lone "-" is longer than nothing but not than one character, so it is taken as a
        // command or file name.
        if (a.size() > 1 && a[0] == '-')
        {
            error = "unknown option \"" + a + "\"";
            return false;
        }
        if (o.command.empty())
            o.command = a;
        else
            o.files.push_back(a);
    }
    if (o.command.empty())
    {
        error = "no command given";
        return false;
    }
    // show needs one file, convert and analyze need two, and zero marks a command that is not
    // known.
    const std::size_t wanted = o.command == "show" ? 1 : (o.command == "convert" || o.command == "analyze" ? 2 : 0);
    if (wanted == 0)
    {
        error = "unknown command \"" + o.command + "\" (show, convert or analyze)";
        return false;
    }
    if (o.files.size() != wanted)
    {
        error = o.command == "show" ? "show takes one FILE"
                                    : (o.command == "convert" ? "convert takes INPUT and OUTPUT" : "analyze takes AUDIO and OUTPUT.pat");
        return false;
    }
    for (const std::string& option : given)
        if (!optionFits(o.command, option))
        {
            error = option + " has no place in " + o.command;
            return false;
        }
    return true;
}

// The pattern chosen from an input file, and the sound it carries.
struct Loaded
{
    Ver303Pattern pattern;
    // A full parameter set for the output; loadInput fills it with the table's defaults and then
    // overlays any ReBirth knobs.
    float parameters[kNumParameters];
    // 1-based slot, meaningful only when fromBank is set.
    int slot = 1;
    bool fromBank = false;
};

// Accepts regular files only, so a directory or device is refused before any importer opens it.
bool readable(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Imports into one target pattern and a full bank at once; the result says which was written. A
// single pattern accepts only slot 1. A bank yields the requested slot, or its first filled one by
// default, plus the knobs of its unit when the file carries them.
bool loadInput(const std::string& path, const Options& o, Loaded& out, std::string& error)
{
    if (!readable(path))
    {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    // The plug-in takes whatever a .pat holds; a tool says when it is not one.
    std::string why;
    // Only .pat files get this stricter check; other types rely on the importer's status.
    if (lowerExtension(path) == ".pat" && !checkPatternFile(path.c_str(), why))
    {
        error = "\"" + path + "\": " + why;
        return false;
    }
    // Slots start as after the engine's initialisation: 16 gated Cs.
    std::vector<Ver303Pattern> bank(importBankSize);
    for (Ver303Pattern& p : bank)
        p.clearToDefault();
    Ver303Pattern target;
    target.clearToDefault();

    // Either target or bank slots are written. targetWritten, firstSlot and slotCount tell which,
    // and where the filled slots lie.
    const ImportResult r = importPattern(target, bank.data(), path.c_str());
    switch (r.status)
    {
        case ImportStatus::imported: break;
        case ImportStatus::audio:
            error = "\"" + path + "\" is an audio file; only the plug-in's pattern analyzer reads those";
            return false;
        case ImportStatus::unknownFormat:
            error = "\"" + path + "\": unknown file type (.pat, .ph, .tb, .prm, .seq or .rbs)";
            return false;
        // A partial import is refused like a failed one, so no command ever works on half a file.
        case ImportStatus::partly:
        case ImportStatus::failed:
            error = "\"" + path + "\": " + r.message;
            return false;
    }

    if (r.cutShort)
    {
        error = "\"" + path + "\": the file is cut short: steps within its length are missing";
        return false;
    }

    // Defaults are set first so that knobs absent from the file keep the values the engine starts
    // with.
    for (int i = 0; i < kNumParameters; ++i)
        out.parameters[i] = parameterTable[i].defaultValue;
    if (r.targetWritten)
    {
        // An explicit --slot 1 passes here, so "--slot 1" works for both single and bank files.
        if (o.slot != 1)
        {
            error = "slot " + std::to_string(o.slot) + " is out of range: \"" + path + "\" holds one pattern";
            return false;
        }
        out.pattern = target;
        return true;
    }
    // The filled range in 1-based slots: firstSlot 32 with slotCount 32 gives slots 33 to 64.
    const int first = r.firstSlot + 1, last = r.firstSlot + r.slotCount;
    const int slot = o.slotGiven ? o.slot : first;
    if (slot < first || slot > last)
    {
        error = "slot " + std::to_string(slot) + " is out of range: \"" + path + "\" holds slots "
                + std::to_string(first) + " to " + std::to_string(last);
        return false;
    }
    out.pattern = bank[static_cast<std::size_t>(slot - 1)];
    // A ReBirth song's patterns come with the knobs of their 303.
    const int unit = (slot - 1) / 32;
    if (unit < r.knobSets)
        for (int k = 0; k < 7; ++k)
            out.parameters[rbsKnobParameters[k]] = r.knobs[unit][k];
    out.slot = slot;
    out.fromBank = true;
    return true;
}

void show(const std::string& path, const Loaded& in)
{
    const Ver303Pattern& p = in.pattern;
    if (in.fromBank)
        std::printf("%s, slot %d\n", baseName(path).c_str(), in.slot);
    else
        std::printf("%s\n", baseName(path).c_str());
    std::printf("length %d, triplet %s, shuffle %d\n", p.length(), p.triplet() ? "on" : "off", p.shuffle());
    std::printf("step note pitch octave time accent slide\n");
    for (int i = 0; i < p.playLength(); ++i)
    {
        // The step's packed word; the octave, gate, tie, accent and slide flags are masked out of
        // it below.
        const std::uint16_t w = p.steps[i];
        const bool up = (w & StepBits::up) != 0, down = (w & StepBits::down) != 0;
        // Both octave bits set print as "both", neither as "-".
        const char* octave = up && down ? "both" : (up ? "up" : (down ? "down" : "-"));
        // A step without the gate bit is a rest whatever its tie bit says; only a gated step can
        // show "tie".
        const char* time = !(w & StepBits::gate) ? "rest" : ((w & StepBits::tie) ? "tie" : "gate");
        const int pitch = Ver303Pattern::pitchOf(w);
        std::printf("%4d %-4s %5d %-6s %-4s %-6s %s\n", i + 1, noteName(pitch), pitch, octave, time,
                    (w & StepBits::accent) ? "accent" : "-", (w & StepBits::slide) ? "slide" : "-");
    }
}

// Outputs are written under a temporary name beside the target and renamed
// into place, so a failure never leaves a half-written file.
std::string tempStem(const std::string& output)
{
    // The temporary sits in the output's own directory, so the later rename stays on one file
    // system. It is hidden and tagged with the process id: "out/a.mid" under pid 4242 gives
    // "out/.kov3-pattern-4242", and callers append the extension.
    const auto slash = output.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    return dir + ".kov3-pattern-" + std::to_string(::getpid());
}

int cannotWrite(const std::string& output)
{
    std::fprintf(stderr, "kov3-pattern: cannot write \"%s\"\n", output.c_str());
    return exitWriteFailed;
}

// The rename replaces any existing output at once. On any failure the temporary is removed and the
// existing output is left as it was.
int writeInPlace(const std::string& output, const std::string& temp, const void* data, std::size_t size)
{
    if (writeWholeFile(temp.c_str(), data, size) && std::rename(temp.c_str(), output.c_str()) == 0)
        return 0;
    std::remove(temp.c_str());
    return cannotWrite(output);
}

// A second name for an existing output (a hard link, or a copy where the
// file system has none), so it can be put back. hadOld tells whether there
// was one; false when it exists but cannot be kept.
bool keepOldFile(const std::string& output, const std::string& backup, bool& hadOld)
{
    struct stat info;
    hadOld = false;
    if (::lstat(output.c_str(), &info) != 0)
        return errno == ENOENT;
    // A symbolic link is kept as the link itself (link() does not follow it).
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return false;
    hadOld = true;
    // link() fails when the new name exists, so a backup left over from an earlier run of the same
    // pid is removed first.
    std::remove(backup.c_str());
    if (::link(output.c_str(), backup.c_str()) == 0)
        return true;
    // Fallback for when link() fails: the whole file is read into memory and written under the
    // backup name. fopen follows a symbolic link, so this copy holds the bytes of the file the
    // link points to.
    std::FILE* in = std::fopen(output.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::vector<char> bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // Tells a read error from a normal end of file; a partly read copy is not accepted as a
    // backup.
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    return !readFailed && writeWholeFile(backup.c_str(), bytes.data(), bytes.size());
}

// A .pat and its .param companion, both renamed into place only when both
// were written.
int writePatternFile(const std::string& output, const Ver303Pattern& p, const float* parameters, double tempo)
{
    // companionPath returns false when a name does not fit these buffers, which is reported as a
    // path too long.
    char companion[4096], tempCompanion[4096];
    const std::string temp = tempStem(output) + ".pat";
    if (!companionPath(output.c_str(), companion, sizeof(companion))
        || !companionPath(temp.c_str(), tempCompanion, sizeof(tempCompanion)))
        return fail("output path too long");
    // The Tempo: tag is overwritten only when a tempo was given or found; otherwise the value from
    // saveMetaFor stands.
    Ver303PatternMetaData meta = saveMetaFor(p);
    if (tempo > 0.0)
        meta.setValue("Tempo:", static_cast<float>(tempo));
    const char* names[kNumParameters];
    for (int i = 0; i < kNumParameters; ++i)
        names[i] = parameterTable[i].name;
    // Both files are written under temporary names first. The companion is written beside the
    // temporary .pat, as tempCompanion, which the cleanup below removes.
    const bool written = savePatternFile(p, temp.c_str(), &meta)
                         && writeParamFile(temp.c_str(), names, parameters, kNumParameters);
    // The old .pat is kept under a third name until the companion is in
    // place too, so a failed second rename can put it back.
    const std::string backup = tempStem(output) + ".old.pat";
    bool hadOld = false;
    // The backup is only taken once both temporaries exist, so a failed write never touches the
    // old files.
    if (written && !keepOldFile(output, backup, hadOld))
    {
        std::remove(temp.c_str());
        std::remove(tempCompanion);
        return cannotWrite(output);
    }
    // If the .pat rename fails the old .pat is still in place. Removing the backup, a link or
    // copy, leaves it there.
    if (!written || std::rename(temp.c_str(), output.c_str()) != 0)
    {
        std::remove(temp.c_str());
        std::remove(tempCompanion);
        std::remove(backup.c_str());
        return cannotWrite(output);
    }
    // At this point the new .pat is in place but the old companion is still unchanged, so
    // restoring the .pat brings back the old pair.
    if (std::rename(tempCompanion, companion) != 0)
    {
        // Put the old pattern file back (or take the new one away): the pair
        // changes whole or not at all.
        if (hadOld)
            std::rename(backup.c_str(), output.c_str());
        else
            std::remove(output.c_str());
        std::remove(temp.c_str());
        std::remove(tempCompanion);
        return cannotWrite(output);
    }
    if (hadOld)
        std::remove(backup.c_str());
    return 0;
}

// main has already checked the extension, so anything that is not .mid or .repatch here is a .pat.
int convert(const Options& o, const Loaded& in)
{
    const std::string& output = o.files[1];
    const std::string ext = lowerExtension(output);
    const std::string stem = tempStem(output);
    const Ver303Pattern& p = in.pattern;

    if (ext == ".mid")
    {
        MidiTrack track;
        buildMidiTrack(p, track);
        // o.tempo is passed as given, zero included when --tempo was absent.
        const std::vector<std::uint8_t> bytes = midiFileBytes(track, o.tempo);
        return writeInPlace(output, stem + ".mid", bytes.data(), bytes.size());
    }
    if (ext == ".repatch")
    {
        ReasonKnobs knobs;
        // The seven Reason knobs come from the same parameter slots that loadInput fills from a
        // ReBirth song, or from the defaults for other inputs.
        for (int k = 0; k < 7; ++k)
            knobs.values[k] = in.parameters[rbsKnobParameters[k]];
        const std::string text = reasonPatchText(p, knobs);
        return writeInPlace(output, stem + ".repatch", text.data(), text.size());
    }

    return writePatternFile(output, p, in.parameters, o.tempo);
}

// The longest span analyze reads: a bar of 64 steps at 20 bpm is 48 s, so
// this is over 20 minutes at 44.1 kHz and over 2 minutes at 384 kHz.
constexpr long long analyzeMaxFrames = 1LL << 26;

int analyze(const Options& o)
{
    const std::string& input = o.files[0];
    const std::string& output = o.files[1];
    if (!readable(input))
        return fail("cannot read \"" + input + "\"");
    std::string error;
    WavFileReader reader;
    if (!reader.open(input.c_str(), error))
        return fail("\"" + input + "\" is not audio we can read: " + error);

    // Markers in seconds become whole samples; like the analyzer's markers
    // they are held to the file and taken in either order.
    const double rate = reader.sampleRate();
    // Capped at 2^62 so that the conversion to long long cannot overflow.
    const long long frames = static_cast<long long>(std::min<std::uint64_t>(reader.frames(), 1ULL << 62));
    // A negative time means no marker and yields the fallback. Otherwise the time is rounded to
    // the nearest sample and held to the end: 1.5 s at 44100 Hz gives 66150, and any time past the
    // end gives frames.
    const auto sampleAt = [&](double seconds, long long whenAbsent) {
        if (seconds < 0.0)
            return whenAbsent;
        const double k = std::round(seconds * rate);
        return k >= static_cast<double>(frames) ? frames : static_cast<long long>(k);
    };
    long long a = sampleAt(o.from, 0), b = sampleAt(o.to, frames);
    double tempo = o.tempo;
    // The loop search runs only when neither marker is given and the whole file is within the read
    // limit. With only one marker, the other simply defaults to the file's start or end.
    if (o.from < 0.0 && o.to < 0.0 && frames > 0 && frames <= analyzeMaxFrames)
    {
        // No markers: a loop of more than one pass of the line is read on
        // the pass the loop finder chooses.
        std::vector<float> whole(static_cast<std::size_t>(frames));
        if (!reader.readChannel(0, 0, whole.size(), whole.data(), error))
            return fail("\"" + input + "\": " + error);
        // frames is at most analyzeMaxFrames here, so the int cast cannot overflow.
        const LoopReading loop = findLoop(whole.data(), static_cast<int>(frames), rate, o.steps);
        // The file must be at least one and a half lines long: for a line of 88200 samples, 132300
        // or more. A one-bar file stays whole.
        if (loop.found && static_cast<double>(frames) >= 1.5 * loop.lineSamples)
        {
            a = static_cast<long long>(std::llround(loop.lineStart));
            b = std::min(frames, static_cast<long long>(std::llround(loop.lineStart + loop.lineSamples)));
            if (tempo <= 0.0)
                tempo = std::round(loop.bpm * 10.0) / 10.0;
            std::printf("%s\n", loop.describe().c_str());
        }
    }
    // Markers are accepted in either order.
    if (b < a)
        std::swap(a, b);
    char where[160];
    std::snprintf(where, sizeof where, "%.4f s to %.4f s of a %.4f s file", static_cast<double>(a) / rate,
                  static_cast<double>(b) / rate, static_cast<double>(frames) / rate);
    if (a == b)
        return fail("no audio between the markers (" + std::string(where) + ")");
    if (b - a < o.steps)
        return fail("the segment holds " + std::to_string(b - a) + " samples, fewer than its " + std::to_string(o.steps)
                    + " steps (" + where + ")");
    if (b - a > analyzeMaxFrames)
        return fail("the segment holds " + std::to_string(b - a) + " samples, more than the "
                    + std::to_string(analyzeMaxFrames) + " analyze reads (" + where + "); give --from and --to");
    // Samples per step, rounded up: 16 steps over 16000 samples give 1000, which warns. It is only
    // a warning, and the file is still written.
    if ((b - a + o.steps - 1) / o.steps <= 1000)
        std::fprintf(stderr, "kov3-pattern: warning: 1000 samples a step or fewer: every step reads as a rest (%s)\n", where);

    // Only channel 0 of the span is read, and analysed where it lies.
    std::vector<float> span(static_cast<std::size_t>(b - a));
    if (!reader.readChannel(0, static_cast<std::uint64_t>(a), span.size(), span.data(), error))
        return fail("\"" + input + "\": " + error);

    Ver303Pattern p;
    p.setLength(o.steps);
    // All maxSteps words are cleared, not just the first o.steps, so the steps past the length
    // hold zeros.
    for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        p.steps[i] = 0;
    detectPatternInPlace(span.data(), static_cast<int>(span.size()), rate, p);

    float parameters[kNumParameters];
    for (int i = 0; i < kNumParameters; ++i)
        parameters[i] = parameterTable[i].defaultValue;
    // A tempo of zero leaves the pattern file's Tempo: tag as saveMetaFor set it.
    return writePatternFile(output, p, parameters, tempo);
}

}

// Arguments are parsed first, then help is handled. Output types are checked before any input is
// read; analyze leaves here before loadInput, since its input is audio.
int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parseOptions(argc, argv, o, error))
    {
        std::fprintf(stderr, "kov3-pattern: %s\n%s", error.c_str(), usage);
        return exitBadInput;
    }
    if (o.help)
    {
        std::fputs(usage, stdout);
        return 0;
    }
    if (o.command == "convert")
    {
        // Everything is checked before anything is written.
        const std::string ext = lowerExtension(o.files[1]);
        if (ext != ".pat" && ext != ".mid" && ext != ".repatch")
            return fail("cannot write \"" + o.files[1] + "\": OUTPUT must end in .pat, .mid or .repatch");
        // A Reason patch carries no tempo, so an explicit one is refused rather than dropped.
        if (o.tempo > 0.0 && ext == ".repatch")
            return fail("--tempo has no place in a Reason patch");
    }
    if (o.command == "analyze")
    {
        if (lowerExtension(o.files[1]) != ".pat")
            return fail("cannot write \"" + o.files[1] + "\": OUTPUT must end in .pat");
        return analyze(o);
    }
    Loaded in;
    if (!loadInput(o.files[0], o, in, error))
        return fail(error);
    if (o.command == "show")
    {
        show(o.files[0], in);
        return 0;
    }
    return convert(o, in);
}
