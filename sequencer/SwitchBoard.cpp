/*
 * Carries out the key-style pattern operations on the current pattern and the edit cursor
 * editStep, and records MIDI notes into steps. SwitchBoard dispatches an operation code. Step
 * recording writes the step under the cursor and moves the cursor on, and stepRecordNext finishes
 * through the same Next operation. Most operations touch only the played length; Repeat fills the
 * steps beyond it.
 */
#include "engine/Synth303.h"
#include "sequencer/PatternOperations.h"
#include <cstdlib>
#include <cstring>

namespace kov3 {

namespace {

// The tie and reserved bits of a step survive being recorded over or cleared by step recording.
constexpr std::uint16_t keepOnRecord = StepBits::tie | StepBits::reserved;

// New pitch of a note key k pressed on a step holding pitch p: the same key
// again climbs an octave and falls back to the lowest one from the top.
int notePitchForKey(int k, int p)
{
    // Example for key D (2): pitch 2 goes to 14, 14 to 26, and 26, being past 23, back to 2; a
    // step of another pitch class takes 2.
    if (k != 12)
    {
        int pc = p % 12;
        if (pc < 0)
            pc += 12;
        if (pc == k)
            return p <= 23 ? p + 12 : k;
        return k;
    }
    // Upper C cycles 12, 24, 36 and starts at 12 from any other pitch.
    if (p == 12)
        return 24;
    if (p == 24)
        return 36;
    return 12;
}

int wrapIndex(int i, int len)
{
    // Expects len > 0; a negative remainder is folded back, so -1 with len 16 gives 15.
    int r = i % len;
    return r < 0 ? r + len : r;
}

bool validStep(int i) { return i >= 0 && i < Ver303Pattern::maxSteps; }

void randomizeSteps(Ver303Pattern& p, int len, CRandom& random)
{
    for (int i = 0; i < len; ++i)
    {
        const int r1 = random.next(), r2 = random.next(), r3 = random.next();
        const int r4 = random.next(), r5 = random.next(), r6 = random.next();
        std::uint16_t w = 0;
        if (r1 & 1)
            w |= StepBits::accent;
        if (r2 % 4 != 0)
            w |= StepBits::gate;
        if (r3 % 3 == 0)
            w |= StepBits::slide;
        if (r4 & 1)
            w |= StepBits::up;
        if (r5 & 1)
            w |= StepBits::down;
        p.steps[i] = static_cast<std::uint16_t>(w | (r6 % 14));
    }
    for (int i = 0; i < len; ++i)
        if (!p.has(i, StepBits::gate))
            p.steps[i] = static_cast<std::uint16_t>(p.steps[i] & ~(StepBits::accent | StepBits::slide));
    // An accented slide carries its accent through the chain of notes it
    // slides into.
    for (int k = 0; k < len; ++k)
    {
        if (!(p.has(k, StepBits::slide) && p.has(k, StepBits::accent)))
            continue;
        // Example: step 3 is accented and slides, step 4 slides and step 5 does not: steps 4 and 5
        // get the accent, and the run stops after 5.
        for (int j = k + 1; j < len; ++j)
        {
            const bool slides = p.has(j, StepBits::slide);
            p.setFlag(j, StepBits::accent, true);
            if (!slides)
                break;
        }
    }
}

void scrambleSteps(Ver303Pattern& p, int len, CRandom& random)
{
    // Steps are read from a snapshot, so a step already written is never used as a source.
    std::uint16_t old[Ver303Pattern::maxSteps];
    for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        old[i] = p.steps[i];
    bool taken[Ver303Pattern::maxSteps] = {};
    for (int i = 0; i < len; ++i)
    {
        int from;
        do
            from = random.next() % len;
        while (taken[from]);
        taken[from] = true;
        p.steps[i] = old[from];
    }
}

// Steps from t on move one place later inside the played length; step t is
// left holding a copy of step t-1.
void openGapAt(Ver303Pattern& p, int t, int len)
{
    // Copies from the end backwards so each source is read before it is overwritten; the step at
    // len-1 is dropped, and t must be above 0 because step t-1 is read.
    for (int i = len - 1; i >= t; --i)
        p.steps[i] = p.steps[i - 1];
}

}

void Synth303::SwitchBoard(int code, Ver303Pattern* clipboard)
{
    // Recorded before any check, so an operation that does nothing still counts as the last one.
    lastSwitchCode = code;
    Ver303Pattern& p = current();
    const int len = p.playLength();

    if (code >= opNoteC && code <= opNoteUpperC)
    {
        if (!validStep(editStep))
            return;
        if (autoAdvance == 0)
        {
            p.setPitch(editStep, notePitchForKey(code, p.pitch(editStep)));
        }
        else
        {
            // With auto advance the key sets the pitch directly, and the cursor wraps to 0 after
            // the last played step.
            p.setPitch(editStep, code);
            editStep = editStep + 1 >= len ? 0 : editStep + 1;
        }
        return;
    }

    switch (code)
    {
        case opClear:
            p.setTriplet(false);
            // Each played step is left holding only the gate bit; steps beyond the length keep
            // their contents.
            for (int i = 0; i < len; ++i)
                p.steps[i] = StepBits::gate;
            editStep = 0;
            break;
        case opRunStop:
            if (running)
                stopSequencer();
            else
                startSequencer();
            break;
        case opAutoAdvance:
            if (autoAdvance)
                editStep = 0;
            autoAdvance = autoAdvance ? 0 : 1;
            break;
        case opCursorHome:
            editStep = 0;
            break;
        case opToggleGate: case opToggleDown: case opToggleUp: case opToggleAccent: case opToggleSlide:
        {
            // Indexed by code - opToggleGate, so this order must match the enum values 17 to 21.
            static constexpr std::uint16_t bits[5] = { StepBits::gate, StepBits::down, StepBits::up,
                                                       StepBits::accent, StepBits::slide };
            if (validStep(editStep))
                p.toggle(editStep, bits[code - opToggleGate]);
            break;
        }
        case opBack:
            // Example with len 16: 5 goes to 4, while 0, or any cursor at or past 16, goes to 15.
            editStep = editStep <= 0 ? len - 1 : (editStep - 1 >= len ? len - 1 : editStep - 1);
            break;
        case opNext:
            editStep = (editStep + 1 >= len || editStep < 0) ? 0 : editStep + 1;
            break;
        case opLengthUp:
            p.setLength(p.length() + 1);
            break;
        case opLengthDown:
            p.setLength(p.length() - 1);
            break;
        case opNextNoWrap:
            editStep = editStep + 1 >= len ? len - 1 : (editStep < 0 ? 0 : editStep + 1);
            break;
        case opInsertRest:
        case opInsertTie:
        {
            const int t = editStep;
            if (t > 0 && t < Ver303Pattern::maxSteps)
            {
                if (t < len)
                    openGapAt(p, t, len);
                // Rest: the copy of step t-1 left at t loses its gate. Tie: step t-1 slides into
                // that copy, joining the two into one held note.
                if (code == opInsertRest)
                    p.setFlag(t, StepBits::gate, false);
                else
                    p.setFlag(t - 1, StepBits::slide, true);
            }
            // Runs even when nothing was inserted, keeping the cursor inside the played length.
            editStep = t + 1 > len - 1 ? len - 1 : t + 1;
            break;
        }
        case opRandomize:
            randomizeSteps(p, len, random);
            break;
        case opScramble:
            scrambleSteps(p, len, random);
            break;
        case opShiftLeft:
            p.Shift(-1);
            break;
        case opShiftRight:
            p.Shift(1);
            break;
        case opTransposeUp:
            for (int i = 0; i < len; ++i)
            {
                const int v = p.pitch(i);
                // Raises by a semitone and wraps 36 to 0; 12 becomes 13.
                p.setPitch(i, v > 35 ? 0 : (v < -1 ? v + 38 : v + 1));
            }
            break;
        case opTransposeDown:
            for (int i = 0; i < len; ++i)
            {
                const int v = p.pitch(i);
                p.setPitch(i, v > 37 ? 0 : (v <= 0 ? v + 36 : v - 1));
            }
            break;
        case opCopy:
            if (clipboard != nullptr)
                *clipboard = p;
            break;
        case opPaste:
            if (clipboard != nullptr)
                p = *clipboard;
            break;
        case opRepeat:
            for (int i = len; i < Ver303Pattern::maxSteps; ++i)
                p.steps[i] = p.steps[i % len];
            break;
        default:
            break;
    }
}

void Synth303::stepRecordNote(int note, int velocity, int legato)
{
    if (!stepRecord)
        return;
    if (legato && note == noteNumber)
        return;
    Ver303Pattern& p = current();
    const int len = p.playLength();
    const int s = wrapIndex(editStep, len);

    int h;
    bool down;
    // Example: note 60 gives h 24 with no flags; note 30 gives h 6 with down; note 80 gives h 44,
    // stored as pitch 32 with up; notes above 84 also give pitch 36.
    if (note >= 36)
    {
        h = note - 36;
        down = false;
    }
    else if (note >= 25)
    {
        h = note - 24;
        down = true;
    }
    else
    {
        h = 0;
        down = true;
    }
    const bool up = h > 36;
    const int pitch = h <= 36 ? h : (h <= 48 ? h - 12 : 36);

    std::uint16_t w = static_cast<std::uint16_t>(p.steps[s] & keepOnRecord);
    w |= StepBits::gate;
    if (down)
        w |= StepBits::down;
    if (up)
        w |= StepBits::up;
    if (velocity > 100)
        w |= StepBits::accent;
    p.steps[s] = Ver303Pattern::withPitch(w, pitch);
    if (legato)
        p.setFlag(wrapIndex(s - 1, len), StepBits::slide, true);

    editStep = s + 1 >= len ? 0 : s + 1;
}

void Synth303::stepRecordNext()
{
    Ver303Pattern& p = current();
    const int len = p.playLength();
    if (stepRecord == 1 && validStep(editStep))
    {
        // A held note is sustained by copying the previous step here and making that step slide
        // into it; otherwise the step becomes a rest that keeps its tie and reserved bits.
        if (noteHeld)
        {
            const int before = wrapIndex(editStep - 1, len);
            p.steps[editStep] = p.steps[before];
            p.setFlag(before, StepBits::slide, true);
        }
        else
        {
            p.steps[editStep] = static_cast<std::uint16_t>(p.steps[editStep] & keepOnRecord);
        }
    }
    // Code 23 is opNext, so the cursor moves on and wraps as the Next key does.
    SwitchBoard(23);
}

void Synth303::setStepRecord(int on)
{
    stepRecord = on ? 1 : 0;
    editStep = current().length() == 0 ? -1 : 0;
}

}
