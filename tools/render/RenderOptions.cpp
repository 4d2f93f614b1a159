/*
 * Turns the renderer's command-line arguments into a RenderOptions value and supplies its usage
 * text. parseRenderOptions walks the arguments in order and checks each value with the strict
 * number parsers and splitters in the anonymous namespace. It writes the results into the caller's
 * struct, and the first bad argument stops parsing with a one-line message in error. Scalar
 * options take the last value given, while --param, --setting and --notes accumulate in
 * command-line order. Once all arguments are read, a note list given without --seconds sets the
 * render length from the notes.
 */
#include "tools/render/RenderOptions.h"
#include "processor/SettingsTable.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kov3 {

namespace {
// Succeeds only when the whole text is one finite number. errno is cleared first because strtod
// sets it only on a range error. The end check rejects trailing text such as "0.5x", and isfinite
// rejects "inf" and "nan".
bool parseDouble(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(value);
}

// The same strictness for base-10 integers: a value outside the long long range sets ERANGE and
// fails, so no clamped value gets through.
bool parseInt(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c", which the caller's number
// parse then rejects. An empty key fails here; an empty value is left for the caller to refuse.
bool splitAssignment(const std::string& text, std::string& key, std::string& value)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    key = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

// Always returns at least one part. "" gives one empty part and "60:0:1," gives a trailing empty
// one, so empty items reach the caller and fail its field count instead of vanishing.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text)
    {
        if (c == sep)
        {
            parts.push_back(current);
            current.clear();
        }
        else
            current += c;
    }
    parts.push_back(current);
    return parts;
}

// Appends to notes, so several --notes options add up. For example, "60:0.5:1,64:1:0.5:90" adds
// note 60 at 0.5 s for 1 s at velocity 100, then note 64 at 1 s for 0.5 s at velocity 90. On the
// first bad item it returns false with error set, and the items before it stay appended.
bool parseNotes(const std::string& text, std::vector<RenderNote>& notes, std::string& error)
{
    for (const std::string& item : split(text, ','))
    {
        const auto fields = split(item, ':');
        if (fields.size() < 3 || fields.size() > 4)
        {
            error = "--notes: expected NOTE:START_S:LEN_S[:VEL], got \"" + item + "\"";
            return false;
        }
        // Velocity keeps 100 when the optional fourth field is absent.
        long long note = 0, velocity = 100;
        double start = 0.0, length = 0.0;
        if (!parseInt(fields[0], note) || note < 0 || note > 127)
        {
            error = "--notes: note must be 0..127 in \"" + item + "\"";
            return false;
        }
        if (!parseDouble(fields[1], start) || start < 0.0 || !parseDouble(fields[2], length) || length < 0.0)
        {
            error = "--notes: start and length must be non-negative seconds in \"" + item + "\"";
            return false;
        }
        // The note's end, not its start, is held to the limit, so "60:3599.5:1" is refused.
        if (start + length > maxRenderSeconds)
        {
            error = "--notes: a note must end within 3600 s, got \"" + item + "\"";
            return false;
        }
        if (fields.size() == 4 && (!parseInt(fields[3], velocity) || velocity < 1 || velocity > 127))
        {
            error = "--notes: velocity must be 1..127 in \"" + item + "\"";
            return false;
        }
        notes.push_back({ static_cast<int>(note), start, length, static_cast<int>(velocity) });
    }
    return true;
}
}

// Returns a string literal that lives for the whole program, so the caller keeps the pointer
// without freeing it.
const char* renderUsage()
{
    return "usage: kov3-render [--engine N] [--rate HZ] [--block N] [--seconds S] [--tempo BPM]\n"
           "                   [--param ID=VALUE]... [--setting KEY=VALUE]...\n"
           "                   [--notes \"NOTE:START_S:LEN_S[:VEL],...\"] [--pattern FILE.pat]\n"
           "                   [--seed N] [--format s24|f32] [-o out.wav]\n"
           "  --engine N        engine mode 0..8 (default 2)\n"
           "  --rate HZ         sample rate, 8000..384000 (default 44100)\n"
           "  --block N         host block size, 1..65536 (default 512)\n"
           "  --seconds S       length of the render (default 4, or to the last note's end + 1 s)\n"
           "  --tempo BPM       simulated host tempo (default 120)\n"
           "  --param ID=V      host parameter by identifier, normalised 0..1 (kParameterCutoff=0.7)\n"
           "  --setting K=V     setting by its state key (VCAClicks=0, VCOMode=2, SyncMode=1)\n"
           "  --notes LIST      play MIDI notes in Note mode instead of the sequencer\n"
           "  --pattern FILE    load a pattern file into slot 0 before playing, with the\n"
           "                    sound of its knob tags and .param companion\n"
           "  --seed N          seed the random generator so renders repeat exactly\n"
           "  --format F        s24: 24-bit integer WAV (default); f32: 32-bit float WAV.\n"
           "                    Integer samples clip at +-1: with OutputClipping=0 use f32\n"
           "                    to keep louder values\n"
           "  What the command line says wins: every --param over the pattern file's\n"
           "  sound; --setting PatternLock=1 keeps the file's knob tags out; the\n"
           "  file's sound over the defaults.\n"
           "  -o FILE           output WAV file (default out.wav); written under a\n"
           "                    temporary name and renamed, so a failed render leaves\n"
           "                    an existing file as it was\n";
}

// Fills only the fields named on the command line; all others keep what out already held. -h or
// --help sets help and parsing goes on, so a later bad argument still fails.
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& out, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help")
        {
            out.help = true;
            continue;
        }
        // Every known option except help takes the next argument as its value, even one starting
        // with "-": "--notes -o" uses "-o" as the note list.
        const bool takesValue = a == "--engine" || a == "--rate" || a == "--block" || a == "--seconds"
                                || a == "--tempo" || a == "--param" || a == "--setting" || a == "--notes"
                                || a == "--pattern" || a == "--seed" || a == "--format" || a == "-o";
        if (!takesValue)
        {
            error = "unknown option \"" + a + "\"";
            return false;
        }
        if (i + 1 >= args.size())
        {
            error = a + " needs a value";
            return false;
        }
        // Advances i past the value so the loop resumes at the next option.
        const std::string& v = args[++i];
        double d = 0.0;
        long long n = 0;
        std::string key, value;
        if (a == "--engine")
        {
            if (!parseInt(v, n) || n < 0 || n > 8)
            {
                error = "--engine must be an integer 0..8, got \"" + v + "\"";
                return false;
            }
            out.engine = static_cast<int>(n);
        }
        else if (a == "--rate")
        {
            if (!parseDouble(v, d) || d < 8000.0 || d > 384000.0)
            {
                error = "--rate must be 8000..384000 Hz, got \"" + v + "\"";
                return false;
            }
            out.sampleRate = d;
        }
        else if (a == "--block")
        {
            if (!parseInt(v, n) || n < 1 || n > 65536)
            {
                error = "--block must be an integer 1..65536, got \"" + v + "\"";
                return false;
            }
            out.blockSize = static_cast<int>(n);
        }
        else if (a == "--seconds")
        {
            if (!parseDouble(v, d) || d <= 0.0 || d > maxRenderSeconds)
            {
                error = "--seconds must be above 0 and at most 3600, got \"" + v + "\"";
                return false;
            }
            out.seconds = d;
            out.secondsGiven = true;
        }
        else if (a == "--tempo")
        {
            if (!parseDouble(v, d) || d < 1.0 || d > 999.0)
            {
                error = "--tempo must be 1..999 BPM, got \"" + v + "\"";
                return false;
            }
            out.tempo = d;
        }
        else if (a == "--param")
        {
            if (!splitAssignment(v, key, value) || !parseDouble(value, d) || d < 0.0 || d > 1.0)
            {
                error = "--param expects ID=VALUE with VALUE in 0..1, got \"" + v + "\"";
                return false;
            }
            // Only the ID=VALUE shape and the 0..1 range are checked here, not whether the
            // identifier exists.
            out.params.emplace_back(key, static_cast<float>(d));
        }
        else if (a == "--setting")
        {
            if (!splitAssignment(v, key, value) || !parseDouble(value, d))
            {
                error = "--setting expects KEY=NUMBER, got \"" + v + "\"";
                return false;
            }
            // Whole-number settings also need an integral value: for a whole setting with range
            // 0..2, 1.5 fails and the message reads "a whole number 0..2".
            double lo = 0.0, hi = 0.0;
            bool whole = false;
            if (!settingRange(key.c_str(), lo, hi, whole))
            {
                error = "unknown setting \"" + key + "\"";
                return false;
            }
            if (d < lo || d > hi || (whole && d != std::floor(d)))
            {
                char range[96];
                std::snprintf(range, sizeof range, whole ? "a whole number %.0f..%.0f" : "%g..%g", lo, hi);
                error = "--setting " + key + " must be " + range + ", got \"" + value + "\"";
                return false;
            }
            out.settings.emplace_back(key, d);
        }
        else if (a == "--notes")
        {
            if (!parseNotes(v, out.notes, error))
                return false;
            out.notesGiven = true;
        }
        else if (a == "--pattern")
        {
            // The path is stored as given; nothing here looks at the file.
            out.patternFile = v;
        }
        else if (a == "--seed")
        {
            // The upper bound is 2^32 − 1, the largest value a 32-bit unsigned holds.
            if (!parseInt(v, n) || n < 0 || n > 4294967295LL)
            {
                error = "--seed must be an integer 0..4294967295, got \"" + v + "\"";
                return false;
            }
            out.seed = static_cast<unsigned>(n);
            out.seedGiven = true;
        }
        else if (a == "--format")
        {
            if (v == "s24")
                out.format = SampleFormat::int24;
            else if (v == "f32")
                out.format = SampleFormat::float32;
            else
            {
                error = "--format must be s24 or f32, got \"" + v + "\"";
                return false;
            }
        }
        else if (a == "-o")
        {
            if (v.empty())
            {
                error = "-o needs a file name";
                return false;
            }
            out.output = v;
        }
    }
    // This runs after the loop, so --seconds anywhere on the line wins over the notes. Notes
    // ending at 2.5 s give 3.5 s, and one ending at 3599.5 s gives 3600 s from the cap. notesGiven
    // implies at least one parsed note, so the length is at least 1 s.
    if (out.notesGiven && !out.secondsGiven)
    {
        double end = 0.0;
        for (const auto& note : out.notes)
            end = std::max(end, note.start + note.length);
        out.seconds = std::min(end + 1.0, maxRenderSeconds);
    }
    return true;
}

}
