/*
 * Draws the panel's message display and its pattern-number display, and builds the version and
 * note-name texts they show. CPatchDisplay paints its message and reports a plain press to its
 * listener as 1.0, and the release or the pointer leaving as 0.0. A shift-press or right-click
 * instead toggles note mode (left half) or SyncMode (right half) through the editor.
 * CPatternDigits splits a press into three zones: run, lock and pattern drag. It records the zone
 * in `mode` so that only a press in the middle zone lets a drag change patterns, and each pattern
 * change posts the pattern's name through updatePatchDisplay.
 */
#include "editor/PanelDisplays.h"
#include "sequencer/Pattern.h"
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "processor/PluginProcessor.h"

namespace kov3ui {

// The first matching macro wins, so __APPLE__ is tested before either architecture macro is looked
// at.
const char* platformText()
{
#if defined(__APPLE__)
    return "MAC x86 64-bit";
#elif defined(__aarch64__)
    return "Linux ARM 64-bit";
#elif defined(__x86_64__)
    return "Linux x86 64-bit";
#else
    return "Linux";
#endif
}

juce::String displayVersionText() { return juce::String("KOV3 3.3.2.9  ") + platformText() + " "; }
juce::String creditsVersionText() { return juce::String("Version: 3.3.2.9  ") + platformText() + " "; }

// The slot is clamped to 0..127 and its octave is c / 12 - 2, so slot 0 is octave -2, slot 61 is
// octave 3 and slot 127 is octave 8.
juce::String patternNoteName(int slot)
{
    const int c = juce::jlimit(0, 127, slot);
    const juce::String name(kov3::noteName(c));
    const juce::String octave(c / 12 - 2);
    // A natural note's octave takes the place of its "-".
    return name.endsWithChar('-') ? name.dropLastCharacters(1) + octave : name + octave;
}

}

// ---------------------------------------------------------------- text display

void CPatchDisplay::paint(juce::Graphics& g)
{
    g.setColour(textColour);
    g.setFont(14.0f * scale);
    // Long texts (tips, file names) are narrowed or wrapped onto two lines
    // rather than cut off.
    g.drawFittedText(message, getLocalBounds(), juce::Justification::centredLeft, 2, 0.7f);
}

void CPatchDisplay::mouseDown(const juce::MouseEvent& e)
{
    // Shift and the right button count alike; either one turns the press into a mode toggle
    // instead of a listener event.
    const bool modified = e.mods.isShiftDown() || e.mods.isRightButtonDown();
    // A plain press sends 1.0 under `tag`, and mouseUp or mouseExit sends 0.0, so the listener
    // sees a momentary button.
    if (!modified) {
        if (listener != nullptr) listener->valueChanged(tag, 1.0f);
        return;
    }
    if (editor == nullptr) return;
    // The display's left half toggles note mode and its right half toggles SyncMode.
    if (e.x < getWidth() / 2)
        editor->toggleNoteMode();
    else
        editor->processor.edits.toggleSetting("SyncMode");
    editor->endMessageHold();
}

void CPatchDisplay::mouseUp(const juce::MouseEvent&)
{
    if (listener != nullptr) listener->valueChanged(tag, 0.0f);
}

void CPatchDisplay::mouseExit(const juce::MouseEvent&)
{
    if (listener != nullptr) listener->valueChanged(tag, 0.0f);
}

// ---------------------------------------------------------------- pattern number

void CPatternDigits::paint(juce::Graphics& g)
{
    const float s = scale;
    const float h = (float) getHeight();
    g.setColour(textColour);

    // The run triangle points right and sits 8 * s from the left edge, centred vertically. It is
    // filled while the synth runs and outlined while it is stopped.
    juce::Path run;
    run.addTriangle(-3 * s, -3 * s, 3 * s, 0, -3 * s, 3 * s);
    run.applyTransform(juce::AffineTransform::translation(8 * s, s + h / 2));
    if (synth != nullptr && synth->running != 0) g.fillPath(run);
    else g.strokePath(run, juce::PathStrokeType(kov3ui::lineThickness()));

    g.setFont(14.0f * s);
    g.drawText(digits, getLocalBounds(), juce::Justification::centred, false);

    const bool locked = editor != nullptr && editor->processor.PatternLock != 0;
    // The lock is built in unit coordinates around the origin. The negative y scale flips it so
    // the arc at y = 3 becomes the shackle on top. When PatternLock is set, the arc sweeps a
    // further quarter turn (to 1.5 pi instead of pi), and the lock is drawn 8 * s in from the
    // right edge.
    juce::Path lock;
    lock.startNewSubPath(-3, 3);
    lock.lineTo(-3, -2);
    lock.lineTo(3, -2);
    lock.lineTo(3, 3);
    lock.addCentredArc(0, 3, 2, 3, 0, juce::MathConstants<float>::halfPi,
                       locked ? 1.5f * juce::MathConstants<float>::pi : juce::MathConstants<float>::pi, true);
    lock.applyTransform(juce::AffineTransform::scale(1.2f * s, -1.2f * s).translated((float) getWidth() - 8 * s,
                                                                                     3 * s + h / 2));
    g.strokePath(lock, juce::PathStrokeType(kov3ui::lineThickness()));
}

void CPatternDigits::mouseDown(const juce::MouseEvent& e)
{
    // mode -1 means no press, 0 the run zone, 1 the pattern drag and 2 the lock zone; mouseDrag
    // acts only on mode 1.
    mode = -1;
    if (synth == nullptr || editor == nullptr) return;
    const float s = scale;
    // The outer 13 * s on each side belong to the run and lock indicators; everything between them
    // starts a pattern drag.
    if ((float) e.x <= 13 * s) {
        editor->toggleSequencer();
        mode = 0;
    } else if ((float) e.x > (float) getWidth() - 13 * s) {
        // lockFlag is a reference, so it is read after toggleSetting, and the message reports the
        // flag's value at that point.
        auto& lockFlag = editor->processor.PatternLock;
        editor->processor.edits.toggleSetting("PatternLock");
        repaint();
        editor->postMessage(lockFlag != 0 ? "Pattern Lock: On" : "Pattern Lock: Off", 50);
        mode = 2;
    } else {
        dragPattern = synth->currentPattern;
        dragY = e.y;
        updatePatchDisplay();
        mode = 1;
    }
}

void CPatternDigits::mouseDrag(const juce::MouseEvent& e)
{
    if (mode != 1 || synth == nullptr) return;
    // Each pixel moves half a pattern, and moving up raises the number; for example, from pattern
    // 10, moving 4 px up gives 12. The result is truncated, clamped to 0..127 and measured from
    // the previous event, because dragY is reset below.
    const double p = (double) synth->currentPattern + (double) (e.y - dragY) * -0.5;
    editor->processor.selectPattern(juce::jlimit(0, 127, (int) p));
    updatePatchDisplay();
    dragY = e.y;
    repaint();
}

void CPatternDigits::mouseUp(const juce::MouseEvent&) { mode = -1; }
void CPatternDigits::mouseExit(const juce::MouseEvent&) { mode = -1; }

void CPatternDigits::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (synth == nullptr) return;
    // A reversed wheel is flipped, and any fraction is rounded away from zero, so the smallest
    // movement still steps one pattern: 0.1 gives +1 and -0.3 gives -1.
    float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    d = d > 0 ? std::ceil(d) : std::floor(d);
    editor->processor.selectPattern(juce::jlimit(0, 127, (int) synth->currentPattern + (int) d));
    updatePatchDisplay();
    repaint();
}

void CPatternDigits::updatePatchDisplay()
{
    if (synth == nullptr || editor == nullptr) return;
    const int c = juce::jlimit(0, 127, (int) synth->currentPattern);
    // The stored path is reduced to its file name without extension. An empty path or an empty
    // name reads "Unnamed Pattern", and the message is held for 25 ticks.
    juce::String name = juce::File::createFileWithoutCheckingPath(editor->processor.patternNames[c])
                            .getFileNameWithoutExtension();
    if (editor->processor.patternNames[c].isEmpty() || name.isEmpty()) name = "Unnamed Pattern";
    editor->postMessage(name + "(" + kov3ui::patternNoteName(c) + ")", 25);
}
