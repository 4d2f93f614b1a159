/*
 * Implements the pattern record's step edits and the metadata store, whose values are looked up by
 * a tag's row in the tag table, so setValue and getValue touch only the first tagCount of the
 * capacity slots.
 */
#include "sequencer/Pattern.h"
#include <cstring>

namespace kov3 {

const char meta_tag_table[Ver303PatternMetaData::tagCount][Ver303PatternMetaData::tagSize] = {
    "Tune:",     "Cutoff:",   "Resonance:", "Envmod:",    "Decay:",    "Accent:",      "Waveform:",
    "Distort:",  "Drive:",    "Volume:",    "DistType:",  "HighPass:", "Tempo:",       "Version:",
    "VCOMode:",  "ResoTrim:", "GateTrim:",  "TuningTrim:", "LowCut:",  "Triplet:",     "Shuffle:",
};

Ver303Pattern _copyPattern;

const char* noteName(int n)
{
    static const char* const names[12] = { "C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-" };
    // C++ keeps the sign of the remainder, so n = -1 gives -1, which becomes 11, "B-".
    int k = n % 12;
    if (k < 0)
        k += 12;
    return names[k];
}

void Ver303Pattern::clearToDefault()
{
    setTriplet(false);
    const int n = length();
    for (int i = 0; i < n && i < maxSteps; ++i)
        steps[i] = StepBits::gate;
}

void Ver303Pattern::Shift(int n)
{
    const int len = length();
    if (len <= 0)
        return;
    // The length field holds up to 127, more than the step array holds.
    const int count = len > maxSteps ? maxSteps : len;
    // A copy is needed because steps are overwritten while being read; with length 16 and n = 1,
    // step 0 takes old step 15.
    std::uint16_t old[maxSteps];
    for (int i = 0; i < maxSteps; ++i)
        old[i] = steps[i];
    for (int i = 0; i < count; ++i)
    {
        // Callers shift by one place; larger shifts wrap the same way.
        int from = (i - n) % count;
        if (from < 0)
            from += count;
        steps[i] = old[from];
    }
}

void Ver303PatternMetaData::reset()
{
    for (int i = 0; i < capacity; ++i)
    {
        // Unset slots are marked by present alone; getValue never looks at this value.
        values[i] = -1.0f;
        present[i] = 0;
    }
}

int Ver303PatternMetaData::indexOf(const char* tag)
{
    if (tag == nullptr)
        return -1;
    for (int i = 0; i < tagCount; ++i)
        if (std::strcmp(tag, meta_tag_table[i]) == 0)
            return i;
    return -1;
}

void Ver303PatternMetaData::setValue(const char* tag, float value)
{
    const int i = indexOf(tag);
    if (i < 0)
        return;
    values[i] = value;
    present[i] = 1;
}

bool Ver303PatternMetaData::getValue(const char* tag, float& out) const
{
    const int i = indexOf(tag);
    if (i < 0 || present[i] == 0)
        return false;
    out = values[i];
    return true;
}

}
