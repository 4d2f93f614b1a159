/*
 * Shows and edits the current pattern as 16 visible columns of its 64 steps, with pageOffset
 * choosing the first column. Its seven rows are step numbers, pitch and five flag rows. Geometry
 * is kept in unscaled base units and multiplied by `scale` when drawn, and basePoint divides mouse
 * positions back. Each press takes a new edit gesture, so the press and its drag share one undo
 * entry through processor.edits. onIdle animates hover and the piano roll, which replaces the flag
 * rows with pitch lanes, and schedules repaints.
 */
#include "editor/PatternView.h"
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "engine/Synth303.h"
#include "processor/PluginProcessor.h"
#include <cstring>

namespace {

juce::Colour grey(float level)
{
    // The level is clamped to 0..255 and tinted slightly blue; 200 gives (172, 180, 200).
    const int l = juce::jlimit(0, 255, (int) level);
    return juce::Colour((juce::uint8) (int) (0.86 * l), (juce::uint8) (int) (0.9 * l), (juce::uint8) l);
}

// Rows 0 (step) and 1 (pitch) carry no flag, so their entries are 0; rowLabels uses the same row
// index.
const std::uint16_t rowFlags[7] = { 0, 0, kov3::StepBits::gate, kov3::StepBits::down, kov3::StepBits::up,
                                    kov3::StepBits::accent, kov3::StepBits::slide };
const char* const rowLabels[7] = { "Step", "Pitch", "Gate", "Down", "Up", "Accent", "Slide" };

juce::String noteLabel(int pitch)
{
    // Octave is floor(pitch / 12) + 3, clamped to 0..9: pitch -12 gives 2, -1 gives 2, 0 gives 3
    // and 36 gives 6.
    const int octave = juce::jlimit(0, 9, (int) std::floor(pitch / 12.0) + 3);
    return juce::String(kov3::noteName(pitch)) + juce::String(octave);
}

}

void CPatternView::setSynth(kov3::Synth303* s) { synth = s; }

void CPatternView::setScale(float s)
{
    scale = s;
    update();
}

float CPatternView::rowOffset(int row) const
{
    const float p = (float) (100.0 * pianoRollAmount);
    static const float offsets[7] = { 0, 18, 36, 54, 72, 90, 108 };
    // Rows sit 18 base units apart. Rows 2 and below slide down by up to 100 units as
    // pianoRollAmount goes from 0 to 1, which leaves room for the pitch lanes.
    return offsets[row] + (row >= 2 ? p : 0.0f);
}

juce::Rectangle<float> CPatternView::cellRect(int column, int row) const
{
    return { gridX + 5 + column * colPitch, gridY + 5 + rowOffset(row) - 1, cellW, cellH };
}

void CPatternView::update()
{
    const float s = scale;
    playButton = { 3 * s, 2 * s, 40 * s, 40 * s };
    clearButton = { 3 * s, 47 * s, 40 * s, 40 * s };
    lengthButtonRect = { 3 * s, 92 * s, 40 * s, 40 * s };
    // The old marker is kept so that onIdle repaints both where the marker was and where it now
    // is.
    previousPlayMarker = playMarker;
    const int playStep = synth != nullptr ? (int) synth->playStep : 0;
    playMarker = { ((float) (playStep - pageOffset) * colPitch + gridX + 5) * s - 10, (gridY + 4) * s, cellW * s,
                   cellH * s };
}

juce::Rectangle<float> CPatternView::thumbRect() const
{
    const float s = scale;
    // The thumb sits pageOffset / 64 of the way along the bar and is a quarter of the grid wide,
    // matching 16 of 64 steps; an offset of 48 puts it three quarters along.
    return { (gridX + 5 + ((float) pageOffset / 64.0f) * (16 * colPitch - 5)) * s, 128 * s,
             (16 * colPitch / 4 - 3) * s, 6 * s };
}

juce::Rectangle<float> CPatternView::pitchLabelRect() const
{
    const float s = scale;
    return { (gridX - 50) * s, (gridY + 2 + rowOffset(1)) * s, 50 * s, (cellH + 4) * s };
}

juce::Point<int> CPatternView::basePoint(const juce::MouseEvent& e) const
{
    return { (int) ((float) e.x / scale), (int) ((float) e.y / scale) };
}

int CPatternView::hoverTagAt(const juce::MouseEvent& e) const
{
    // Unlike the grid, these controls are tested on the scaled pointer position. The thumb is
    // tested before the bar, so a press on the thumb never triggers a page jump.
    const float s = scale;
    const auto p = e.position;
    const auto thumb = thumbRect();
    if (p.y >= 128 * s && p.y < 128 * s + 6 * s && p.x >= thumb.getX() && p.x < thumb.getRight()) return scrollThumb;
    if (p.y >= 128 * s && p.y < 128 * s + 16 * s && p.x >= (gridX + 5) * s && p.x < (gridX + 5 + 16 * colPitch - 3) * s)
        return scrollBar;
    if (pitchLabelRect().contains(p)) return pianoToggle;
    if (playButton.contains(p)) return runStop;
    if (clearButton.contains(p)) return clear;
    if (lengthButtonRect.contains(p)) return lengthButton;
    return none;
}

void CPatternView::mouseMove(const juce::MouseEvent& e)
{
    const auto b = basePoint(e);
    const int oldColumn = hoverColumn, oldRow = hoverRow, oldTag = hoverTag;
    hoverColumn = hoverRow = -1;
    hoverTag = none;
    hoverTarget = 0;
    // The grid region is at or right of gridX and above base y 125; anything else is tested
    // against the controls.
    if (b.x >= gridX && b.y <= 125) {
        const int column = (int) ((b.x - 5 - gridX) / colPitch), row = (int) ((b.y - 5 - gridY) / rowPitch);
        if (column >= 0 && column < 16 && row >= 0 && row < 7) {
            hoverColumn = column;
            hoverRow = row;
            hoverTarget = 1;
        }
    } else {
        hoverTag = hoverTagAt(e);
        if (hoverTag != none) hoverTarget = 1;
    }
    // Repaints only when the hovered cell or control actually changed.
    if (hoverColumn != oldColumn || hoverRow != oldRow || hoverTag != oldTag) repaint();
}

juce::String CPatternView::getTooltip()
{
    if (synth == nullptr || hoverColumn < 0) return {};
    const int step = hoverColumn + pageOffset;
    const auto& P = synth->current();
    // Steps beyond the play length get no tooltip. A step without the gate bit reads "rest";
    // otherwise the text is the note name followed by each set flag, such as ", accent, slide".
    if (step < 0 || step >= P.playLength()) return {};
    const std::uint16_t w = P.steps[step];
    juce::String text = "Step " + juce::String(step + 1) + ": ";
    if (!(w & kov3::StepBits::gate)) return text + "rest";
    text += kov3::noteName(kov3::Ver303Pattern::midiNote(w));
    const std::pair<std::uint16_t, const char*> flags[] = { { kov3::StepBits::up, "up" }, { kov3::StepBits::down, "down" },
                                                            { kov3::StepBits::accent, "accent" },
                                                            { kov3::StepBits::slide, "slide" }, { kov3::StepBits::tie, "tie" } };
    for (const auto& [bit, name] : flags)
        if (w & bit) text += juce::String(", ") + name;
    return text;
}

void CPatternView::mouseExit(const juce::MouseEvent&)
{
    hoverTarget = 0;
    hoverColumn = hoverRow = -1;
    hoverTag = none;
    repaint();
}

void CPatternView::flagCell(int column, int row, bool on)
{
    // Only flag rows 2..6 qualify. The flag is set to `on` rather than toggled, so a drag gives
    // every cell it crosses the same state.
    if (synth == nullptr || editor == nullptr || row < 2 || row > 6) return;
    const int k = pageOffset + column;
    if (k < 0 || k >= 64) return;
    const std::uint16_t bit = rowFlags[row];
    editor->processor.edits.edit(juce::String("Toggle ") + rowLabels[row],
                                 [k, bit, on](kov3::Synth303& s) { s.current().setFlag(k, bit, on); }, gesture);
}

void CPatternView::setPitchOf(int step, int pitch, const char* name)
{
    editor->processor.edits.edit(name, [step, pitch](kov3::Synth303& s) { s.current().setPitch(step, pitch); },
                                 gesture);
}

void CPatternView::mouseDown(const juce::MouseEvent& e)
{
    if (synth == nullptr || editor == nullptr) return;
    const auto b = basePoint(e);
    pressMode = -1;
    pressedColumn = pressedRow = -1;
    dragStartX = (float) b.x;
    dragStartY = (float) b.y;
    const kov3::Ver303Pattern& P = synth->current();
    auto& edits = editor->processor.edits;
    // A press and the drag that follows are one entry.
    gesture = edits.newGesture();

    if (b.y < 128 && b.x >= gridX && b.y <= 125) {
        const int column = (int) ((b.x - 5 - gridX) / colPitch), row = (int) ((b.y - 5 - gridY) / rowPitch);
        if (column < 0 || column > 15 || row < 0 || row > 6) return;
        const int k = pageOffset + column;
        pressedColumn = column;
        pressedRow = row;
        if (pianoRoll) {
            // The press height from 44 to 122 maps to pitch 36 down to -12: v = 0 gives 36 and v =
            // 1 gives -12. A press outside that band edits nothing and sets no drag mode.
            startValue = P.pitch(k);
            const float v = ((float) b.y - 44.0f) / (122.0f - 44.0f);
            if (v >= 0.0f && v <= 1.0f) {
                setPitchOf(k, (int) ((1.0f - v) * 48.0f - 12.0f), "Pitch");
                pressMode = 107;
            }
        } else if (row == 1) {
            startValue = P.pitch(k);
            // All 64 pitches are copied so that a shift-drag transposes from the values at press
            // time.
            for (int i = 0; i < 64; ++i) pitchSnapshot[i] = P.pitch(i);
            pressMode = 101;
            const int length = P.length();
            // Ctrl-press inserts a step. Steps k..length-2 each move one place right, the last
            // step is dropped and step k stays as it was. For example, with length 16 and k = 3,
            // steps 15 down to 4 take the steps before them.
            if (e.mods.isCtrlDown() && k < length - 1) {
                edits.edit("Insert Step", [k, length](kov3::Synth303& s) {
                    auto& pattern = s.current();
                    for (int i = length - 1; i > k; --i) pattern.steps[i] = pattern.steps[i - 1].load();
                }, gesture);
            }
        } else if (row >= 2) {
            // startValue remembers the cell's state before the toggle; a drag then sets cells to
            // the opposite of it.
            startValue = P.has(k, rowFlags[row]) ? 1 : 0;
            const std::uint16_t bit = rowFlags[row];
            edits.edit(juce::String("Toggle ") + rowLabels[row], [k, bit](kov3::Synth303& s) { s.current().toggle(k, bit); },
                       gesture);
            pressMode = 100 + row;
        }
        repaint();
        return;
    }

    hoverTag = hoverTagAt(e);
    switch (hoverTag) {
        case scrollThumb:
            startOffset = pageOffset;
            break;
        case pianoToggle:
            pianoRoll = !pianoRoll;
            break;
        case runStop:
            editor->toggleSequencer();
            break;
        case clear:
            // This edit is made without the press's gesture, so it is undone on its own.
            edits.edit("Clear Pattern", [](kov3::Synth303& s) {
                auto& pattern = s.current();
                pattern.setTriplet(false);
                const int length = pattern.length();
                for (int i = 0; i < length && i < 64; ++i) pattern.steps[i] = 0x0100;
            });
            break;
        case lengthButton:
            startValue = P.length();
            break;
        case scrollBar: {
            const auto thumb = thumbRect();
            // A page jump moves to the next or previous multiple of 16, within 0..48; offset 20
            // clicked to the right of the thumb becomes 32.
            if (e.position.x > thumb.getRight()) pageOffset = (pageOffset / 16) * 16 + 16;
            else if (e.position.x < thumb.getX()) pageOffset = (pageOffset / 16) * 16 - 16;
            pageOffset = juce::jlimit(0, 48, pageOffset);
            break;
        }
        default: break;
    }
    repaint();
}

void CPatternView::mouseDrag(const juce::MouseEvent& e)
{
    if (synth == nullptr || editor == nullptr) return;
    const auto b = basePoint(e);
    const kov3::Ver303Pattern& P = synth->current();
    auto& edits = editor->processor.edits;

    if (pressMode == 101 && pressedColumn >= 0) {
        // Every 4 base pixels is one semitone, and dragging down lowers the pitch.
        const int d = (int) (((float) b.y - dragStartY) * 0.25f);
        if (e.mods.isShiftDown()) {
            const int length = P.playLength();
            int snapshot[64];
            std::memcpy(snapshot, pitchSnapshot, sizeof(snapshot));
            // Each event recomputes every step within the play length from the press-time
            // snapshot, so repeated events never add up. The snapshot is copied into the edit.
            edits.edit("Transpose", [length, snapshot, d](kov3::Synth303& s) {
                for (int i = 0; i < length; ++i) s.current().setPitch(i, snapshot[i] - d);
            }, gesture);
        } else {
            int n = startValue - d;
            // At either limit, startValue and dragStartY are moved to the limit and to the
            // pointer, so reversing direction takes effect at once. The result stays within
            // -12..36.
            if (n < -12) { n = -12; startValue = -12; dragStartY = (float) b.y; }
            else if (n >= 37) { n = 36; startValue = 36; dragStartY = (float) b.y; }
            setPitchOf(pageOffset + pressedColumn, n, "Pitch");
        }
    } else if (pressMode >= 102 && pressMode <= 106 && !pianoRoll && !e.mods.isShiftDown()
               && !e.mods.isCommandDown()) {
        const int column = (int) ((b.x - 5 - gridX) / colPitch), row = (int) ((b.y - 5 - gridY) / rowPitch);
        if (b.x >= gridX + 5 && column >= 0 && column < 16 && row >= 2 && row <= 6) {
            flagCell(column, row, startValue == 0);
            hoverColumn = column;
            hoverRow = row;
        }
    } else if (pressMode == 107 && pianoRoll) {
        const float v = juce::jlimit(0.0f, 1.0f, ((float) b.y - 44.0f) / 78.0f);
        // Holding shift keeps the column fixed, so only the pressed step's pitch follows the
        // pointer.
        if (!e.mods.isShiftDown()) {
            const int column = (int) ((b.x - 5 - gridX) / colPitch);
            if (b.x >= gridX + 5 && column >= 0 && column < 16) pressedColumn = column;
        }
        setPitchOf(pageOffset + pressedColumn, (int) ((1.0f - v) * 48.0f - 12.0f), "Pitch");
    } else if (hoverTag == lengthButton) {
        // Every 4 base pixels upward adds one step, clamped to 1..64; from 16, dragging 20 px up
        // gives 21.
        const int length = juce::jlimit(1, 64, (int) (((float) b.y - dragStartY) * -0.25f + (float) startValue));
        edits.edit("Pattern Length", [length](kov3::Synth303& s) { s.current().setLength(length); }, gesture);
    } else if (hoverTag == scrollThumb) {
        // The offset moves 4 steps for each column width dragged, clamped to 0..48.
        pageOffset = juce::jlimit(0, 48, (int) (((float) b.x - dragStartX) * 4.0f / colPitch + (float) startOffset));
    }
    repaint();
}

void CPatternView::mouseUp(const juce::MouseEvent&)
{
    pressMode = -1;
}

void CPatternView::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Only horizontal wheel movement beyond a small threshold scrolls, one step per event; the
    // result is kept within 0..47.
    if (wheel.deltaX < -0.0025f) ++pageOffset;
    else if (wheel.deltaX > 0.0025f) --pageOffset;
    if (pageOffset < 0) pageOffset = 0;
    if (pageOffset >= 48) pageOffset = 47;
    repaint();
}

void CPatternView::onIdle(bool active)
{
    if (!active) return;
    update();
    // Hover brightness moves halfway to its target on each call.
    hoverAmount += (hoverTarget - hoverAmount) * 0.5f;
    ++frameCount;
    // A new processor change generation repaints the whole view.
    if (editor != nullptr && changes.changed(editor->processor.changeGeneration)) repaint();
    const double target = pianoRoll ? 1.0 : 0.0;
    if (pianoRollAmount != target) {
        // The piano roll opens or closes by 0.1 per call, so it takes ten calls to travel fully.
        pianoRollAmount = pianoRoll ? juce::jmin(1.0, pianoRollAmount + 0.1) : juce::jmax(0.0, pianoRollAmount - 0.1);
        repaint();
    }
    // The buttons and both the old and new play marker areas, each widened by 2 px, are repainted
    // on every active call.
    repaint(playButton.getSmallestIntegerContainer());
    repaint(clearButton.getSmallestIntegerContainer());
    repaint(lengthButtonRect.getSmallestIntegerContainer());
    repaint(previousPlayMarker.getSmallestIntegerContainer().expanded(2));
    repaint(playMarker.getSmallestIntegerContainer().expanded(2));
}

void CPatternView::paint(juce::Graphics& g)
{
    const float s = scale;
    g.fillAll(juce::Colour(0xf0000000));
    if (synth == nullptr) return;
    const kov3::Ver303Pattern& P = synth->current();
    const int length = P.length();
    const bool running = synth->running != 0;

    // Buttons.
    auto button = [&](juce::Rectangle<float> r, int tag) {
        g.setColour(grey(hoverTag == tag ? 150 + 30 * hoverAmount : 150));
        g.fillRoundedRectangle(r, 3 * s);
    };
    button(playButton, runStop);
    button(clearButton, clear);
    button(lengthButtonRect, lengthButton);
    g.setColour(juce::Colours::black);
    if (!running) {
        juce::Path play;
        play.addTriangle(-5.25f * s, -7.5f * s, 9.75f * s, 0, -5.25f * s, 7.5f * s);
        play.applyTransform(juce::AffineTransform::translation(playButton.getCentre()));
        g.fillPath(play);
    } else {
        g.fillRect(playButton.reduced(14 * s));
    }
    const auto c = clearButton.getCentre();
    g.drawLine(c.x - 10 * s, c.y - 10 * s, c.x + 10 * s, c.y + 10 * s, 4 * s);
    g.drawLine(c.x - 10 * s, c.y + 10 * s, c.x + 10 * s, c.y - 10 * s, 4 * s);
    g.setFont(juce::Font(16.0f * s, juce::Font::bold));
    g.drawText(juce::String::formatted("%2d", length), lengthButtonRect, juce::Justification::centred, false);

    // Once the roll is fully open, the flag rows are not drawn at all.
    const bool rollOpen = pianoRollAmount >= 1.0;
    // While step recording, the cursor follows editStep and is drawn red; otherwise it follows
    // playStep and is drawn green.
    const int cursor = synth->stepRecord != 0 ? (int) synth->editStep : (int) synth->playStep;
    for (int t = 0; t < 7; ++t) {
        if (rollOpen && t >= 2) continue;
        const float top = gridY + 2 + rowOffset(t);
        const juce::Rectangle<float> labelBox((gridX - 50) * s, top * s, 50 * s, (cellH + 4) * s);
        g.setColour(juce::Colour(0xff222428));
        g.fillRoundedRectangle(labelBox, 1);
        g.setColour(juce::Colour(0xff9aa2b4));
        g.setFont(12.0f * s);
        g.drawText(rowLabels[t], labelBox, juce::Justification::centred, true);
        if (t == 1) {
            juce::Path arrow;
            arrow.addTriangle(-2.5f * s, -3 * s, 3 * s, 0, -2.5f * s, 3 * s);
            arrow.applyTransform(juce::AffineTransform::rotation((float) (pianoRollAmount * juce::MathConstants<double>::halfPi))
                                     .translated(labelBox.getRight() - 6 * s, labelBox.getCentreY()));
            g.fillPath(arrow);
        }
        g.setColour(juce::Colour(0xff222428));
        g.fillRoundedRectangle((gridX + 2) * s, top * s, (16 * colPitch + 3) * s, (cellH + 4) * s, 1);

        for (int i = 0; i < 16; ++i) {
            const int step = pageOffset + i;
            if (step >= 64) break;
            float L = (i == hoverColumn && t == hoverRow) ? 140 + 60 * hoverAmount : 140;
            // Steps at or beyond the pattern length are drawn at half brightness.
            if (step >= length) L *= 0.5f;
            const auto base = cellRect(i, t);
            const juce::Rectangle<float> r(base.getX() * s, base.getY() * s, base.getWidth() * s, base.getHeight() * s);
            if (t == 0) {
                g.setColour(grey(step % 4 == 0 ? 240 : 150));
                g.setFont(12.0f * s);
                g.drawText(juce::String::formatted("%02d", step + 1), r, juce::Justification::centred, false);
                if (step == cursor) {
                    juce::Path m;
                    m.addTriangle(r.getX() + 6 * s, r.getY() + 6 * s, r.getX() - 2 * s, r.getY() + 3 * s,
                                  r.getX() - 2 * s, r.getY() + 10 * s);
                    g.setColour(juce::Colour(synth->stepRecord != 0 ? 0xffdb0000 : 0xff9ae5b4));
                    g.fillPath(m);
                }
                // The blue marker sits on the last step within the length.
                if (step + 1 == length) {
                    juce::Path m;
                    m.addTriangle(r.getX() + (cellW - 6) * s, r.getY() + 6 * s, r.getX() + (cellW + 2) * s,
                                  r.getY() + 3 * s, r.getX() + (cellW + 2) * s, r.getY() + 10 * s);
                    g.setColour(juce::Colour(0xff00b4ff));
                    g.fillPath(m);
                }
                continue;
            }
            if (t >= 2 && !rollOpen && P.has(step, rowFlags[t])) {
                g.setColour(grey(L));
                g.fillRoundedRectangle(r, 2);
            }
            g.setColour(grey(L));
            g.drawRoundedRectangle(r, 2, kov3ui::lineThickness());
            if (t == 1) {
                const int pitch = P.pitch(step);
                g.setColour(grey(step < length ? 240 : 120));
                g.setFont(12.0f * s);
                g.drawText(noteLabel(pitch), r, juce::Justification::centred, false);
                if (pianoRollAmount > 0) {
                    const float half = step < length ? 1.0f : 0.5f;
                    const juce::Rectangle<float> lane(r.getCentreX() - s, r.getBottom() + 8 * s, 4 * s, 80 * s);
                    g.setColour(grey((float) (100 * pianoRollAmount) * half));
                    g.drawRect(lane, kov3ui::lineThickness());
                    const juce::Rectangle<float> marker(lane.getCentreX() - 2.5f * s,
                                                        lane.getY() + 80 * s - (float) (pitch + 12) * 1.6f * s - 1.5f * s,
                                                        5 * s, 3 * s);
                    g.setColour(juce::Colours::black);
                    g.fillRect(marker);
                    g.setColour(grey((float) (200 * pianoRollAmount) * half));
                    g.drawRect(marker, kov3ui::lineThickness());
                }
            }
        }
    }
    // The thumb is highlighted only while a press that began on a control, leaving pressMode at
    // -1, is still held over it.
    g.setColour(hoverTag == scrollThumb && pressMode == -1 && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
                    ? grey(150 + 50 * hoverAmount)
                    : juce::Colour(0xff818796));
    g.fillRect(thumbRect());
}
