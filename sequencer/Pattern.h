#pragma once
#include "engine/Relaxed.h"
#include <cstdint>

namespace kov3 {

struct AdvancedRandom_s;
struct RandomGenerator;
struct Ver303PatternMetaData;

// Header word layout. The word is written whole into pattern files, so these
// positions are part of the file format; every writer keeps the reserved bits.
namespace PatternHeader {
constexpr std::uint32_t lengthMask = 0x7Fu;        // bits 0-6
constexpr std::uint32_t shuffleMask = 0xFF00u;     // bits 8-15
constexpr int shuffleShift = 8;
constexpr std::uint32_t tripletBit = 0x80000000u;  // bit 31
}

// Step word layout: signed pitch byte plus flag bits.
namespace StepBits {
constexpr std::uint16_t pitchMask = 0x00FF;
constexpr std::uint16_t gate = 0x0100;
constexpr std::uint16_t up = 0x0200;
constexpr std::uint16_t down = 0x0400;
constexpr std::uint16_t slide = 0x0800;
constexpr std::uint16_t accent = 0x1000;
constexpr std::uint16_t tie = 0x2000;
constexpr std::uint16_t reserved = 0xC000;
}

// One pattern: a fixed 132-byte record that is copied whole (clipboards,
// import, state) and never allocated on its own.
struct Ver303Pattern
{
    static constexpr int maxSteps = 64;

    // Whole words written by one thread and read by the other (the step
    // clock re-reads them at every step).
    Relaxed<std::uint32_t> header { 16 };
    Relaxed<std::uint16_t> steps[maxSteps];

    // ---- header fields
    int length() const { return static_cast<int>(header & PatternHeader::lengthMask); }
    // The clock divides by the length, so readers that index with it use this.
    int playLength() const
    {
        const int n = length();
        return n < 1 ? 1 : (n > maxSteps ? maxSteps : n);
    }
    void setLength(int n)
    {
        n = n < 1 ? 1 : (n > maxSteps ? maxSteps : n);
        header = (header & ~PatternHeader::lengthMask) | static_cast<std::uint32_t>(n);
    }
    int shuffle() const { return static_cast<int>((header & PatternHeader::shuffleMask) >> PatternHeader::shuffleShift); }
    void setShuffle(int amount)
    {
        header = (header & ~PatternHeader::shuffleMask)
                 | ((static_cast<std::uint32_t>(amount) & 0xFFu) << PatternHeader::shuffleShift);
    }
    bool triplet() const { return (header & PatternHeader::tripletBit) != 0; }
    void setTriplet(bool on) { header = on ? (header | PatternHeader::tripletBit) : (header & ~PatternHeader::tripletBit); }

    // ---- step fields
    static int pitchOf(std::uint16_t w) { return static_cast<std::int8_t>(w & StepBits::pitchMask); }
    static std::uint16_t withPitch(std::uint16_t w, int pitch)
    {
        return static_cast<std::uint16_t>((w & 0xFF00u) | (static_cast<unsigned>(pitch) & 0xFFu));
    }
    int pitch(int i) const { return pitchOf(steps[i]); }
    void setPitch(int i, int p) { steps[i] = withPitch(steps[i], p); }
    bool has(int i, std::uint16_t bit) const { return (steps[i] & bit) != 0; }
    void setFlag(int i, std::uint16_t bit, bool on)
    {
        steps[i] = static_cast<std::uint16_t>(on ? (steps[i] | bit) : (steps[i] & ~bit));
    }
    void toggle(int i, std::uint16_t bit) { steps[i] = static_cast<std::uint16_t>(steps[i] ^ bit); }

    // MIDI note a step word plays: pitch + 36, an octave either way per flag.
    static int midiNote(std::uint16_t w)
    {
        return pitchOf(w) + 36 + ((w & StepBits::up) ? 12 : 0) - ((w & StepBits::down) ? 12 : 0);
    }

    // The state right after Synth303::initialize: triplet off, every played
    // step a gated C; steps beyond the length stay as they are.
    void clearToDefault();

    // Rotate steps 0..length-1 by n places (negative: towards the start).
    void Shift(int n);

    // Generate this pattern from the randomizer settings (see Randomizer.h).
    void AdvancedRandom(const AdvancedRandom_s& settings, RandomGenerator& generator);

    // Read a pattern file into `pattern`; false when the file cannot be
    // opened, in which case neither `pattern` nor `meta` change.
    static bool Load(Ver303Pattern& pattern, const char* path, Ver303PatternMetaData* meta);
};

static_assert(sizeof(Ver303Pattern) == 132, "the pattern record is copied as 132 bytes");

// Two-character note name ("C-", "C#", ... "B-") of a pitch or slot number.
const char* noteName(int n);

// Synthesizer values carried beside a pattern in a pattern file.
struct Ver303PatternMetaData
{
    static constexpr int capacity = 128;
    static constexpr int tagCount = 21;
    static constexpr int tagSize = 40;

    float values[capacity];
    int present[capacity];

    Ver303PatternMetaData() { reset(); }
    void reset();
    // Exact, case-sensitive match against the tag table; unknown tags are
    // ignored.
    void setValue(const char* tag, float value);
    bool getValue(const char* tag, float& out) const;
    // Index of a tag in the table, or -1.
    static int indexOf(const char* tag);
};

extern const char meta_tag_table[Ver303PatternMetaData::tagCount][Ver303PatternMetaData::tagSize];

// The pattern clipboard, shared by every plug-in instance of the process
// (copy in one, paste in another). Message thread only.
extern Ver303Pattern _copyPattern;

}
