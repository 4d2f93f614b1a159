/*
 * Reads and writes pattern text files and their companion .param files. In a pattern file, comment
 * lines starting with ';' carry a header word after a KOV2 or KOV3 marker and tag/value pairs for
 * metadata. Every other line is a step, in either the older letter notation or the numeric
 * notation, as selected by the marker. readPatternFile parses and reports counts, and
 * checkPatternFile adds a binary scan before calling it. savePatternFile always writes the numeric
 * notation, so its output reads back through parseNumericStep. The .param file shares the
 * pattern's stem and holds quoted name/value lines.
 */
#include "files/PatternFile.h"
#include "files/ReadableFile.h"
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kov3 {

// Maps each tag to a parameter index; index 6 has no tag in this table.
const MetaParameterTag metaParameterTags[7] = {
    { "Tune:", 0 },   { "Cutoff:", 1 }, { "Resonance:", 2 }, { "Envmod:", 3 },
    { "Decay:", 4 },  { "Accent:", 5 }, { "Waveform:", 7 },
};

namespace {

// Comment text beyond this many characters is skipped, as are the tails of
// overlong step lines; a malformed file can never outgrow the buffer.
constexpr std::size_t commentChars = 255;
// 257 bytes: the ';', up to 255 comment characters and the terminator.
constexpr std::size_t lineCapacity = commentChars + 2;  // ';' + text + NUL

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Next line after skipping blanks and empty lines. Characters past the
// buffer are read and dropped. False at the end of the file.
bool readLine(std::FILE* f, char* buf, std::size_t cap)
{
    // Leading spaces, tabs and line ends are skipped, so empty lines and the second byte of a
    // "\r\n" pair vanish, and a line's own indent is dropped.
    int c;
    do
        c = std::fgetc(f);
    while (isBlank(c));
    if (c == EOF)
        return false;
    std::size_t n = 0;
    while (c != EOF && c != '\n' && c != '\r')
    {
        // Characters past cap-1 are still consumed, so the next call starts on the next line.
        if (n + 1 < cap)
            buf[n++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    buf[n] = '\0';
    return true;
}

// Decimal integer in the manner of "%d", kept modulo 2^64 so that the low
// bits of any written number survive however many digits it has.
bool parseInt(const char*& p, std::uint64_t& out)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // A sign with no digit after it fails.
    if (*p < '0' || *p > '9')
        return false;
    std::uint64_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10u + static_cast<std::uint64_t>(*p++ - '0');
    // Negation is done modulo 2^64, e.g. "-1" gives all 64 bits set, which the 32-bit header cast
    // keeps as 0xFFFFFFFF.
    out = negative ? (~v + 1u) : v;
    return true;
}

float toFloat(double v)
{
    // Converting a double beyond the float range is undefined, so such values become infinity of
    // the same sign.
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(v);
}

// One token of a comment's tag/value list: up to a space (a tab belongs to
// the token), at most 40 characters; a longer token resumes after its 40th.
bool nextToken(const char*& p, char* out)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0')
        return false;
    std::size_t n = 0;
    // Stops at tagSize characters; the rest of a longer token becomes the start of the next token.
    while (*p != '\0' && *p != ' ' && *p != '\n' && n < Ver303PatternMetaData::tagSize)
        out[n++] = *p++;
    out[n] = '\0';
    return true;
}

void scanMetaPairs(const char* text, Ver303PatternMetaData& meta)
{
    char tag[Ver303PatternMetaData::tagSize + 1];
    char value[Ver303PatternMetaData::tagSize + 1];
    const char* p = text;
    // Tokens pair in order along the whole comment line, including the header marker's words. A
    // value that is not a number gives 0 through strtod.
    while (nextToken(p, tag) && nextToken(p, value))
        meta.setValue(tag, toFloat(std::strtod(value, nullptr)));
}

// Header word after a meta tag marker; false when no number follows it.
bool headerAfter(const char* text, const char* marker, std::uint32_t& header)
{
    // The marker may sit anywhere in the comment line.
    const char* at = std::strstr(text, marker);
    if (at == nullptr)
        return false;
    const char* p = at + std::strlen(marker);
    std::uint64_t v = 0;
    if (!parseInt(p, v))
        return false;
    header = static_cast<std::uint32_t>(v);
    return true;
}

// Old notation: note letter, accidental, octave digit and the gate, slide and
// accent characters. `basePitch` carries the last recognised note name, which
// an unknown name ("e#", "h-") repeats. `wellFormed` tells whether the line is
// one a writer of the notation makes (a note name, an octave digit, flags of 0
// or 1) rather than any six characters the lenient reading takes.
bool parseOldStep(const char* line, int& basePitch, std::uint16_t& word, bool& wellFormed)
{
    char note, accidental, octave, gateChar, slideChar, accentChar;
    // The spaces in the format match any amount of white space, including none, so "c#41 0 1" and
    // "c#4 1 0 1" read the same.
    if (std::sscanf(line, "%c%c%c %c %c %c", &note, &accidental, &octave, &gateChar, &slideChar, &accentChar) != 6)
        return false;
    const auto flagChar = [](char c) { return c == '0' || c == '1'; };
    wellFormed = note >= 'a' && note <= 'g' && (accidental == '#' || accidental == '-') && octave >= '0'
                 && octave <= '9' && flagChar(gateChar) && flagChar(slideChar) && flagChar(accentChar);

    static const char names[12][3] = { "c-", "c#", "d-", "d#", "e-", "f-", "f#", "g-", "g#", "a-", "a#", "b-" };
    // An unknown pair leaves basePitch alone, so the step repeats the last recognised note. Before
    // any known name, basePitch is 0 as set by the caller.
    for (int k = 0; k < 12; ++k)
        if (names[k][0] == note && names[k][1] == accidental)
            basePitch = k;

    int pitch = basePitch;
    std::uint16_t flags = 0;
    // Example: "d#5 1 1 0" gives pitch 3+12 = 15, with up, gate and slide set. Octave 3 sets
    // neither up nor down, and 7 to 9 set up with no shift.
    if (octave > '3')
        flags |= StepBits::up;
    if (octave < '3')
        flags |= StepBits::down;
    if (octave == '5')
        pitch += 12;
    if (octave == '6')
        pitch += 24;
    // Only the low bit counts, so '1' (0x31) sets a flag and '0' does not, while any other odd
    // character also sets it.
    if (static_cast<unsigned char>(gateChar) & 1u)
        flags |= StepBits::gate;
    if (static_cast<unsigned char>(slideChar) & 1u)
        flags |= StepBits::slide;
    if (static_cast<unsigned char>(accentChar) & 1u)
        flags |= StepBits::accent;
    word = Ver303Pattern::withPitch(flags, pitch);
    return true;
}

// Numeric notation: pitch, down, up, accent, slide, gate. Bits 13-15 of the
// stored word (tie and the reserved bits) are kept.
bool parseNumericStep(const char* line, std::uint16_t previous, std::uint16_t& word)
{
    std::uint64_t v[6];
    const char* p = line;
    for (std::uint64_t& x : v)
        if (!parseInt(p, x))
            return false;
    // The previous word is the step already in the pattern slot, so reading a file into a pattern
    // keeps that slot's tie and reserved bits.
    std::uint16_t w = static_cast<std::uint16_t>(previous & (StepBits::tie | StepBits::reserved));
    // Only the low 8 bits of the pitch are taken, so -1 becomes 255.
    w = static_cast<std::uint16_t>(w | (v[0] & 0xFFu));
    if (v[1] & 1u)
        w |= StepBits::down;
    if (v[2] & 1u)
        w |= StepBits::up;
    if (v[3] & 1u)
        w |= StepBits::accent;
    if (v[4] & 1u)
        w |= StepBits::slide;
    if (v[5] & 1u)
        w |= StepBits::gate;
    word = w;
    return true;
}

int bit(std::uint16_t w, std::uint16_t b) { return (w & b) ? 1 : 0; }

}

bool Ver303Pattern::Load(Ver303Pattern& pattern, const char* path, Ver303PatternMetaData* meta)
{
    return readPatternFile(pattern, path, meta, nullptr);
}

bool readPatternFile(Ver303Pattern& pattern, const char* path, Ver303PatternMetaData* meta, PatternReadReport* report)
{
    PatternReadReport unused;
    PatternReadReport& rep = report != nullptr ? *report : unused;
    // The report is reset before opening, so a refused open leaves only its refusal in it.
    rep = PatternReadReport {};
    std::FILE* f = openReadableFile(path, patternFileMaxSize, &rep.refusal);
    if (f == nullptr)
        return false;
    // Metadata is cleared only once the file has opened; a failed open leaves meta as it was.
    if (meta != nullptr)
        meta->reset();

    char line[lineCapacity];
    bool numeric = false;
    int expected = 0;
    int count = 0;
    int basePitch = 0;

    while (readLine(f, line, sizeof(line)))
    {
        if (line[0] == ';')
        {
            const char* text = line + 1;
            std::uint32_t header = 0;
            // A marker also resets the expected step count from the header's length bits. On a
            // line holding both markers, numeric wins because the KOV3 test runs second.
            if (headerAfter(text, "KOV2 Meta tag: ", header))
            {
                pattern.header = header;
                expected = static_cast<int>(header & PatternHeader::lengthMask);
                numeric = false;
            }
            if (headerAfter(text, "KOV3 Meta tag: ", header))
            {
                pattern.header = header;
                expected = static_cast<int>(header & PatternHeader::lengthMask);
                numeric = true;
            }
            // Every comment line is scanned for pairs, the header line included.
            if (meta != nullptr)
                scanMetaPairs(text, *meta);
            continue;
        }

        std::uint16_t word = 0;
        // Steps past maxSteps are parsed against a zero word, since there is no slot to read from.
        const std::uint16_t previous = count < Ver303Pattern::maxSteps ? pattern.steps[count].load() : std::uint16_t(0);
        bool wellFormed = true;
        const bool ok = numeric ? parseNumericStep(line, previous, word) : parseOldStep(line, basePitch, word, wellFormed);
        // The first line that fails to parse ends reading; the steps read so far still count and
        // true is returned.
        if (!ok)
            break;
        if (wellFormed)
            ++rep.wellFormedSteps;
        // Steps beyond maxSteps are parsed and counted but not stored, and that count still
        // reaches setLength.
        if (count < Ver303Pattern::maxSteps)
            pattern.steps[count] = word;
        if (count < INT_MAX)
            ++count;
        // With an expected count of 0, reading runs to the end of the file or the first bad line.
        // Otherwise it stops exactly at that count and later lines are ignored.
        if (expected != 0 && count >= expected)
            break;
    }
    std::fclose(f);
    pattern.setLength(count);
    rep.stepLines = count;
    return true;
}

bool checkPatternFile(const char* path, std::string& why)
{
    OpenRefusal refusal = OpenRefusal::none;
    std::FILE* f = openReadableFile(path, patternFileMaxSize, &refusal);
    if (f == nullptr)
    {
        why = refusalText(refusal);
        return false;
    }
    // Text only: tabs and line ends are the only control characters a
    // pattern file holds; anything else is another kind of file.
    int c;
    long at = 0;
    bool binary = false;
    while (!binary && (c = std::fgetc(f)) != EOF)
    {
        // Bytes 0x80 and above pass, so UTF-8 text is accepted; only control bytes other than tab
        // and line ends, and DEL, are refused.
        binary = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
        ++at;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
    {
        why = "cannot read the file";
        return false;
    }
    if (binary)
    {
        // at has already counted the offending byte, so at - 1 is its zero-based offset, e.g. 0
        // for a NUL first byte.
        why = "not a pattern file: binary byte at offset " + std::to_string(at - 1);
        return false;
    }
    Ver303Pattern scratch;
    PatternReadReport report;
    // The file is opened a second time for parsing, into a scratch pattern, so no caller data is
    // touched.
    if (!readPatternFile(scratch, path, nullptr, &report))
    {
        why = refusalText(report.refusal);
        return false;
    }
    // Numeric step lines always count as well-formed, so this rejects only files whose step lines
    // are all loose readings of the old notation, or that have none.
    if (report.wellFormedSteps == 0)
    {
        why = "not a pattern file: no step line";
        return false;
    }
    return true;
}

Ver303PatternMetaData saveMetaFor(const Ver303Pattern& pattern)
{
    Ver303PatternMetaData meta;
    meta.setValue("Shuffle:", static_cast<float>(pattern.shuffle()));
    meta.setValue("Triplet:", pattern.triplet() ? 1.0f : 0.0f);
    return meta;
}

bool savePatternFile(const Ver303Pattern& pattern, const char* path, const Ver303PatternMetaData* meta)
{
    if (path == nullptr)
        return false;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;

    // Without metadata from the caller, only shuffle and triplet are written, taken from the
    // pattern.
    const Ver303PatternMetaData own = saveMetaFor(pattern);
    const Ver303PatternMetaData& m = meta != nullptr ? *meta : own;

    Ver303Pattern out = pattern;
    out.setLength(pattern.length());
    // Always the KOV3 marker, which makes the reader use the numeric notation.
    std::fprintf(f, "; KOV3 Meta tag: %u\n", static_cast<unsigned>(out.header));
    std::fprintf(f, "; ");
    // Only present tags are written, each as tag then value, the form scanMetaPairs pairs up
    // again.
    for (int i = 0; i < Ver303PatternMetaData::tagCount; ++i)
        if (m.present[i])
            std::fprintf(f, "%s %f ", meta_tag_table[i], static_cast<double>(m.values[i]));
    std::fprintf(f, "\n");
    for (int i = 0; i < out.length(); ++i)
    {
        const std::uint16_t w = out.steps[i];
        // The field order pitch, down, up, accent, slide, gate matches what parseNumericStep
        // expects.
        std::fprintf(f, "%d %d %d %d %d %d\n", Ver303Pattern::pitchOf(w), bit(w, StepBits::down),
                     bit(w, StepBits::up), bit(w, StepBits::accent), bit(w, StepBits::slide),
                     bit(w, StepBits::gate));
    }
    // An error latched on the stream during any write fails the save, as does a failing close.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

bool loadPatternFile(Ver303Pattern& slot, const char* path, Ver303PatternMetaData& meta)
{
    // Reset here as well, so meta is empty even when the file cannot be opened and Load returns
    // before touching it.
    meta.reset();
    return Ver303Pattern::Load(slot, path, &meta);
}

void applyHeaderMeta(Ver303Pattern& slot, const Ver303PatternMetaData& meta)
{
    // Integer part, then the low bits; values outside the int range (or not
    // numbers at all) count as 0 rather than reaching an undefined conversion.
    auto lowBits = [](float v, unsigned mask) -> int {
        // Example: a shuffle of 300.7 keeps 300 & 0xFF = 44, and -1 gives 255. A triplet value of
        // 3 gives true and 2 gives false. NaN fails the range test and gives 0.
        if (!(v > -2147483648.0f && v < 2147483648.0f))
            return 0;
        return static_cast<int>(static_cast<unsigned>(static_cast<int>(v)) & mask);
    };
    float v = 0.0f;
    // A missing tag sets shuffle to 0 and triplet to off, rather than keeping the slot's values.
    slot.setShuffle(meta.getValue("Shuffle:", v) ? lowBits(v, 0xFFu) : 0);
    v = 0.0f;
    slot.setTriplet(meta.getValue("Triplet:", v) ? lowBits(v, 1u) != 0 : false);
}

bool companionPath(const char* patternPath, char* out, std::size_t outSize)
{
    if (patternPath == nullptr || out == nullptr)
        return false;
    const std::size_t len = std::strlen(patternPath);
    std::size_t stem = len;
    // Only a dot in the file name itself starts the extension.
    for (std::size_t i = len; i > 0; --i)
    {
        const char c = patternPath[i - 1];
        // For example, "a.dir/song" has no dot after the last separator and becomes
        // "a.dir/song.param", while "a/b.pat" becomes "a/b.param".
        if (c == '/' || c == '\\')
            break;
        if (c == '.')
        {
            stem = i - 1;
            break;
        }
    }
    static const char ext[] = ".param";
    // sizeof(ext) counts the terminator, so the stem plus 7 bytes must fit.
    if (stem + sizeof(ext) > outSize)
        return false;
    std::memcpy(out, patternPath, stem);
    std::memcpy(out + stem, ext, sizeof(ext));
    return true;
}

bool writeParamFile(const char* patternPath, const char* const* names, const float* values, int count)
{
    char path[4096];
    if (!companionPath(patternPath, path, sizeof(path)))
        return false;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "\"%s\" = %.8f\n", names[i], static_cast<double>(values[i]));
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

int readParamFile(const char* patternPath, const char* const* names, int count, float* values, bool* assigned)
{
    char path[4096];
    if (!companionPath(patternPath, path, sizeof(path)))
        return -1;
    std::FILE* f = openReadableFile(path, settingsFileMaxSize);
    if (f == nullptr)
        return -1;

    int applied = 0;
    char line[512];
    // n counts every line read, including ones skipped below, so at most count lines of the file
    // are examined.
    for (int n = 0; n < count && readLine(f, line, sizeof(line)); ++n)
    {
        if (line[0] != '"')
            continue;
        const char* close = std::strchr(line + 1, '"');
        if (close == nullptr || close == line + 1)
            continue;
        const std::size_t nameLength = static_cast<std::size_t>(close - (line + 1));
        const char* p = close + 1;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != '=')
            continue;
        char* end = nullptr;
        const double value = std::strtod(p + 1, &end);
        if (end == p + 1)
            continue;
        // A "Volume" entry is never applied, even if names lists it.
        if (nameLength == 6 && std::strncmp(line + 1, "Volume", 6) == 0)
            continue;
        for (int i = 0; i < count; ++i)
        {
            // Names match only at full length, so "Cut" does not take a "Cutoff" line. The first
            // matching index wins, and values and assigned of unmatched names keep what they held.
            if (names[i] != nullptr && std::strlen(names[i]) == nameLength
                && std::strncmp(names[i], line + 1, nameLength) == 0)
            {
                values[i] = toFloat(value);
                assigned[i] = true;
                ++applied;
                break;
            }
        }
    }
    std::fclose(f);
    // Returns the number of assignments made, counting a name given on two lines twice; -1 comes
    // only when the path cannot be formed or the file cannot be opened.
    return applied;
}

}
