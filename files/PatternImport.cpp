/*
 * Turns pattern files from other sequencers and devices into Ver303Pattern slots. importPattern
 * picks a reader by the end of the file name, reads the whole file into memory with the size limit
 * of openReadableFile, and passes the bytes to one of five decoders. The .ph, .tb and .rbs
 * decoders fill ranges of a bank array, while .prm and .seq fill the single target, and .pat goes
 * straight to Ver303Pattern::Load. Every decoder reports through an ImportResult filled by say():
 * a status, a message, the slot range written, and for .rbs songs the knob values of each unit.
 */
#include "files/PatternImport.h"
#include "files/ReadableFile.h"
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kov3 {

// Seven parameter indexes, as many as the knob values importRbsSong stores per unit; the list
// skips 6.
const int rbsKnobParameters[7] = { 0, 1, 2, 3, 4, 5, 7 };

namespace {

// Sets the status and the message together, so every return path carries both. vsnprintf truncates
// a long message to the buffer and still ends it with a NUL.
void say(ImportResult& r, ImportStatus status, const char* format, ...)
{
    r.status = status;
    va_list args;
    va_start(args, format);
    std::vsnprintf(r.message, sizeof(r.message), format, args);
    va_end(args);
}

// Inclusive bounds; the callers always pass lo <= hi.
long long clampLL(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ------------------------------------------------------------ text tokens

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A view into the file buffer with no terminating NUL. is() compares the length first, so "STEP"
// matches neither "STEPS" nor a prefix of itself.
struct Token
{
    const char* text = nullptr;
    std::size_t size = 0;
    bool is(const char* word) const { return std::strlen(word) == size && std::memcmp(text, word, size) == 0; }
};

// Whitespace-separated words of a text file; a NUL byte is just another
// character of a word, never an end.
struct Tokens
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    // Skips whitespace, then takes the run of non-space bytes. Returns false only at the end of
    // the data. The token points into `data`, so the buffer must outlive it.
    bool next(Token& t)
    {
        while (pos < size && isSpace(data[pos]))
            ++pos;
        if (pos >= size)
            return false;
        const std::size_t start = pos;
        while (pos < size && !isSpace(data[pos]))
            ++pos;
        t.text = reinterpret_cast<const char*>(data + start);
        t.size = pos - start;
        return true;
    }
    // Restores the position, so a caller can test the next word without taking it. importPrm
    // relies on this to leave a word that is not "=" or a number for its main loop to read.
    bool peek(Token& t)
    {
        const std::size_t keep = pos;
        const bool ok = next(t);
        pos = keep;
        return ok;
    }
};

// A decimal integer filling the whole text. `value` saturates at the 64-bit
// limits, so lengths and step numbers clamp sensibly; `low` keeps the value
// modulo 2^64, so fields that take the low bits of what was written get them
// whatever the number of digits.
struct Integer
{
    long long value = 0;
    std::uint64_t low = 0;
};

// Accepts one optional sign followed by at least one digit, and nothing else. "", "+", "1.5" and
// "3x" all fail. `low` wraps through unsigned overflow while `magnitude` saturates. For example,
// "300" gives value 300 and low 300, whose low byte is 44.
bool parseInteger(const char* s, std::size_t n, Integer& out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == n)
        return false;
    std::uint64_t low = 0;
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; i < n; ++i)
    {
        if (s[i] < '0' || s[i] > '9')
            return false;
        const unsigned d = static_cast<unsigned>(s[i] - '0');
        low = low * 10u + d;
        // Checks before multiplying, because magnitude * 10 + d fits only while magnitude <=
        // (ULLONG_MAX - d) / 10.
        if (magnitude > (ULLONG_MAX - d) / 10u)
            saturated = true;
        else
            magnitude = magnitude * 10u + d;
    }
    // Magnitudes past LLONG_MAX but within 64 bits also saturate, to LLONG_MAX or LLONG_MIN.
    if (saturated || magnitude > static_cast<unsigned long long>(LLONG_MAX))
        out.value = negative ? LLONG_MIN : LLONG_MAX;
    else
        out.value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // Two's-complement negation of the wrapped value. "-1" gives low = 2^64 - 1, so its low byte
    // reads 255.
    out.low = negative ? (~low + 1u) : low;
    return true;
}

bool parseInteger(const Token& t, Integer& out) { return parseInteger(t.text, t.size, out); }

// ------------------------------------------------------------ binary fields

std::uint32_t le32(const std::uint8_t* p)
{
    // Little-endian, used by the .tb chunk lengths and records. The caller must guarantee four
    // readable bytes.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Big-endian, used by the .rbs chunk lengths.
std::uint32_t be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
           | (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Only the low eight bits of the pitch reach withPitch. For example, -12 arrives as 244 and 300
// arrives as 44.
std::uint16_t word(std::uint16_t flags, long long pitchLowBits)
{
    return Ver303Pattern::withPitch(flags, static_cast<int>(pitchLowBits & 0xFF));
}

}

// ---------------------------------------------------------------- .ph

ImportResult importPhBank(const std::uint8_t* data, std::size_t size, Ver303Pattern* bank)
{
    // Slots fill from 0 in order, and reading stops at the first slot that cannot be read whole.
    ImportResult r;
    // Three header values, of which only the first (the length) is used, then 16 steps of 9 values
    // each: 147 numbers per slot.
    constexpr int valuesPerSlot = 3 + 16 * 9;
    Tokens tokens{ data, size };
    bool damaged = false;
    int slots = 0;
    for (; slots < importBankSize; ++slots)
    {
        Integer v[valuesPerSlot];
        int got = 0;
        bool notANumber = false;
        Token t;
        // Takes exactly 147 numbers. It stops early only at the end of the file or at a word that
        // is not an integer.
        while (got < valuesPerSlot && tokens.next(t))
        {
            if (!parseInteger(t, v[got]))
            {
                notANumber = true;
                break;
            }
            ++got;
        }
        if (got < valuesPerSlot)
        {
            // Ending exactly between two patterns is a short bank, not a
            // damaged one; anything else leaves the half-read slot alone.
            damaged = got > 0 || notANumber;
            break;
        }
        // Works on a copy of the old slot, so its other header bits and any steps past 16 stay as
        // they were.
        Ver303Pattern p = bank[slots];
        // A written length of 0 becomes 1, and one above maxSteps becomes maxSteps.
        p.setLength(static_cast<int>(clampLL(v[0].value, 1, Ver303Pattern::maxSteps)));
        for (int s = 0; s < 16; ++s)
        {
            const Integer* f = v + 3 + 9 * s;  // pitch, down, up, gate, accent, slide, 3 unused
            // Uses the low byte of what was written. For example, 300 becomes 44 and -1 becomes
            // 255.
            long long pitch = static_cast<long long>(f[0].low & 0xFF);
            std::uint16_t flags = 0;
            if (f[2].value != 0 && f[1].value != 0)
            {
                // Both octave flags mean two octaves up in this format.
                pitch += 12;
                flags |= StepBits::up;
            }
            else
            {
                flags |= f[2].value != 0 ? StepBits::up : 0;
                flags |= f[1].value != 0 ? StepBits::down : 0;
            }
            flags |= f[3].value != 0 ? StepBits::gate : 0;
            flags |= f[4].value != 0 ? StepBits::accent : 0;
            flags |= f[5].value != 0 ? StepBits::slide : 0;
            // The format has no tie: the step's tie and reserved bits stay.
            flags |= p.steps[s] & (StepBits::tie | StepBits::reserved);
            p.steps[s] = word(flags, pitch);
        }
        bank[slots] = p;
    }
    // The bank always starts at slot 0. slotCount is the number of whole slots read.
    r.firstSlot = 0;
    r.slotCount = slots;
    if (slots == 0)
        say(r, ImportStatus::failed, "Not a pattern bank file");
    else if (damaged)
        say(r, ImportStatus::partly, "Bank file damaged: %d of 128 patterns read", slots);
    else
        say(r, ImportStatus::imported, "Imported %d patterns", slots);
    return r;
}

// ---------------------------------------------------------------- .tb

ImportResult importTbBank(const std::uint8_t* data, std::size_t size, Ver303Pattern* bank)
{
    ImportResult r;
    // Each record holds a 32-bit little-endian header followed by two little-endian bytes per
    // step.
    constexpr std::size_t recordSize = 136;
    constexpr int records = 12;
    constexpr std::size_t used = recordSize * records;
    // Needs the four magic bytes plus at least one more, so a file holding only the magic is
    // refused.
    if (size < 5 || std::memcmp(data, "9COT", 4) != 0)
    {
        say(r, ImportStatus::failed, "Not a technoBox2 bank file");
        return r;
    }
    // One zeroed buffer of 1632 bytes (12 records) per chunk kind, on the stack.
    std::uint8_t chunks[2][used] = {};
    bool found[2] = { false, false };
    bool damaged = false;
    // After the magic, chunks follow one another: a 4-byte id, a signed 32-bit little-endian
    // length, then the data.
    std::size_t pos = 4;
    while (pos < size)
    {
        // A chunk header cut off by the end of the file marks the file damaged and ends the walk.
        if (size - pos < 8)
        {
            damaged = true;
            break;
        }
        const std::uint8_t* id = data + pos;
        const std::int32_t n = static_cast<std::int32_t>(le32(data + pos + 4));
        pos += 8;
        if (n < 0)
        {
            damaged = true;
            break;
        }
        const std::size_t length = static_cast<std::size_t>(n);
        // `available` is the part of the chunk the file actually holds. Any shortfall marks the
        // file damaged.
        const std::size_t available = length < size - pos ? length : size - pos;
        if (available < length)
            damaged = true;
        // "0303" fills slots 0 to 11 and "1303" fills slots 12 to 23. Chunks with any other id are
        // skipped.
        const int which = std::memcmp(id, "0303", 4) == 0 ? 0 : (std::memcmp(id, "1303", 4) == 0 ? 1 : -1);
        if (which >= 0)
        {
            // Whole records only; a record the chunk does not fully hold
            // stays all zero. A later chunk of the same kind replaces it all.
            std::memset(chunks[which], 0, used);
            // For example, 300 available bytes give 300 / 136 = 2 whole records (272 bytes); the
            // rest stays zero.
            const std::size_t take = (available < used ? available : used) / recordSize * recordSize;
            std::memcpy(chunks[which], data + pos, take);
            found[which] = true;
        }
        // A chunk cut short by the end of the file ends the walk after it is used.
        if (available < length)
            break;
        pos += length;
    }

    // Each range is written only when its own chunk was found: a file
    // holding just one of the two never blanks the other twelve slots.
    int first = -1, last = -1;
    for (int c = 0; c < 2; ++c)
    {
        if (!found[c])
            continue;
        for (int i = 0; i < records; ++i)
        {
            const std::uint8_t* rec = chunks[c] + recordSize * static_cast<std::size_t>(i);
            Ver303Pattern p;
            // The header is taken raw, so every header bit comes from the file.
            p.header = le32(rec);
            for (int s = 0; s < Ver303Pattern::maxSteps; ++s)
                p.steps[s] = static_cast<std::uint16_t>(rec[4 + 2 * s] | (rec[5 + 2 * s] << 8));
            // An empty record has length 0, which no pattern may have.
            p.setLength(p.length());
            bank[c * records + i] = p;
        }
        // With both chunks the range is 0 to 23 (24 slots). With only "1303" it is 12 to 23 (12
        // slots).
        if (first < 0)
            first = c * records;
        last = c * records + records - 1;
    }
    if (first < 0)
    {
        say(r, ImportStatus::failed, "No patterns in this technoBox2 file");
        return r;
    }
    r.firstSlot = first;
    r.slotCount = last - first + 1;
    if (damaged)
        say(r, ImportStatus::partly, "technoBox2 file damaged: %d patterns read", r.slotCount);
    else
        say(r, ImportStatus::imported, "Imported %d patterns", r.slotCount);
    return r;
}

// ---------------------------------------------------------------- .rbs

namespace {

// Bytes copied out of each "303 " chunk. A shorter chunk is not used.
constexpr std::size_t rbs303Size = 1097;
constexpr int rbsMaxUnits = 2;  // the song holds two 303s; the bank takes 64 patterns

// Shared by every level of the recursive walk. It collects the first two 303 units and the damage
// flag.
struct RbsWalk
{
    const std::uint8_t* data;
    std::uint8_t units[rbsMaxUnits][rbs303Size];
    int found = 0;
    bool damaged = false;
    bool extraUnits = false;
};

// Containers nest only a level or two in real songs; the limit keeps a
// crafted file from exhausting the stack.
constexpr int rbsMaxDepth = 8;

// Walks [pos, end) as chunks of a 4-byte id, a 4-byte big-endian length and the data, padded to an
// even length. "CAT " chunks are entered; all other ids are skipped.
void readchunk(RbsWalk& w, std::size_t pos, std::size_t end, int depth)
{
    while (pos < end)
    {
        if (end - pos < 8)
        {
            w.damaged = true;
            return;
        }
        const std::uint8_t* id = w.data + pos;
        // `available` clips the length at `end`, so a length past the file never reads outside it.
        const std::size_t n = be32(w.data + pos + 4);
        pos += 8;
        std::size_t available = n;
        if (n > end - pos)
        {
            w.damaged = true;
            available = end - pos;
        }
        if (std::memcmp(id, "CAT ", 4) == 0)
        {
            // A container's data starts with a 4-byte type word, which is skipped before its
            // contents are walked. A container beyond the depth limit only marks damage.
            if (depth >= rbsMaxDepth)
                w.damaged = true;
            else if (available >= 4)
                readchunk(w, pos + 4, pos + available, depth + 1);
        }
        else if (std::memcmp(id, "303 ", 4) == 0)
        {
            // Units past the first two are not copied.
            if (available < rbs303Size)
                w.damaged = true;
            else if (w.found < rbsMaxUnits)
                std::memcpy(w.units[w.found++], w.data + pos, rbs303Size);
            else
                w.extraUnits = true;
        }
        // A chunk cut short ends this level of the walk.
        if (available < n)
            return;
        pos += n;
        // For example, n = 5 advances pos by 6. If pos passes `end`, the loop simply stops.
        if (n & 1u)
            ++pos;  // pad byte (may be missing at the very end)
    }
}

}

ImportResult importRbsSong(const std::uint8_t* data, std::size_t size, Ver303Pattern* bank)
{
    ImportResult r;
    // The unit buffers start zeroed, and `found` counts the ones actually filled.
    RbsWalk walk{ data, {} };
    readchunk(walk, 0, size, 0);
    if (walk.found == 0)
    {
        say(r, ImportStatus::failed, "No 303 patterns in this ReBirth song");
        return r;
    }
    for (int u = 0; u < walk.found; ++u)
    {
        // Bytes 2 to 7 are six knob values scaled to 0..1 (127 gives 1.0). Byte 8 is stored
        // unscaled.
        const std::uint8_t* rec = walk.units[u];
        for (int k = 0; k < 6; ++k)
            r.knobs[u][k] = static_cast<float>(rec[2 + k]) / 127.0f;
        r.knobs[u][6] = static_cast<float>(rec[8]);
        for (int i = 0; i < 32; ++i)
        {
            // Thirty-two patterns of 34 bytes each, starting at byte 10. In each, byte 0 is the
            // length, then every step has a pitch byte followed by a flag byte.
            const std::uint8_t* pat = rec + 10 + 34 * i;
            // Unit u fills slots u * 32 to u * 32 + 31.
            Ver303Pattern& p = bank[u * 32 + i];
            const int length = pat[0];
            // An empty pattern keeps its old steps but plays only one of them.
            if (length == 0)
            {
                p.setLength(1);
                continue;
            }
            // ReBirth patterns hold 16 steps; a longer length would play the
            // slot's old steps beyond them.
            const int n = length > 16 ? 16 : length;
            p.setLength(n);
            for (int s = 0; s < n; ++s)
            {
                const std::uint8_t flags = pat[2 + 2 * s];
                std::uint16_t w = 0;
                w |= (flags & 0x01) ? StepBits::slide : 0;
                w |= (flags & 0x02) ? StepBits::accent : 0;
                w |= (flags & 0x04) ? StepBits::up : 0;
                w |= (flags & 0x08) ? StepBits::down : 0;
                // Bit 0x10 marks a rest, so the gate is set only when it is clear. For example,
                // flags 0x03 give slide, accent and gate.
                w |= (flags & 0x10) ? 0 : StepBits::gate;
                p.steps[s] = word(w, pat[1 + 2 * s]);
            }
        }
    }
    r.knobSets = walk.found;
    r.firstSlot = 0;
    // 32 slots for one unit, 64 for two.
    r.slotCount = 32 * walk.found;
    if (walk.damaged)
        say(r, ImportStatus::partly, "ReBirth song damaged: %d patterns read", r.slotCount);
    else
        say(r, ImportStatus::imported, "Imported %d ReBirth patterns", r.slotCount);
    return r;
}

// ---------------------------------------------------------------- .prm

ImportResult importPrm(const std::uint8_t* data, std::size_t size, Ver303Pattern& target)
{
    ImportResult r;
    struct Step
    {
        // Values as written, kept until the pattern length is known.
        long long state = 0;
        std::uint64_t note = 0;
        long long accent = 0, slide = 0;
        unsigned given = 0;  // one bit per item read: state, note, accent, slide
    } steps[Ver303Pattern::maxSteps];
    long long length = 0;
    bool haveLength = false;
    std::uint64_t triplet = 0;

    Tokens tokens{ data, size };
    Token t, eq, val;
    Integer v;
    // Words that match no key are skipped one at a time, so unknown keys and stray text cost
    // nothing.
    while (tokens.next(t))
    {
        if (t.is("LENGTH") || t.is("END_STEP") || t.is("TRIPLET"))
        {
            // Peeking leaves a word that is not "=", or not a number, to be read again as a
            // possible key.
            if (!tokens.peek(eq) || !eq.is("="))
                continue;
            tokens.next(eq);
            if (!tokens.peek(val) || !parseInteger(val, v))
                continue;
            tokens.next(val);
            if (t.is("TRIPLET"))
                triplet = v.low & 1u;
            else
            {
                // END_STEP names the last step, so it adds one (END_STEP = 15 gives 16), guarded
                // against overflow at LLONG_MAX. The last LENGTH or END_STEP read wins.
                length = t.is("LENGTH") ? v.value : (v.value == LLONG_MAX ? v.value : v.value + 1);
                haveLength = true;
            }
        }
        else if (t.is("STEP"))
        {
            // Form: STEP k = followed by four NAME=VALUE words.
            if (!tokens.peek(val) || !parseInteger(val, v))
                continue;
            tokens.next(val);
            if (!tokens.peek(eq) || !eq.is("="))
                continue;
            tokens.next(eq);
            const long long k = v.value;
            // length is 0 until a LENGTH or END_STEP line is read, so STEP lines before it are
            // dropped.
            const bool used = k >= 1 && k <= length && k <= Ver303Pattern::maxSteps;
            // Four words are always consumed, even for a step that is not used, so the next STEP
            // line stays in line.
            for (int item = 0; item < 4; ++item)
            {
                Token it;
                if (!tokens.next(it))
                    break;
                const char* sep = static_cast<const char*>(std::memchr(it.text, '=', it.size));
                if (!used || sep == nullptr)
                    continue;
                const Token name{ it.text, static_cast<std::size_t>(sep - it.text) };
                Integer x;
                // The value is the text after the first "="; "NOTE=" with nothing after it fails
                // and is skipped.
                if (!parseInteger(sep + 1, it.size - name.size - 1, x))
                    continue;
                Step& st = steps[k - 1];
                if (name.is("STATE"))
                    st.state = x.value, st.given |= 1u;
                else if (name.is("NOTE"))
                    st.note = x.low, st.given |= 2u;
                else if (name.is("ACCENT"))
                    st.accent = x.value, st.given |= 4u;
                else if (name.is("SLIDE"))
                    st.slide = x.value, st.given |= 8u;
            }
        }
    }
    // A song file (BAR/PATTERN keys) or anything else without a pattern
    // length is not a pattern: the target stays as it was.
    if (!haveLength)
    {
        say(r, ImportStatus::failed, "Not a TB-03 pattern file");
        return r;
    }

    // Reached only once a length was found, so a refused file never clears the target.
    target.clearToDefault();
    const int n = static_cast<int>(clampLL(length, 1, Ver303Pattern::maxSteps));
    target.setLength(n);
    target.setTriplet(triplet != 0);
    for (int s = 0; s < n; ++s)
    {
        const Step& st = steps[s];
        std::uint16_t w = 0;
        // STATE 2 ties to the step before; values the TB-03 never writes
        // count as rests rather than guessing at a note.
        if (st.state == 1 || st.state == 2)
            w |= StepBits::gate;
        w |= st.accent != 0 ? StepBits::accent : 0;
        w |= st.slide != 0 ? StepBits::slide : 0;
        // If the following step is a tie (STATE 2), this step slides into it. Because the index
        // wraps, the last step slides when step 0 is a tie.
        if (steps[(s + 1) % n].state == 2)
            w |= StepBits::slide;
        // The note is lowered by 36 and its low byte kept. For example, NOTE=48 gives 12 and
        // NOTE=30 gives 250.
        target.steps[s] = word(w, static_cast<long long>((st.note - 36u) & 0xFFu));
        // cutShort is set when any played step lacks one of its four items, including a step that
        // was never listed.
        if (st.given != 15u)
            r.cutShort = true;
    }
    r.targetWritten = true;
    say(r, ImportStatus::imported, "Imported TB-03 pattern, %d steps", n);
    return r;
}

// ---------------------------------------------------------------- .seq

ImportResult importSeq(const std::uint8_t* data, std::size_t size, Ver303Pattern& target)
{
    ImportResult r;
    // The highest byte read below is 145, so 146 bytes must be present.
    constexpr std::size_t used = 146;
    static const std::uint8_t magic[4] = { 0x23, 0x98, 0x54, 0x76 };
    // The first four bytes must match `magic`.
    if (size < 4 || std::memcmp(data, magic, 4) != 0)
    {
        say(r, ImportStatus::failed, "Not a TD-3 pattern file");
        return r;
    }
    // Bytes past the end could be read as zeros, but that decodes as a line
    // of ties with nothing to tie to: a cut file is refused instead.
    if (size < used)
    {
        say(r, ImportStatus::failed, "TD-3 pattern file is cut short");
        return r;
    }
    const std::uint8_t* b = data;

    // Sixteen note records. They are consumed in order by the steps that start a note.
    struct Entry
    {
        int pitch;
        bool accent, slide;
    } entries[16];
    for (int e = 0; e < 16; ++e)
    {
        // The first byte's bit 3 marks the top C of the TD-3's keyboard; its
        // low two bits already carry that note (3 x 16 = 48), so the value
        // is complete without it.
        const int value = (b[36 + 2 * e] & 0x03) * 16 + (b[37 + 2 * e] & 0x0F);
        entries[e] = { value - 24, (b[69 + 2 * e] & 1) != 0, (b[101 + 2 * e] & 1) != 0 };
    }
    // Two bitmaps of 4 bytes, four steps per byte, with the bytes in swapped pairs. Step 5 is bit
    // 1 of byte 138 for ties and of byte 142 for rests.
    static const int tieBytes[4] = { 139, 138, 141, 140 };
    static const int restBytes[4] = { 143, 142, 145, 144 };

    // A stored count of 0 means 16 steps.
    int count = b[135] == 0 ? 16 : b[135];
    // The file holds 16 steps; longer counts would address steps it lacks.
    if (count > 16)
        count = 16;

    enum Kind { note, tie, rest };
    Kind kind[16];
    int entryOf[16];
    int consumed = 0, last = -1;
    for (int s = 0; s < 16; ++s)
    {
        // Tie bit set and rest bit clear starts a note, which takes the next entry. Both bits set
        // is a rest. A clear tie bit is a tie.
        const bool T = (b[tieBytes[s / 4]] >> (s % 4)) & 1;
        const bool R = (b[restBytes[s / 4]] >> (s % 4)) & 1;
        if (T && !R)
        {
            kind[s] = note;
            last = consumed++;
        }
        else
            kind[s] = T ? rest : tie;
        // The entry of the latest note at or before step s, or -1 when there is none yet. The
        // table covers all 16 steps, even those past count.
        entryOf[s] = last;
    }
    // The pattern loops: ties before its first note continue the last note
    // of the played steps, the way the device plays them.
    int wrapEntry = -1;
    // Only notes within the played steps count as the note to wrap to.
    for (int s = 0; s < count; ++s)
        if (kind[s] == note)
            wrapEntry = entryOf[s];

    std::uint16_t out[16];
    for (int s = 0; s < count; ++s)
    {
        // A rest, or a tie with nothing to tie to, gets no gate and pitch -12.
        if (kind[s] == rest || (kind[s] == tie && entryOf[s] < 0 && wrapEntry < 0))
        {
            out[s] = word(0, -12);
            continue;
        }
        const Entry& e = entries[entryOf[s] >= 0 ? entryOf[s] : wrapEntry];
        std::uint16_t w = StepBits::gate;
        w |= e.accent ? StepBits::accent : 0;
        w |= e.slide ? StepBits::slide : 0;
        out[s] = word(w, e.pitch);
    }
    // A tie makes the step before it slide. A tie at step 0 makes step count - 1 slide.
    for (int s = 0; s < count; ++s)
        if (kind[s] == tie && (entryOf[s] >= 0 || wrapEntry >= 0))
            out[(s + count - 1) % count] |= StepBits::slide;

    target.clearToDefault();
    target.setLength(count);
    // Triplet comes from bit 0 of byte 133.
    target.setTriplet((b[133] & 1) != 0);
    for (int s = 0; s < count; ++s)
        target.steps[s] = out[s];
    r.targetWritten = true;
    say(r, ImportStatus::imported, "Imported TD-3 pattern, %d steps", count);
    return r;
}

// ---------------------------------------------------------------- dispatch

namespace {

// Only the path is lowered, so `ending` must be lowercase. No dot is required: any name ending in
// these letters matches.
bool endsWithNoCase(const char* path, const char* ending)
{
    const std::size_t n = std::strlen(path), m = std::strlen(ending);
    if (m > n)
        return false;
    for (std::size_t i = 0; i < m; ++i)
    {
        char c = path[n - m + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

// Whole file into `out`. False when it cannot be opened or read, or is not
// a regular file; a file larger than any pattern file sets `tooLarge` and is
// not read.
bool readFile(const char* path, std::vector<std::uint8_t>& out, bool& tooLarge)
{
    tooLarge = false;
    OpenRefusal why = OpenRefusal::none;
    // Refuses files over importMaxFileSize before reading, and reports why.
    std::FILE* f = openReadableFile(path, importMaxFileSize, &why);
    if (f == nullptr)
    {
        tooLarge = why == OpenRefusal::tooLarge;
        return false;
    }
    out.clear();
    std::uint8_t buf[8192];
    std::size_t got;
    bool ok = true;
    while ((got = std::fread(buf, 1, sizeof(buf), f)) > 0)
    {
        // The limit is checked again against the bytes actually read, which may differ from the
        // size seen at open.
        if (out.size() + got > importMaxFileSize)
        {
            tooLarge = true;
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    // ferror separates a read error from the normal end of the file.
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    return ok && !tooLarge;
}

}

ImportResult importPattern(Ver303Pattern& target, Ver303Pattern* bank, const char* path)
{
    ImportResult r;
    if (path == nullptr)
    {
        say(r, ImportStatus::failed, "No file");
        return r;
    }
    // Audio endings are returned unread with their own status, for the caller to route elsewhere.
    if (endsWithNoCase(path, "mp3") || endsWithNoCase(path, "wav") || endsWithNoCase(path, "aif"))
    {
        say(r, ImportStatus::audio, "Audio file: for the pattern analyzer");
        return r;
    }
    if (endsWithNoCase(path, "pat"))
    {
        // The meta data of a .pat file is not kept here.
        if (!Ver303Pattern::Load(target, path, nullptr))
        {
            say(r, ImportStatus::failed, "Cannot open the pattern file");
            return r;
        }
        r.targetWritten = true;
        say(r, ImportStatus::imported, "Imported pattern, %d steps", target.length());
        return r;
    }

    enum Reader { ph, tb, prm, seq, rbs, none };
    Reader reader = none;
    // Tested in this order, and only after the audio and "pat" endings.
    if (endsWithNoCase(path, "ph"))
        reader = ph;
    else if (endsWithNoCase(path, "tb"))
        reader = tb;
    else if (endsWithNoCase(path, "prm"))
        reader = prm;
    else if (endsWithNoCase(path, "seq"))
        reader = seq;
    else if (endsWithNoCase(path, "rbs"))
        reader = rbs;
    if (reader == none)
    {
        say(r, ImportStatus::unknownFormat, "Unknown pattern file type");
        return r;
    }
    // Only .prm and .seq can be imported without a bank, because they write the target alone.
    if (reader != prm && reader != seq && bank == nullptr)
    {
        say(r, ImportStatus::failed, "No bank to import into");
        return r;
    }

    std::vector<std::uint8_t> bytes;
    bool tooLarge = false;
    if (!readFile(path, bytes, tooLarge))
    {
        say(r, ImportStatus::failed, tooLarge ? "File too large for a pattern file" : "Cannot open the file");
        return r;
    }
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    // The chosen decoder's result replaces r as a whole.
    switch (reader)
    {
        case ph: return importPhBank(data, size, bank);
        case tb: return importTbBank(data, size, bank);
        case prm: return importPrm(data, size, target);
        case seq: return importSeq(data, size, target);
        case rbs: return importRbsSong(data, size, bank);
        case none: break;
    }
    return r;
}

}
