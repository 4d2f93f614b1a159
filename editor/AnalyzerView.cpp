/*
 * A pattern analyzer display loads a recorded bass line into the processor's wave player, lets the
 * user frame one pass with left and right markers, and transcribes it into the current pattern.
 * The markers live both here and in the wave player: the constructor reads them from the player,
 * and drags and Detect write them back. Detect may first move the markers onto a pass found by the
 * loop finder. It then records per-step confidence together with the markers it read at, and
 * commits the pattern through the processor's edit history. A second display draws one bar of the
 * processor's scope buffer, with time and amplitude zoom, a scroll handle, and buttons that cycle
 * the probe channel.
 */
#include "editor/AnalyzerView.h"
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "engine/Synth303.h"
#include "processor/PluginProcessor.h"
#include "sequencer/LoopFinder.h"
#include "sequencer/PatternAnalyzer.h"

namespace {
// Four text blocks. Paint draws them one below another, and each fades in five frames after the
// one before it.
const char* const helpTexts[4] = {
    "Instructions\n\n",
    "1. Sample one measure of a pattern with the 303 set to:\n  - Minimum Resonance\n  - Maximum Cutoff, Envmod, Decay "
    "and Accent\n  - Sawtooth waveform, Low tempo, Tuning at center and Volume so no clipping occurs\n",
    "2. After Loading the audio adjust the number of steps you wish to detect and\n\t   set the left and right markers so "
    "that the lines line up with the steps\n",
    "3. Select Detect, KOV3 will attempt to transcribe the pattern\n",
};
}

CPatternAnalyzer::CPatternAnalyzer(PluginEditor* owner)
{
    editor = owner;
    auto& p = owner->processor;
    // Marker positions are fractions of the wave's length, 0 at its start and 1 at its end.
    markerLeft = (float) (double) p.wavePlayer.WaveLeftMarkerPos;
    markerRight = (float) (double) p.wavePlayer.WaveRightMarkerPos;
    audioFolder = juce::File(juce::String::fromUTF8(p.dataFolder)).getChildFile("Audio Patterns");
    // Tags 100–103 and 106 are dispatched in buttonClicked. Tag 107 is a drag control handled
    // through activeTag in mouseDown.
    addControl(100, button2, 4, 5, 90, 18, "Play Wave", 0);
    addControl(101, button2, 4, 26, 90, 18, "Play Pattern", 0);
    addControl(102, button2, 4, 47, 90, 18, "Detect", 0);
    addControl(103, button2, 4, 68, 90, 18, "Help", 0);
    addControl(106, button2, 4, 89, 90, 18, "Load", 0);
    addControl(107, button2, 5, 110, 90, 18, "Steps 16", 0);
}

// Copies only when the text differs, so onIdle can call this on every tick and still flag a
// repaint only on a change; snprintf truncates text longer than the label.
void CPatternAnalyzer::setLabel(int tag, const char* text)
{
    if (auto* c = getControlWithTag(tag))
        if (std::strcmp(c->label, text) != 0) {
            std::snprintf(c->label, sizeof(c->label), "%s", text);
            c->needsRepaint = true;
        }
}

// Marks stay valid only while the step count Detect read is nonzero and equals the current play
// length, and both markers sit exactly where Detect read them. Exact float equality holds because
// readLeft and readRight are plain copies of the markers.
bool CPatternAnalyzer::confidenceShown() const
{
    return synth != nullptr && confidence.steps > 0 && confidence.steps == synth->current().playLength()
           && readLeft == markerLeft && readRight == markerRight;
}

// Works on a copy of the current pattern and hands the finished pattern to the edit history.
// Nothing runs without both an editor and a synth.
void CPatternAnalyzer::detect()
{
    if (editor == nullptr || synth == nullptr) return;
    auto& p = editor->processor;
    // The analysis runs here; only its result crosses over.
    kov3::Ver303Pattern result = synth->current();
    const kov3::WaveBuffer& wave = p.wavePlayer.wave();
    // Markers still around the whole file: a loop of more than one pass of
    // the line is read on the pass the loop finder chooses, and the user
    // is told the tempo and the bar.
    if (markerLeft <= 0.0f && markerRight >= 1.0f && wave.channels() > 0 && wave.frames() > 0) {
        const kov3::LoopReading loop = kov3::findLoop(wave.channel(0), wave.frames(), wave.sampleRate(), result.playLength());
        const double frames = (double) wave.frames();
        // Requires the file to hold at least 1.5 line lengths; a 96000-sample line needs 144000
        // frames. As a worked case, a line start of 24000 in 192000 frames puts the left marker at
        // 0.125.
        if (loop.found && frames >= 1.5 * loop.lineSamples) {
            markerLeft = (float) (loop.lineStart / frames);
            // jmin keeps the right marker at 1.0 when the found line runs past the end of the
            // file.
            markerRight = (float) juce::jmin(1.0, (loop.lineStart + loop.lineSamples) / frames);
            p.wavePlayer.WaveLeftMarkerPos = markerLeft;
            p.wavePlayer.WaveRightMarkerPos = markerRight;
            editor->postMessage(loop.describe(), 60);
        }
    }
    // Fills both the pattern and the per-step confidence from the region between the markers.
    kov3::detectPattern(wave, markerLeft, markerRight, result, &confidence);
    // Remembering the markers read here is what lets confidenceShown hide the marks once either
    // marker moves.
    readLeft = markerLeft;
    readRight = markerRight;
    // The lambda captures the result by value, so the edit does not depend on this local after
    // detect returns.
    p.edits.edit("Detect", [result](kov3::Synth303& s) { s.current() = result; });
    // Help is closed so the wave and any unsure-step marks are visible.
    showHelp = false;
    repaint();
}

void CPatternAnalyzer::buttonClicked(int tag)
{
    if (editor == nullptr || synth == nullptr) return;
    auto& p = editor->processor;
    switch (tag) {
        case 100: {
            // On starting, playback rewinds to 0 unless the user clicked a position since the last
            // toggle. The flag is cleared on every toggle, so a chosen position is used once.
            const bool wasOff = p.wavePlayer.PlayWaveBuffer == 0;
            if (wasOff && !positionChosen) p.wavePlayer.seek(0.0);
            p.wavePlayer.PlayWaveBuffer = wasOff ? 1 : 0;
            positionChosen = false;
            break;
        }
        case 101: {
            // The state is read before toggling, so the scope write index resets only when the
            // sequencer goes from stopped to running.
            const bool starting = synth->running == 0;
            editor->toggleSequencer();
            if (starting) p.scopeWriteIndex = 0;
            break;
        }
        case 102: detect(); break;
        case 103: showHelp = !showHelp; repaint(); break;
        case 106: {
            FileDialogs::Request r;
            r.title = "Select Audio File...";
            r.patterns = "*.wav;*.aif;*.aiff;*.flac;*.ogg";
            const juce::File current(p.AudioFilename);
            // The current audio file is the dialog's start only if its name is non-empty, absolute
            // and existing; otherwise the start is the audio folder.
            r.start = p.AudioFilename.isNotEmpty() && juce::File::isAbsolutePath(p.AudioFilename) && current.exists()
                          ? current
                          : FileDialogs::usableFolder(audioFolder);
            r.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
            // The dialog answers later. The SafePointer reads null if this display has been
            // deleted by then, and the callback returns.
            juce::Component::SafePointer<CPatternAnalyzer> safe(this);
            editor->dialogs.choose(r, [safe](const juce::Array<juce::File>& files) {
                // Only the first chosen file is used.
                if (safe == nullptr || files.isEmpty() || !safe->editor->dialogs.openableOrSay(files[0])) return;
                const bool loaded = safe->editor->processor.loadFileIntoTransport(files[0]);
                safe->editor->postMessage((loaded ? "Loaded " : "Could not read ") + files[0].getFileName(), 50);
                safe->repaint();
            });
            break;
        }
        default: break;
    }
}

// grab is cleared first, so a press that matches no case leaves no drag active. The base class
// handles controls before anything here.
void CPatternAnalyzer::mouseDown(const juce::MouseEvent& e)
{
    grab = nothing;
    MyCustomDisplay::mouseDown(e);
    if (synth == nullptr || editor == nullptr) return;
    if (activeTag == 107) {
        // The start length and a fresh gesture id let every length edit in one drag join a single
        // history gesture.
        dragStartLength = synth->current().length();
        lengthGesture = editor->processor.edits.newGesture();
        grab = stepsControl;
        return;
    }
    // A control other than the steps control took the press, so the wave is left alone.
    if (activeIndex >= 0) return;
    const float W = waveWidth();
    const int h = getHeight();
    // Handles are 8-pixel squares on the bottom 8 rows; the right handle sits just left of its
    // marker line.
    const int xl = (int) (markerLeft * W + x0()), xr = (int) (markerRight * W + x0() - 8);
    const bool bottom = e.y >= h - 8 && e.y < h;
    if (bottom && e.x >= xl && e.x < xl + 8) grab = leftMarker;
    else if (bottom && e.x >= xr && e.x < xr + 8) grab = rightMarker;
    else if (e.y >= 0 && e.y < (int) (16 * scale) && e.x >= (int) (368 * scale) && e.x < (int) (368 * scale) + (int) (64 * scale))
        dragStartLength = synth->current().length();
    else {
        const int S = editor->processor.wavePlayer.wave().frames();
        // Seeks to a whole frame: 48000 frames at fraction 0.25 gives frame 12000. The fraction is
        // clamped to 0–1.
        editor->processor.wavePlayer.seek((double) (int) ((float) S * juce::jlimit(0.0f, 1.0f, ((float) e.x - x0()) / W)));
        positionChosen = true;
        grab = seeking;
        repaint();
    }
}

void CPatternAnalyzer::mouseDrag(const juce::MouseEvent& e)
{
    if (synth == nullptr || editor == nullptr) return;
    auto& p = editor->processor;
    // Fraction of the wave width, unclamped, so it can fall below 0 or above 1.
    const float ex = ((float) e.x - x0()) / waveWidth();
    switch (grab) {
        case leftMarker:
            markerLeft = juce::jlimit(0.0f, 1.0f, ex);
            // A left marker dragged past the right one pushes the right marker along, so right
            // never sits below left.
            markerRight = juce::jmin(1.0f, juce::jmax(markerRight, markerLeft));
            p.wavePlayer.WaveLeftMarkerPos = markerLeft;
            break;
        case rightMarker:
            // Needs no lower clamp to 0, because the left marker is already at least 0.
            markerRight = ex < markerLeft ? markerLeft : juce::jmin(1.0f, ex);
            p.wavePlayer.WaveRightMarkerPos = markerRight;
            break;
        case seeking: {
            const int S = p.wavePlayer.wave().frames();
            p.wavePlayer.seek((double) (int) ((float) S * juce::jlimit(0.0f, 1.0f, ex)));
            break;
        }
        case stepsControl: {
            // Length is computed from the press each time, not added up per event: dragging up 40
            // pixels from 16 steps gives 16 + 10 = 26, clamped to 1–64.
            const int d = juce::roundToInt(e.position.y - (float) e.getMouseDownY());
            const int length = juce::jlimit(1, 64, (int) ((float) dragStartLength - 0.25f * (float) d));
            p.edits.edit("Pattern Length", [length](kov3::Synth303& s) { s.current().setLength(length); }, lengthGesture);
            break;
        }
        default: break;
    }
    repaint();
}

void CPatternAnalyzer::mouseUp(const juce::MouseEvent& e)
{
    // One more repaint places the playhead at its final seek position.
    if (grab == seeking) repaint();
    grab = nothing;
    MyCustomDisplay::mouseUp(e);
}

// Labels follow playback and pattern state that can change without this view, so they are
// refreshed and repainted on every idle tick.
void CPatternAnalyzer::onIdle(bool shown)
{
    if (!shown || editor == nullptr || synth == nullptr) return;
    setLabel(100, editor->processor.wavePlayer.PlayWaveBuffer != 0 ? "Stop Wave" : "Play Wave");
    setLabel(101, synth->running != 0 ? "Stop Pattern" : "Play Pattern");
    setLabel(107, juce::String::formatted("Steps %d", synth->current().length()).toRawUTF8());
    repaint();
    MyCustomDisplay::onIdle(shown);
}

void CPatternAnalyzer::paint(juce::Graphics& g)
{
    const float s = scale;
    const float X0 = x0(), W = waveWidth();
    const int width = getWidth(), height = getHeight();
    g.fillAll(juce::Colour(0xff000000));
    g.setColour(juce::Colour(0xc8ffffff));
    // Restarting the frame counter whenever help opens or closes replays the fade-in.
    if (showHelp != helpShownLast) {
        helpFrame = 0;
        helpShownLast = showHelp;
    }
    const kov3::WaveBuffer* wave = editor != nullptr ? &editor->processor.wavePlayer.wave() : nullptr;
    const int S = wave != nullptr ? wave->frames() : 0;
    if (showHelp) {
        g.setFont(14.0f * s);
        const float h[4] = { 14 * s, 2.5f * 14 * s, 6.75f * 14 * s, 9 * 14 * s };
        for (int j = 0; j < 4; ++j) {
            // Block j's alpha ramps from 0 to 1 over frames 5j to 5j+5, for example frames 10–15
            // for block 2. It rises 10 pixels into place as it appears.
            const float a = juce::jlimit(0.0f, 1.0f, (float) (helpFrame - 5 * j) / 5.0f);
            g.setColour(juce::Colour((juce::uint8) (int) (220 * a), (juce::uint8) (int) (230 * a), (juce::uint8) (int) (255 * a),
                                     (juce::uint8) 0xfa));
            g.drawMultiLineText(helpTexts[j], (int) X0, (int) ((1 - a) * 10 + h[j]), (int) (width - X0),
                                juce::Justification::left);
        }
        ++helpFrame;
    } else if (S > 0) {
        g.drawLine(X0, height / 2.0f, (float) width, height / 2.0f, kov3ui::lineThickness());
        g.setColour(juce::Colour(0xff9aa2b4));
        // Samples per pixel column: 48000 frames over 600 pixels gives 80.
        const float u = (float) S / W;
        const float* x = wave->channel(0);
        for (int c = 0; (float) c < W; ++c) {
            const int w = (int) (u * (float) c);
            // Columns without a full column of samples left before the end are skipped.
            if ((float) S > (float) juce::jmax(w, 0) + u) {
                float lo = 0, hi = 0;
                // lo and hi start at 0, so each bar touches the centre line. When there is less
                // than one sample per column, nothing is scanned and the bars have zero height.
                for (int k = w; k < w + (int) u && k < S; ++k) { lo = juce::jmin(lo, x[k]); hi = juce::jmax(hi, x[k]); }
                const float cx = X0 + (float) c, mid = height / 2.0f;
                // A full-scale sample of 1.0 draws 50 pixels at scale 1; the negative peak is
                // drawn below the centre and the positive one above.
                g.fillRect(cx, mid, 1.0f, std::abs(lo) * 50 * s);
                g.fillRect(cx, mid - hi * 50 * s, 1.0f, hi * 50 * s);
            }
        }
        g.setColour(juce::Colours::white);
        const double position = editor->processor.wavePlayer.playPosition;
        const int px = (int) (position * W / S + X0);
        g.drawVerticalLine(px, 0.0f, (float) height);
        const int n = synth != nullptr ? synth->current().length() : 0;
        const int xl = (int) (markerLeft * W + X0);
        const int xr = (int) (X0 + W * markerRight);
        if (n > 0) {
            g.setColour(juce::Colour(0x96ffffff));
            // Step i's line sits at xl + i*span/n in integer pixels: a span of 400 with 16 steps
            // puts a line every 25 pixels.
            const int span = (int) (markerRight * W + X0) - xl;
            for (int i = 0; i < n; ++i) g.drawVerticalLine((int) (i * span / n + xl), 50 * s, height - 50 * s);
            // Steps read with little confidence: their slot tinted amber
            // with a question mark above it, to be checked in the pattern
            // view.
            if (confidenceShown()) {
                bool any = false;
                g.setFont(12.0f * s);
                for (int i = 0; i < n; ++i) {
                    if (!confidence.isUnsure(i)) continue;
                    any = true;
                    // A step's slot runs from its own grid line to the next one.
                    const float a = (float) (i * span / n + xl), b = (float) ((i + 1) * span / n + xl);
                    g.setColour(juce::Colour(0x40ffa000));
                    g.fillRect(a + 1.0f, 50 * s, juce::jmax(1.0f, b - a - 1.0f), height - 100 * s);
                    g.setColour(juce::Colour(0xffffa000));
                    g.drawText("?", juce::Rectangle<float>(a, 50 * s - 16 * s, juce::jmax(8.0f, b - a), 14 * s),
                               juce::Justification::centred, false);
                }
                // The legend appears only if at least one step was marked unsure.
                if (any) {
                    g.setFont(11.0f * s);
                    g.drawText("? unsure: check in the pattern view", juce::Rectangle<float>(X0, height - 24 * s, W, 14 * s),
                               juce::Justification::centredRight, false);
                }
            }
        }
        g.setColour(juce::Colour(0xffff6400));
        g.drawVerticalLine(xl, 0.0f, (float) height);
        // The handles are drawn at the same squares the mouseDown hit test uses.
        g.fillRect(xl, height - 8, 8, 8);
        g.drawVerticalLine(xr, 0.0f, (float) height);
        g.fillRect(xr - 8, height - 8, 8, 8);
        g.setColour(juce::Colours::black);
        g.setFont(8.0f);
        g.drawText("L", juce::Rectangle<int>(xl, height - 8, 8, 8), juce::Justification::centred, false);
        g.drawText("R", juce::Rectangle<int>(xr - 8, height - 8, 8, 8), juce::Justification::centred, false);
    } else {
        // This is reached when there is no editor or the wave has no frames.
        g.setColour(juce::Colour(0xfadce6ff));
        g.setFont(20.0f * s);
        g.drawText("NO WAVE LOADED", juce::Rectangle<float>(X0, 0, (float) width - X0, (float) height),
                   juce::Justification::centred, false);
    }
    MyCustomDisplay::paint(g);
}

// ---------------------------------------------------------------- probe scope

CWaveformDisplay::CWaveformDisplay(PluginEditor* owner)
{
    editor = owner;
    addControl(106, button, 0, 0, 50, 16, "Play", 0);
    addControl(100, button, 60, 0, 50, 16, "<", 0);
    addControl(102, button, 120, 0, 100, 16, "Text", 0);
    addControl(101, button, 230, 0, 50, 16, ">", 0);
    addControl(103, button, 290, 0, 50, 16, "Reset", 0);
    addControl(104, button, 350, 0, 50, 16, "Zoom In", 0);
    addControl(105, button, 410, 0, 50, 16, "Zoom Out", 0);
    addControl(107, button, 470, 0, 50, 16, "<<", 0);
    addControl(108, button, 530, 0, 50, 16, ">>", 0);
}

void CWaveformDisplay::buttonClicked(int tag)
{
    if (editor == nullptr) return;
    auto& p = editor->processor;
    switch (tag) {
        case 106: editor->toggleSequencer(); break;
        // Adding 15 modulo 16 steps back one channel, wrapping 0 to 15.
        case 100: p.scopeChannel = ((int) p.scopeChannel + 15) % 16; break;
        case 101: p.scopeChannel = ((int) p.scopeChannel + 1) % 16; break;
        // Both zooms reset; the scroll offset is kept.
        case 103: timeZoom = amplitudeZoom = 1.0f; break;
        // Amplitude zoom doubles or halves without limit.
        case 104: amplitudeZoom *= 2.0f; break;
        case 105: amplitudeZoom *= 0.5f; break;
        // A larger timeZoom makes the trace cover a shorter part of the buffer and narrows the
        // scroll handle.
        case 107: timeZoom *= 1.5f; break;
        case 108: timeZoom /= 1.5f; break;
        default: break;
    }
    repaint();
}

void CWaveformDisplay::mouseDown(const juce::MouseEvent& e)
{
    MyCustomDisplay::mouseDown(e);
    handleGrabbed = false;
    const float w = (float) getWidth();
    // Hits the scroll handle: the bottom 8 rows, from scrollOffset across w/timeZoom pixels, the
    // same rectangle paint fills.
    if (e.y >= getHeight() - 8 && e.y < getHeight() && (float) e.x >= scrollOffset && (float) e.x < scrollOffset + w / timeZoom) {
        handleGrabbed = true;
        // Keeps the point where the handle was grabbed under the cursor while dragging.
        dragAnchor = (float) e.x - scrollOffset;
    }
}

void CWaveformDisplay::mouseDrag(const juce::MouseEvent& e)
{
    // Offset is kept at 0 or above; there is no upper clamp.
    if (handleGrabbed) scrollOffset = juce::jmax((float) e.x - dragAnchor, 0.0f);
    else if (activeIndex < 0 && e.x > 0) timeZoom = juce::jlimit(0.1f, 100.0f, 622.0f / (float) e.x);
    repaint();
}

void CWaveformDisplay::mouseUp(const juce::MouseEvent& e)
{
    MyCustomDisplay::mouseUp(e);
    handleGrabbed = false;
}

void CWaveformDisplay::onIdle(bool shown)
{
    if (!shown || editor == nullptr || synth == nullptr) return;
    // The channel is clamped to 0–15 before it indexes the probe names. A null name leaves the
    // label unchanged.
    const int channel = juce::jlimit(0, 15, (int) editor->processor.scopeChannel);
    if (const char* name = synth->probe.names[channel])
        if (auto* c = getControlWithTag(102)) std::snprintf(c->label, sizeof(c->label), "%s", name);
    if (auto* c = getControlWithTag(106)) std::snprintf(c->label, sizeof(c->label), "%s", synth->running != 0 ? "Stop" : "Play");
    repaint();
    MyCustomDisplay::onIdle(shown);
}

void CWaveformDisplay::paint(juce::Graphics& g)
{
    if (editor == nullptr || synth == nullptr) return;
    const float s = scale;
    const int w = getWidth();
    const float h = (float) getHeight();
    const auto& p = editor->processor;
    // One bar at the tempo the clock runs at (read from the processor's
    // settings, not from the engine the audio thread is writing).
    const double rate = p.getSampleRate() > 0.0 ? p.getSampleRate() : 44100.0;
    const double tempo = juce::jmax((double) p.Tempo, 1.0);
    // Samples per bar over width and zoom. At 48000 Hz and 120 BPM there are 8 steps a second, so
    // a step is 6000 samples and a bar 96000. At 622 pixels wide with zoom 1, pixel i reads sample
    // i*96000/622.
    const double k = rate / (tempo / 60.0 * 4.0) * 16.0 / w / timeZoom;
    // The trace keeps to the band between the button row and the scroll
    // bar, full scale filling it; louder peaks are cut at its edges.
    const float top = 20.0f * s, bottom = h - 10.0f * s;
    const float middle = (top + bottom) / 2, halfHeight = (bottom - top) / 2;
    juce::Path path;
    for (int i = 0; i < w; ++i) {
        const double d = juce::jmax(timeZoom * scrollOffset + i * 622.0 / w, 0.0);
        const long index = (long) (d * k);
        // Indices outside the scope buffer draw as zero.
        const float v = index >= 0 && index < PluginProcessor::scopeLength ? (float) p.scopeBuffer[(size_t) index] : 0.0f;
        const float y = middle - v * amplitudeZoom * halfHeight;
        if (i == 0) path.startNewSubPath(0, y);
        else path.lineTo((float) i, y);
    }
    g.setColour(juce::Colour(0x96ffffff));
    {
        // The saved state limits clipping to the trace; the scroll handle and controls drawn
        // afterwards are not clipped.
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(juce::Rectangle<float>(0.0f, top, (float) w, bottom - top).toNearestInt());
        g.strokePath(path, juce::PathStrokeType(1.0f));
    }
    g.fillRect(scrollOffset, h - 8, w / timeZoom, 8.0f);
    MyCustomDisplay::paint(g);
}
