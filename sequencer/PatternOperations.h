#pragma once

namespace kov3 {

// The key-style pattern operations of Synth303::SwitchBoard. The numbers are
// what learned MIDI keys store in the MIDI key map (and so in the plug-in
// state and map files) and what lastSwitchCode records: they never change.
enum PatternOp : int
{
    opNoteC = 0,       // 0..11: note keys C..B
    opNoteUpperC = 12,
    opClear = 13,
    opRunStop = 14,
    opAutoAdvance = 15,
    opCursorHome = 16,
    opToggleGate = 17,
    opToggleDown = 18,
    opToggleUp = 19,
    opToggleAccent = 20,
    opToggleSlide = 21,
    opBack = 22,
    opNext = 23,
    opLengthUp = 24,
    opLengthDown = 25,
    opNextNoWrap = 26,
    opInsertRest = 27,
    opInsertTie = 28,
    opRandomize = 42,
    opScramble = 43,
    opShiftLeft = 44,
    opShiftRight = 45,
    opTransposeUp = 46,
    opTransposeDown = 47,
    opCopy = 48,
    opPaste = 49,
    opRepeat = 53,
};

// Whether the operation changes pattern content (rather than the cursor,
// the clock or the clipboard): those are the ones that can be undone.
inline bool patternOpEdits(int code)
{
    return (code >= opNoteC && code <= opClear) || (code >= opToggleGate && code <= opToggleSlide)
           || code == opLengthUp || code == opLengthDown || code == opInsertRest || code == opInsertTie
           || (code >= opRandomize && code <= opTransposeDown) || code == opPaste || code == opRepeat;
}

// The name an edit by this operation carries in Undo and Redo.
inline const char* patternOpName(int code)
{
    static const char* const notes[13] = { "Note C", "Note C#", "Note D", "Note D#", "Note E", "Note F", "Note F#",
                                           "Note G", "Note G#", "Note A", "Note A#", "Note B", "Note Upper C" };
    if (code >= opNoteC && code <= opNoteUpperC)
        return notes[code];
    switch (code)
    {
        case opClear: return "Clear Pattern";
        case opRunStop: return "Run/Stop";
        case opAutoAdvance: return "Auto Advance";
        case opCursorHome: return "Cursor Home";
        case opToggleGate: return "Toggle Gate";
        case opToggleDown: return "Toggle Down";
        case opToggleUp: return "Toggle Up";
        case opToggleAccent: return "Toggle Accent";
        case opToggleSlide: return "Toggle Slide";
        case opBack: return "Back";
        case opNext: return "Next";
        case opLengthUp: return "Length +";
        case opLengthDown: return "Length -";
        case opNextNoWrap: return "Next";
        case opInsertRest: return "Insert Rest";
        case opInsertTie: return "Insert Tie";
        case opRandomize: return "Randomize Pattern";
        case opScramble: return "Alter Pattern";
        case opShiftLeft: return "Shift Left";
        case opShiftRight: return "Shift Right";
        case opTransposeUp: return "Transpose Up";
        case opTransposeDown: return "Transpose Down";
        case opCopy: return "Copy Pattern";
        case opPaste: return "Paste Pattern";
        case opRepeat: return "Repeat Steps";
        default: return "Pattern Operation";
    }
}

}
