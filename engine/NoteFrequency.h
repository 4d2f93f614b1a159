#pragma once

namespace kov3 {

// What a tuning may give a note. A state, a tuning file or a tuning master
// can hand over any double; infinity or 1e300 would become a wavetable
// index far outside its table, so anything outside this band (and NaN)
// is refused and the note keeps equal temperament.
constexpr double minNoteFrequency = 1.0, maxNoteFrequency = 20000.0;
inline bool isPlayableFrequency(double hz)
{
    return hz >= minNoteFrequency && hz <= maxNoteFrequency;
}

}
