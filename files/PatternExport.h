#pragma once
#include "sequencer/Pattern.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kov3 {

// ---------------------------------------------------------------- MIDI file

struct MidiEvent
{
    int delta;     // ticks since the previous event
    int type;      // 9 note-on, 8 note-off
    int channel;   // always 0
    int note;
    int velocity;
};

// The events of one export. A pattern gives at most 64 note-ons and as many
// note-offs, far inside the capacity; add refuses anything beyond the size
// of `events`, which a chain export enlarges to what its patterns can give.
struct MidiTrack
{
    static constexpr int capacity = 1024;
    static constexpr int maxEventsPerPattern = 2 * Ver303Pattern::maxSteps;
    std::vector<MidiEvent> events = std::vector<MidiEvent>(capacity);
    int eventCount = 0;
    int ticksPerQuarter = 96;

    bool add(int delta, int type, int note, int velocity);
};

// The engine takes a velocity above this as an accent; unaccented notes are
// written one below it so that the file plays back with the same accents.
constexpr int exportAccentThreshold = 100;

// Turn the pattern's played steps into note events: a step is a sixteenth
// (a triplet sixteenth with the triplet bit), its gate half of that, a slide
// overlaps the next note, and an accent carried through slides gives 127.
void buildMidiTrack(const Ver303Pattern& pattern, MidiTrack& track, int accentThreshold = exportAccentThreshold);

// Length of the pattern's played steps in ticks of the track.
int patternTicks(const Ver303Pattern& pattern);

// A pattern chain as one track: the patterns one after another, each with
// the events buildMidiTrack gives it in its own step length, each starting
// where the played steps of the one before end. Replaces what the track
// held.
void buildChainMidiTrack(const Ver303Pattern* patterns, int count, MidiTrack& track,
                         int accentThreshold = exportAccentThreshold);

// A Standard MIDI File of format 0 with the one track. Without a tempo the
// file has no tempo event and the receiving program's tempo applies; with
// one (beats per minute, 4..1000) a tempo event starts the track.
std::vector<std::uint8_t> midiFileBytes(const MidiTrack& track, double tempoBpm = 0.0);

// ------------------------------------------------------- Reason patch

// Reverse-domain identifier of this product in the patch's Properties.
extern const char reasonDeviceProductId[];

// The seven sound values a patch carries, normalised 0..1 like the host
// parameters: tuning, cutoff, resonance, envelope modulation, decay, accent,
// waveform.
struct ReasonKnobs
{
    float values[7];
};

std::string reasonPatchText(const Ver303Pattern& pattern, const ReasonKnobs& knobs);

// ------------------------------------------------------- writing

// Write bytes to `path`; a failed write removes what was created, so no
// partial file stays behind.
bool writeWholeFile(const char* path, const void* data, std::size_t size);

}
