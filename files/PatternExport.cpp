/*
 * Exports patterns as MIDI events, as a Standard MIDI File or as patch text, and writes bytes to
 * disk. buildMidiTrack walks the played steps on a fixed tick grid and keeps a per-note record of
 * held velocities, so slides overlap and same-note slides tie. buildChainMidiTrack runs it once
 * per pattern and re-times the results onto one timeline, and midiFileBytes serialises any track.
 * reasonPatchText does not use the MIDI path; it formats knob values and step bits as XML
 * properties.
 */
#include "files/PatternExport.h"
#include <cmath>
#include <cstdio>

namespace kov3 {

const char reasonDeviceProductId[] = "com.quorvane.kov3x";

bool MidiTrack::add(int delta, int type, int note, int velocity)
{
    // Once eventCount reaches the vector's size nothing is written, and the track keeps the events
    // it already holds.
    if (eventCount < 0 || static_cast<std::size_t>(eventCount) >= events.size())
        return false;
    // The channel is always 0, matching the single track of the exported file.
    events[static_cast<std::size_t>(eventCount++)] = { delta, type, 0, note, velocity };
    return true;
}

namespace {

// A sixteenth at 96 ticks per quarter, or a triplet sixteenth.
int stepTicks(const Ver303Pattern& pattern) { return pattern.triplet() ? 32 : 24; }

}

void buildMidiTrack(const Ver303Pattern& pattern, MidiTrack& track, int accentThreshold)
{
    const int length = pattern.playLength();
    const int step = stepTicks(pattern);
    // The gate is 12 ticks at 24 per step, or 16 at 32.
    const int gate = step / 2;
    int t = 0, last = 0, sounding = -1;
    // held[k] is the velocity of note k while it sounds, and 0 when it is off; the note-off reuses
    // that velocity.
    int held[128] = {};
    bool prevSlide = false, prevAccent = false;

    // Each note-off's delta is measured from the previous event, so calls must come in time order.
    // Releasing every held note at once ends a slide chain together with all its overlapped notes.
    auto releaseAll = [&](int at) {
        for (int k = 0; k < 128; ++k)
        {
            if (held[k] == 0)
                continue;
            track.add(at - last, 8, k, held[k]);
            last = at;
            held[k] = 0;
        }
        sounding = -1;
    };

    for (int i = 0; i < length; ++i)
    {
        const std::uint16_t w = pattern.steps[i];
        const bool gated = (w & StepBits::gate) != 0;
        const bool slide = (w & StepBits::slide) != 0;
        // An accented note keeps its accent through the notes it slides into.
        const bool accent = (gated && (w & StepBits::accent) != 0) || (prevSlide && prevAccent);
        if (gated)
        {
            int n = Ver303Pattern::midiNote(w);
            n = n < 0 ? 0 : (n > 127 ? 127 : n);
            // With the default threshold of 100, an unaccented note gets 99 and an accented one
            // 127.
            const int v = accent ? 127 : accentThreshold - 1;
            // The same note still sounding from a slide is tied over.
            if (n != sounding)
            {
                // A note still held from an earlier slide (C slide G slide C)
                // ends before it sounds again: two note-ons with one note-off
                // would leave it hanging in most receivers.
                if (held[n] != 0)
                {
                    track.add(t - last, 8, n, held[n]);
                    last = t;
                }
                // Trace: a plain step at t=0 writes a note-on at delta 0 and, through releaseAll,
                // a note-off at delta 12. With slide set the note-off is skipped, and the next
                // step's note-on comes 24 ticks later while the first note still sounds.
                track.add(t - last, 9, n, v);
                last = t;
                sounding = n;
            }
            // A tied note only updates its held velocity, so its eventual note-off uses the latest
            // step's velocity.
            held[n] = v;
            if (!slide)
                releaseAll(t + gate);
        }
        // A note left on by a slide into a rest stays on.
        t += step;
        prevSlide = slide;
        prevAccent = accent;
    }
    // Anything still held by a final slide ends at the pattern's last tick, so no note runs past
    // the pattern.
    releaseAll(t);
}

int patternTicks(const Ver303Pattern& pattern)
{
    return pattern.playLength() * stepTicks(pattern);
}

void buildChainMidiTrack(const Ver303Pattern* patterns, int count, MidiTrack& track, int accentThreshold)
{
    track.eventCount = 0;
    if (patterns == nullptr || count <= 0)
        return;
    // Sized for the most events every pattern can give, so add has room for the whole chain.
    const std::size_t needed = static_cast<std::size_t>(count) * MidiTrack::maxEventsPerPattern;
    if (track.events.size() < needed)
        track.events.resize(needed);

    // Each pattern is built in a separate track because buildMidiTrack times from zero, and its
    // deltas must be re-based.
    MidiTrack one;
    long long start = 0;      // where the pattern begins, in ticks
    long long lastEvent = 0;  // time of the last event written
    for (int k = 0; k < count; ++k)
    {
        one.eventCount = 0;
        buildMidiTrack(patterns[k], one, accentThreshold);
        long long local = 0;
        for (int i = 0; i < one.eventCount; ++i)
        {
            const MidiEvent& e = one.events[static_cast<std::size_t>(i)];
            local += e.delta;
            const long long at = start + local;
            // Deltas are recomputed against the last written event. For example, a first pattern
            // of 16 plain steps ends at 384 ticks with its last note-off at 372, so the next
            // pattern's note-on at local tick 0 is written with delta 12.
            track.add(static_cast<int>(at - lastEvent), e.type, e.note, e.velocity);
            lastEvent = at;
        }
        // The next pattern starts where this one's played steps end, not at its last event.
        start += patternTicks(patterns[k]);
    }
}

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putVariableLength(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7Fu);
        v >>= 7;
    } while (v != 0);
    while (n > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80u));
    out.push_back(groups[0]);
}

}

std::vector<std::uint8_t> midiFileBytes(const MidiTrack& track, double tempoBpm)
{
    // Header chunk with length 6, format 0 and one track; the 16-bit big-endian division follows.
    std::vector<std::uint8_t> out = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1 };
    out.push_back(static_cast<std::uint8_t>(track.ticksPerQuarter >> 8));
    out.push_back(static_cast<std::uint8_t>(track.ticksPerQuarter & 0xFF));
    // The four zero bytes are the track length, patched once the track is complete.
    out.insert(out.end(), { 'M', 'T', 'r', 'k', 0, 0, 0, 0 });
    const std::size_t start = out.size();
    if (tempoBpm > 0.0)
    {
        const double clamped = tempoBpm < 4.0 ? 4.0 : (tempoBpm > 1000.0 ? 1000.0 : tempoBpm);
        // Microseconds per quarter note: 120 bpm gives 500000, written as the three bytes 07 A1
        // 20.
        const auto micros = static_cast<std::uint32_t>(std::lround(60000000.0 / clamped));
        out.insert(out.end(), { 0x00, 0xFF, 0x51, 0x03 });
        out.push_back(static_cast<std::uint8_t>(micros >> 16));
        out.push_back(static_cast<std::uint8_t>(micros >> 8));
        out.push_back(static_cast<std::uint8_t>(micros));
    }
    for (int i = 0; i < track.eventCount; ++i)
    {
        const MidiEvent& e = track.events[static_cast<std::size_t>(i)];
        // Deltas use the MIDI variable-length form, e.g. 200 becomes 81 48.
        putVariableLength(out, static_cast<std::uint32_t>(e.delta));
        // The status byte combines type and channel: a note-on on channel 0 is 0x90 and a note-off
        // 0x80.
        out.push_back(static_cast<std::uint8_t>(e.type * 16 + e.channel));
        out.push_back(static_cast<std::uint8_t>(e.note));
        out.push_back(static_cast<std::uint8_t>(e.velocity));
    }
    // End-of-track meta event, which the length below includes.
    out.insert(out.end(), { 0x00, 0xFF, 0x2F, 0x00 });
    // The length counts from just after the length field and covers the tempo event, every note
    // event and the end-of-track event.
    const auto length = static_cast<std::uint32_t>(out.size() - start);
    std::vector<std::uint8_t> lengthBytes;
    put32(lengthBytes, length);
    for (int k = 0; k < 4; ++k)
        out[start - 4 + static_cast<std::size_t>(k)] = lengthBytes[static_cast<std::size_t>(k)];
    return out;
}

std::string reasonPatchText(const Ver303Pattern& pattern, const ReasonKnobs& knobs)
{
    std::string out;
    char line[256];
    // Each property becomes one Value element, with the number printed by %f to six decimals.
    auto value = [&](const char* property, double v) {
        std::snprintf(line, sizeof(line),
                      "            <Value property=\"%s\"  type=\"number\" >\n                %f\n            </Value>\n",
                      property, v);
        out += line;
    };
    out += "<?xml version=\"1.0\"?>\n";
    out += "<JukeboxPatch version=\"1.0\" >\n";
    out += "    <DeviceNameInEnglish>\n";
    out += "        KOV3 303 Emulator\n";
    out += "    </DeviceNameInEnglish>\n";
    out += std::string("    <Properties deviceProductID=\"") + reasonDeviceProductId + "\"  deviceVersion=\"1.0d21\" >\n";
    out += "        <Object name=\"custom_properties\" >\n";

    static const char* const knobProperties[7] = { "tuning", "cutoff", "resonance", "envmod",
                                                   "decay",  "accent", "waveform" };
    // Knob index k maps to the k-th name here, in the order ReasonKnobs lists its values.
    for (int k = 0; k < 7; ++k)
        value(knobProperties[k], static_cast<double>(knobs.values[k]));

    const int length = pattern.playLength();
    value("dpatternlength", length);
    struct Group
    {
        const char* prefix;
        std::uint16_t bit;  // 0: the pitch
    };
    // Each group writes one property per played step, named by prefix and step index, e.g.
    // daccent0 to daccent15 for 16 steps. Pitch is written as pitchOf and the others as 0 or 1.
    static const Group groups[6] = { { "dpitch", 0 },         { "ddown", StepBits::down },
                                     { "dup", StepBits::up },     { "dslide", StepBits::slide },
                                     { "daccent", StepBits::accent }, { "dgate", StepBits::gate } };
    char property[32];
    for (const Group& g : groups)
    {
        for (int i = 0; i < length; ++i)
        {
            std::snprintf(property, sizeof(property), "%s%d", g.prefix, i);
            const std::uint16_t w = pattern.steps[i];
            value(property, g.bit == 0 ? Ver303Pattern::pitchOf(w) : ((w & g.bit) ? 1 : 0));
        }
    }
    out += "       </Object>\n";
    out += "    </Properties>\n";
    out += "</JukeboxPatch>\n";
    return out;
}

bool writeWholeFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr)
        return false;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    // With size 0 nothing is written, and the file is created empty.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose is evaluated before ok, so the handle is released even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(path);
    return ok;
}

}
