/*
 * Draws the classic front panel and turns mouse input on it into pattern edits. Keys come from a
 * fixed table of 34 rectangles whose type code selects the action. hitTest maps a point to a table
 * index or to the two drag areas 1000 (pattern length) and 1001 (step cursor), and press or the
 * drag handlers then change the engine, mostly through processor.edits so each change becomes an
 * undo entry. paint reads the engine's current pattern and edit step to light 21 lamps and draw
 * two-digit readouts. A timer drives onIdle, which repeats a held length key and asks for repaints
 * while something animates.
 */
#include "editor/ClassicView.h"
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "editor/VectorFont.h"
#include "engine/Synth303.h"
#include "processor/PluginProcessor.h"
#include "sequencer/PatternOperations.h"

// Each row's type is the code that press and getTooltip switch on. Rows 0 to 12 carry codes 200 to
// 212, the note keys, and keyNames holds each row's name at the same index.
const CClassicView::Key CClassicView::_buttonlist[34] = {
    { 200, 141, 82, 15, 30 }, { 201, 158, 30, 15, 30 }, { 202, 176, 82, 15, 30 }, { 203, 193, 30, 15, 30 },
    { 204, 211, 82, 15, 30 }, { 205, 246, 82, 15, 30 }, { 206, 263, 30, 15, 30 }, { 207, 281, 82, 15, 30 },
    { 208, 298, 30, 15, 30 }, { 209, 316, 82, 15, 30 }, { 210, 333, 30, 15, 30 }, { 211, 351, 82, 15, 30 },
    { 212, 387, 82, 15, 30 }, { 216, 423, 82, 15, 30 }, { 217, 458, 82, 15, 30 }, { 218, 493, 82, 15, 30 },
    { 219, 529, 82, 15, 30 }, { 215, 501, 30, 30, 15 }, { 223, 575, 41, 30, 15 }, { 222, 568, 82, 45, 30 },
    { 221, 19, 14, 30, 15 },  { 233, 11, 82, 45, 30 },  { 213, 82, 14, 30, 15 },  { 229, 72, 71, 15, 15 },
    { 230, 107, 71, 15, 15 }, { 214, 82, 41, 30, 15 },  { 231, 423, 15, 15, 30 }, { 232, 457, 15, 15, 30 },
    { 225, 14, 47, 14, 13 },  { 226, 39, 47, 14, 13 },  { 220, 92, 100, 30, 15 }, { 227, 27, 42, 13, 12 },
    { 228, 27, 53, 13, 12 },  { 224, 575, 14, 30, 15 },
};

const char* const CClassicView::keyNames[34] = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C (upper)", "DOWN", "UP", "ACCENT", "SLIDE",
    "GATE", "BACK", "NEXT", "CLEAR", "RUN/STOP", "RANDOM", "Length -", "Length +", "ALTER", "COPY", "PASTE",
    "Shift left", "Shift right", "AUTO ADV", "Transpose up", "Transpose down", "STEP REC",
};

juce::String CClassicView::getTooltip()
{
    if (synth == nullptr) return {};
    const int index = hitTest(getMouseXYRelative());
    const auto& P = synth->current();
    const int step = juce::jlimit(0, 63, (int) synth->editStep);
    const std::uint16_t w = P.steps[step];
    const auto onOff = [w](std::uint16_t bit) { return juce::String((w & bit) ? "on" : "off"); };
    const juce::String at = " (step " + juce::String(step + 1) + ")";
    if (index == 1000) return "Pattern length " + juce::String(P.length()) + " (drag)";
    if (index == 1001) return "Step cursor " + juce::String(step + 1) + " (drag)";
    if (index < 0 || index >= 34) return {};
    const juce::String name = keyNames[index];
    switch (_buttonlist[index].type) {
        case 215: return name + " " + onOff(kov3::StepBits::gate) + at;
        case 216: return name + " " + onOff(kov3::StepBits::down) + at;
        case 217: return name + " " + onOff(kov3::StepBits::up) + at;
        case 218: return name + " " + onOff(kov3::StepBits::accent) + at;
        case 219: return name + " " + onOff(kov3::StepBits::slide) + at;
        case 220: return name + " " + juce::String(synth->autoAdvance != 0 ? "on" : "off");
        case 224: return name + " " + juce::String(synth->stepRecord != 0 ? "on" : "off");
        case 233: return name + juce::String(synth->running != 0 ? " (running)" : " (stopped)");
        case 229:
        case 230: return name + " (length " + juce::String(P.length()) + ")";
        default: break;
    }
    // Any code up to 212 that is left is a note key. Its tooltip shows the note now stored in the
    // edited step, marked as a rest when the gate bit is clear.
    if (_buttonlist[index].type <= 212)
        return "Note " + name + at + ": now " + kov3::noteName(kov3::Ver303Pattern::midiNote(w)) + ((w & kov3::StepBits::gate) ? "" : " (rest)");
    return name;
}

// Unscaled lamp centres; drawLamp moves each 2.5 units left. As lampStates fills them, 0–11 are
// the note lamps, 12 upper C, 13–17 the down, up, accent, slide and gate flags, 18 running, 19
// auto advance and 20 step record.
const float CClassicView::_lamps[21][2] = {
    { 151, 74 }, { 168, 22 }, { 186, 74 }, { 203, 22 }, { 221, 74 }, { 256, 74 }, { 273, 22 },
    { 291, 74 }, { 308, 22 }, { 326, 74 }, { 343, 22 }, { 361, 74 }, { 397, 74 }, { 433, 74 },
    { 468, 74 }, { 503, 74 }, { 539, 74 }, { 519, 22 }, { 36, 74 },  { 84, 107 }, { 592, 21 },
};

// Lamp indices that the start-up sweep lights, one per painted frame: out along the note and flag
// lamps and back, then lamps 17 to 20.
const int CClassicView::_lampAnimation[27] = { 0, 2, 4, 5, 7, 9, 11, 12, 13, 14, 15, 16, 15, 14,
                                               13, 12, 11, 9, 7, 5, 4, 2, 0, 17, 18, 19, 20 };

bool CClassicView::sweepRunning() const
{
    // The lamps sweep once while the panel shows its start-up text.
    return editor != nullptr && editor->messages.showingStartup();
}

int CClassicView::hitTest(juce::Point<int> p) const
{
    const float s = scale;
    const float x = (float) p.x, y = (float) p.y;
    int hit = -1;
    for (int i = 0; i < 34; ++i) {
        const Key& k = _buttonlist[i];
        const bool exact = i == 28 || i == 29 || i == 31 || i == 32;
        // Every key gains an 8*s margin on each side, so a key k.w wide is hit across k.w*s +
        // 16*s. The shift and transpose keys at rows 28, 29, 31 and 32 keep their exact bounds.
        const float margin = exact ? 0.0f : 8 * s;
        const float left = k.x * s - margin, top = k.y * s - margin;
        // A later row overwrites an earlier hit, so where margins overlap the later key wins.
        if (x >= left && x < left + k.w * s + 2 * margin && y >= top && y < top + k.h * s + 2 * margin) hit = i;
    }
    // The two drag areas are tested last and take priority over any key. A point on nothing
    // returns -1.
    if (x >= 92 * s && x < 104 * s && y >= 74 * s && y < 85 * s) hit = 1000;
    if (x >= 575 * s && x < 604 * s && y >= 59 * s && y < 73 * s) hit = 1001;
    return hit;
}

void CClassicView::audition(int note)
{
    auto& p = editor->processor;
    // Starts the note at velocity 100 through the processor's handOver and records it, so
    // endAudition knows a note was started.
    p.handOver.apply([s = synth, note] { s->NoteOn(note, 100); });
    auditionNote = note;
}

void CClassicView::endAudition()
{
    if (auditionNote < 0) return;
    // Held note, gate and slide are cleared only while the sequencer is stopped; while it runs,
    // the engine's state is left alone. auditionNote is reset either way.
    if (synth->running == 0)
        editor->processor.handOver.apply([s = synth] {
            s->noteHeld = 0;
            s->gate = 0;
            s->slide = 0;
        });
    auditionNote = -1;
}

void CClassicView::press(int index, bool shift)
{
    auto& proc = editor->processor;
    auto& edits = proc.edits;
    kov3::Synth303& s = *synth;
    const int type = _buttonlist[index].type;
    auto op = [&edits](int code) { edits.patternOperation(code); };
    if (type >= 200 && type <= 212) {
        const int k = type - 200;
        // Read before the edit, since SwitchBoard may move the cursor when advancing.
        const int stepBefore = s.editStep;
        const bool advancing = shift || s.autoAdvance != 0;
        // Shift writes the note and moves on, as auto advance does, for this
        // key only.
        edits.edit(kov3::patternOpName(k), [k, shift](kov3::Synth303& engine) {
            const int savedAdvance = engine.autoAdvance;
            if (shift) engine.autoAdvance = 1;
            engine.SwitchBoard(k);
            // Restored inside the same edit, so the engine's own auto advance setting is unchanged
            // afterwards.
            if (shift) engine.autoAdvance = savedAdvance;
        });
        if (s.running == 0) {
            const auto& P = s.current();
            // When advancing, the written step is the one before the move, and its pitch is the
            // key itself; otherwise the step under the cursor is read back. The note is pitch +
            // 36, an octave up or down for the up and down bits: key 4 on a step with up set gives
            // 4 + 36 + 12 = 52.
            const int step = advancing ? juce::jlimit(0, 63, stepBefore) : juce::jlimit(0, 63, (int) s.editStep);
            const std::uint16_t w = P.steps[step];
            const int pitch = advancing ? k : kov3::Ver303Pattern::pitchOf(w);
            int note = pitch + 36;
            if (w & kov3::StepBits::up) note += 12;
            if (w & kov3::StepBits::down) note -= 12;
            audition(note);
        }
        // Note keys return here and so skip the noteChange call at the end.
        return;
    }
    switch (type) {
        case 213: op(kov3::opRandomize); break;
        case 214:
            if (shift) {
                // A tie inserted at a random place.
                edits.edit("Alter Pattern", [](kov3::Synth303& engine) {
                    auto& P = engine.current();
                    const int L = P.playLength();
                    // Patterns shorter than two steps leave no place to insert and stay unchanged.
                    if (L < 2) return;
                    // r lies in 0..L-2. Steps r..L-2 move one place later, overwriting the last
                    // played step, and step r gets the slide bit. With L = 16 and r = 5, steps
                    // 5..14 move to 6..15.
                    const int r = engine.random.next() % (L - 1);
                    for (int i = L - 1; i > r; --i) P.steps[i] = P.steps[i - 1].load();
                    P.setFlag(r, kov3::StepBits::slide, true);
                });
                s.lastSwitchCode = 214;
            } else {
                op(kov3::opScramble);
            }
            break;
        case 215: op(kov3::opToggleGate); break;
        case 216: op(shift ? kov3::opNextNoWrap : kov3::opToggleDown); break;
        case 217: op(shift ? kov3::opInsertTie : kov3::opToggleUp); break;
        case 218: op(shift ? kov3::opInsertRest : kov3::opToggleAccent); break;
        case 219: op(kov3::opToggleSlide); break;
        case 220: op(kov3::opAutoAdvance); break;
        case 221:
            if (shift) {
                edits.edit("Clear Pattern", [](kov3::Synth303& engine) {
                    auto& P = engine.current();
                    P.setTriplet(false);
                    const int L = P.playLength();
                    // Only steps inside playLength are zeroed; steps beyond it keep their
                    // contents.
                    for (int i = 0; i < L; ++i) P.steps[i] = 0;
                });
                s.lastSwitchCode = 221;
            } else {
                op(kov3::opClear);
                editor->postMessage("Tip: Use Shift+Clear to set all notes off", 50);
            }
            break;
        case 222:
            // stepRecordNext writes the tie or rest only while recording and
            // always moves on by one step itself; a plain move leaves no entry.
            edits.edit("Next", [](kov3::Synth303& engine) { engine.stepRecordNext(); });
            break;
        case 223: op(kov3::opBack); break;
        case 224:
            if (s.stepRecord == 0) {
                // One entry for the whole recording: Undo takes back every
                // note recorded since, as it is then.
                edits.markPattern("Step Record", [](kov3::Synth303& engine) { engine.setStepRecord(1); });
            } else {
                // Leaving step record goes straight to the engine through handOver and adds no
                // undo entry, since the entry made on entering covers the recording.
                proc.handOver.apply([&s] { s.setStepRecord(0); });
            }
            break;
        case 225: op(kov3::opShiftLeft); break;
        case 226: op(kov3::opShiftRight); break;
        case 227: op(kov3::opTransposeUp); break;
        case 228: op(kov3::opTransposeDown); break;
        case 229:
        case 230:
            // Held, the key repeats; the whole hold is one entry.
            dragGesture = edits.newGesture();
            edits.patternOperation(type == 229 ? kov3::opLengthDown : kov3::opLengthUp, dragGesture);
            // The first press acts at once. Repeats start after 10 idle ticks and then come every
            // tick (see onIdle).
            repeatCountdown = 10;
            break;
        case 231: op(kov3::opCopy); break;
        case 232: op(kov3::opPaste); break;
        case 233: op(kov3::opRunStop); break;
        default: break;
    }
    // Every key except the note keys ends here with noteChange.
    proc.noteChange();
}

void CClassicView::mouseDown(const juce::MouseEvent& e)
{
    if (synth == nullptr || editor == nullptr) return;
    downPosition = e.position;
    pressed = hitTest(e.getPosition());
    if (pressed == 1000) {
        // A length drag starts a fresh gesture so that all updates of one drag make one undo
        // entry.
        dragStart = synth->current().length();
        dragGesture = editor->processor.edits.newGesture();
    }
    else if (pressed == 1001) dragStart = synth->editStep;
    else if (pressed >= 0) press(pressed, e.mods.isShiftDown() || e.mods.isRightButtonDown());
    repaint();
}

void CClassicView::mouseDrag(const juce::MouseEvent& e)
{
    if (synth == nullptr || editor == nullptr) return;
    const int dy = (int) (e.position.y - downPosition.y);
    auto& P = synth->current();
    if (pressed == 1000) {
        // Upward drags lengthen the pattern at 4 pixels per step, truncated toward zero and
        // clamped to 1..64. Dragging up 20 pixels from length 16 gives 21.
        const int length = juce::jlimit(1, 64, dragStart - dy / 4);
        editor->processor.edits.edit("Pattern Length",
                                     [length](kov3::Synth303& engine) { engine.current().setLength(length); },
                                     dragGesture);
        editor->processor.midiLearnTarget = 100;
        repaint();
    } else if (pressed == 1001) {
        // The step cursor moves one step per 8 pixels, clamped to the played part of the pattern.
        // It is written straight to the engine without an undo entry.
        synth->editStep = juce::jlimit(0, juce::jmax(0, P.playLength() - 1), dragStart - dy / 8);
        repaint();
    }
}

void CClassicView::mouseUp(const juce::MouseEvent&)
{
    // Clearing pressed also ends any key repeat, since onIdle repeats only while row 23 or 24 is
    // held.
    pressed = -1;
    if (synth != nullptr && editor != nullptr) endAudition();
    repaint();
}

void CClassicView::onIdle(bool active)
{
    if (!active || synth == nullptr) return;
    ++idleCount;
    const int before = repeatCountdown;
    if (repeatCountdown > 0) {
        --repeatCountdown;
        // On reaching 0 while Length - or Length + is still held, one more length step joins the
        // drag gesture. The countdown is then set to 1 so the next tick repeats again; once the
        // key is released, the countdown simply runs out.
        if (repeatCountdown == 0 && (pressed == 23 || pressed == 24)) {
            editor->processor.edits.patternOperation(pressed == 23 ? kov3::opLengthDown : kov3::opLengthUp, dragGesture);
            repeatCountdown = 1;
        }
    }
    const auto& P = synth->current();
    const int step = juce::jlimit(0, 63, (int) synth->editStep);
    const std::uint16_t w = P.steps[step];
    const bool spriteShows = kov3::Ver303Pattern::pitchOf(w) == 24 && (w & kov3::StepBits::up) && (w & kov3::StepBits::down)
                             && (w & kov3::StepBits::slide) && (w & kov3::StepBits::accent);
    // Repaints while a repeat was counting, while the sweep has frames left (up to 27, so the
    // frame after the last one erases it), while the sprite shows, or while step record blinks its
    // lamp.
    if (before > 0 || (sweepRunning() && lampAnimationStep <= 27) || spriteShows || synth->stepRecord != 0)
        repaint();
}

void CClassicView::timerCallback()
{
    if (isVisible()) onIdle(true);
    // timerCount advances even while hidden and paces the sprite's motion.
    ++timerCount;
}

void CClassicView::lampStates(Lamp lamps[21]) const
{
    const juce::Colour on = editor->litColour(), off = editor->unlitColour();
    for (int i = 0; i < 21; ++i) lamps[i] = { false, off };
    const auto& P = synth->current();
    const int step = juce::jlimit(0, 63, (int) synth->editStep);
    const std::uint16_t w = P.steps[step];
    const int p = kov3::Ver303Pattern::pitchOf(w);
    // c is the pitch class, kept in 0..11 even for a negative pitch.
    const int c = ((p % 12) + 12) % 12;
    const juce::Colour red(0xffff0000), yellow(0xffffff00);
    if (p >= 0 && p <= 47) {
        // Pitches 0–11 light the note lamp in the lit colour, 12–23 in red and 24–47 in yellow,
        // and C at 36 or above lights only lamp 12. For pitch 26, lamp 2 is yellow; for pitch 24,
        // lamp 0 is yellow and lamp 12 red.
        if (!(c == 0 && p >= 36)) lamps[c] = { true, p <= 11 ? on : p <= 23 ? red : yellow };
        if (c == 0 && (p == 12 || p == 24 || p == 36)) lamps[12] = { true, p == 12 ? on : p == 24 ? red : yellow };
    }
    const std::uint16_t flags[5] = { kov3::StepBits::down, kov3::StepBits::up, kov3::StepBits::accent,
                                     kov3::StepBits::slide, kov3::StepBits::gate };
    for (int i = 0; i < 5; ++i)
        if (w & flags[i]) lamps[13 + i] = { true, on };
    if (synth->running != 0) lamps[18] = { true, on };
    if (synth->autoAdvance != 0) lamps[19] = { true, on };
    // Lit on 4 of every 10 idle ticks, so the step-record lamp blinks.
    if (synth->stepRecord != 0 && idleCount % 10 >= 6) lamps[20] = { true, red };
}

void CClassicView::drawLamp(juce::Graphics& g, int lamp, juce::Colour colour, bool lit)
{
    const float s = scale;
    const float cx = (_lamps[lamp][0] - 2.5f) * s, cy = _lamps[lamp][1] * s, r = 3.4f * s;
    g.setColour(colour);
    if (lit) g.fillEllipse(cx - r, cy - r, 2 * r, 2 * r);
    else g.drawEllipse(cx - r, cy - r, 2 * r, 2 * r, kov3ui::lineThickness());
}

void CClassicView::drawDigits(juce::Graphics& g, int value, float x, float y, float spacing, float size,
                              juce::Colour colour)
{
    // Values are clamped to 0..99 and drawn as a tens glyph and then a units glyph, spacing apart.
    // So 7 shows as 0 and 7, and 130 shows as 99.
    const int v = juce::jlimit(0, 99, value);
    draw_simplex({ x, y }, 16 + v / 10, size, colour, 1.5f, g);
    draw_simplex({ x + spacing, y }, 16 + v % 10, size, colour, 1.5f, g);
}

void CClassicView::paint(juce::Graphics& g)
{
    const float s = scale;
    if (background.isValid()) {
        g.setOpacity(0.9f);
        // The background is drawn at a quarter of its pixel size, times scale.
        g.drawImage(background, { 0.0f, 0.0f, background.getWidth() * 0.25f * s, background.getHeight() * 0.25f * s },
                    juce::RectanglePlacement::stretchToFit);
        g.setOpacity(1.0f);
    }
    // Key outlines are drawn even without a synth, with the pressed key highlighted.
    for (int i = 0; i < 34; ++i) {
        const Key& k = _buttonlist[i];
        g.setColour(i == pressed ? juce::Colour(0xffa0a0ff) : juce::Colour(80, 80, 80));
        g.drawRect(juce::Rectangle<float>(k.x * s, k.y * s, k.w * s, k.h * s), 1.0f);
    }
    if (synth == nullptr || editor == nullptr) return;
    const juce::Colour on = editor->litColour(), off = editor->unlitColour();
    const auto& P = synth->current();
    const int step = juce::jlimit(0, 63, (int) synth->editStep);
    const std::uint16_t w = P.steps[step];
    const int p = kov3::Ver303Pattern::pitchOf(w);
    const bool recording = synth->stepRecord != 0;
    Lamp lamps[21];
    lampStates(lamps);
    for (int i = 0; i < 21; ++i) drawLamp(g, i, lamps[i].colour, lamps[i].lit);

    if (sweepRunning() && lampAnimationStep < 27) {
        const int lamp = _lampAnimation[lampAnimationStep];
        const juce::Colour sweep = lamp % 3 == 2 ? juce::Colour(0xffffff00) : lamp % 3 == 1 ? juce::Colour(0xffff0000) : on;
        drawLamp(g, lamp, sweep, true);
        // The sweep advances one lamp per painted frame, so its speed follows the repaint rate
        // that onIdle drives.
        ++lampAnimationStep;
    }

    const float font = 1.0f;
    // The step readout is one-based and turns red while step recording.
    drawDigits(g, (int) synth->editStep + 1, 580 * s, 73 * s, 10 * s, font * 0.5f * s,
               recording ? juce::Colour(0xffff0000) : juce::Colour(0xffffff00));
    drawDigits(g, P.length(), 89 * s, 83 * s, 7 * s, font * 0.41f * s, juce::Colour(0xff00c8ff));

    const bool spriteShows = p == 24 && (w & kov3::StepBits::up) && (w & kov3::StepBits::down)
                             && (w & kov3::StepBits::slide) && (w & kov3::StepBits::accent);
    // Shown only when the edited step has pitch 24 with up, down, slide and accent all set, the
    // same test onIdle uses to keep repainting.
    if (spriteShows && sprite.isValid()) {
        // The height keeps the image's aspect ratio, and jmax keeps an empty image from causing a
        // division by zero.
        const float spriteW = 70 * s, spriteH = spriteW * sprite.getHeight() / juce::jmax(1, sprite.getWidth());
        // Ten copies 200*s apart scroll left by 10*s per timer tick along a sine wave, restarting
        // every 400 ticks.
        const float t = (float) (timerCount % 400);
        for (int k = 0; k < 10; ++k) {
            const float x = k * 200 * s + getWidth() - 10 * s * t;
            const float y = getHeight() / 2.0f + 15 * s * std::sin(0.01f * x - 0.1f * t) - spriteH / 2;
            g.drawImage(sprite, { x, y, spriteW, spriteH }, juce::RectanglePlacement::stretchToFit);
        }
    }
}
