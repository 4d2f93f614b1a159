/*
 * Implements the custom-drawn control surface. Each display holds a fixed array of ControlRecords
 * laid out in base units, and every hit test, repaint rectangle and draw call multiplies those
 * units by scale. The mouse handlers find the control under the pointer, change its value through
 * setRecordValue and report begin, change and end to virtual hooks that subclasses override.
 * onIdle eases each control's hover and press levels toward their targets and repaints only
 * records flagged needsRepaint, which paint clears as it draws each control through its type's
 * routine. The splash view reuses the base for a fading logo and scrolling credits, both driven by
 * onIdle frames.
 */
#include "editor/CustomDisplay.h"
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include <cstring>

// With no primary display the first listed one is used, and with none at all the thicker line is
// returned. Example: a display scale of 2.0 gives 1.5, and a scale of 3.0 gives 0.75.
float kov3ui::lineThickness()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();
    if (main == nullptr && !displays.displays.isEmpty()) main = &displays.displays.getReference(0);
    return (main == nullptr || main->scale <= 2.0) ? 1.5f : 0.75f;
}

namespace {
// The one light-blue base that most strokes and fills derive from, varying only its alpha.
const juce::Colour viewColour(220, 230, 255);

juce::Colour alphaOf(int alpha)
{
    // Clamping before the cast keeps an out-of-range alpha such as 300 at 255 instead of letting
    // it wrap around.
    return viewColour.withAlpha((juce::uint8) juce::jlimit(0, 255, alpha));
}
}

MyCustomDisplay::MyCustomDisplay()
{
    // Both this component and its children receive clicks.
    setInterceptsMouseClicks(true, true);
}

ControlRecord* MyCustomDisplay::addControl(int tag, int type, float x, float y, float w, float h,
                                           const char* label, float value)
{
    // A full display keeps its controls; the caller gets nothing to adjust.
    if (count >= maxControls) return nullptr;
    // count is bumped before the slot is filled, and the slot is reset to defaults so no hover,
    // press or text state from earlier contents carries over.
    ControlRecord& c = controls[count++];
    c = ControlRecord();
    c.tag = tag;
    c.type = type;
    c.x = x; c.y = y; c.w = w; c.h = h;
    // A long label is cut to 63 characters plus the terminator, and a null label becomes empty.
    std::snprintf(c.label, sizeof(c.label), "%s", label != nullptr ? label : "");
    c.value = value;
    return &c;
}

ControlRecord* MyCustomDisplay::getControlWithTag(int tag)
{
    // Linear search returning the first control with the tag, so a later control with the same tag
    // cannot be reached here.
    for (int i = 0; i < count; ++i)
        if (controls[i].tag == tag) return &controls[i];
    return nullptr;
}

juce::Rectangle<float> MyCustomDisplay::scaledRect(const ControlRecord& c) const
{
    return { c.x * scale, c.y * scale, c.w * scale, c.h * scale };
}

int MyCustomDisplay::hitTestControls(juce::Point<int> p) const
{
    // Every control is tested and the last match is kept, so a later control wins where they
    // overlap. Bounds are inclusive and one base unit larger on the right and bottom, and vertical
    // sliders get 4 base units of slack on each side. Example: a slider at x=10, w=2 at scale 2
    // accepts x from 12 to 34.
    int hit = -1;
    for (int i = 0; i < count; ++i) {
        const ControlRecord& c = controls[i];
        const float widen = c.type == verticalSlider ? 4.0f * scale : 0.0f;
        const int left = (int) (c.x * scale - widen), right = (int) ((c.x + c.w + 1.0f) * scale + widen);
        const int top = (int) (c.y * scale), bottom = (int) ((c.y + c.h + 1.0f) * scale);
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) hit = i;
    }
    return hit;
}

void MyCustomDisplay::setRecordValue(ControlRecord& c, float v)
{
    // Only a real change stores previousValue, flags the control and repaints the whole component;
    // setting the same value does nothing.
    if (v != c.value) {
        c.previousValue = c.value;
        c.value = v;
        c.needsRepaint = true;
        repaint();
    }
}

void MyCustomDisplay::mouseDown(const juce::MouseEvent& e)
{
    // Cleared first, so a press outside every control leaves mouseDrag with nothing to act on.
    activeIndex = activeTag = -1;
    const int i = hitTestControls(e.getPosition());
    if (i < 0) return;
    ControlRecord& c = controls[i];
    downPoint = e.getPosition();
    downValue = c.value;
    activeIndex = i;
    activeTag = c.tag;
    const int tag = c.tag;
    // The hooks run before the control's own change, so this valueChanged reports the value as it
    // was at the press.
    buttonClicked(tag);
    valueBegin(tag);
    valueChanged(tag, c.value);
    if (activeIndex != i) return;  // a handler rebuilt the controls
    switch (c.type) {
        case verticalSlider:
            // The value is the click's height within the track, 0 at the top and 1 at the bottom.
            // Example: y=60 in a track from 50 to 90 at scale 1 gives 0.25.
            setRecordValue(c, juce::jlimit(0.0f, 1.0f, ((float) e.y - c.y * scale) / (c.h * scale)));
            break;
        case roundedButton:
        case toggleButton:
        case label:
        case leftLabel:
            // Buttons and labels flip between 0 and 1 on each press.
            setRecordValue(c, 1.0f - c.value);
            break;
        case simpleKnob:
            // A double-click resets the knob to the centre and reports it; a single click only
            // sets up the drag.
            if (e.getNumberOfClicks() >= 2) {
                setRecordValue(c, 0.5f);
                valueChanged(tag, 0.5f);
            }
            break;
        case toggleSwitch: {
            // Three positions: the pointer's fraction across the switch plus 0.33, doubled and
            // truncated, gives 0 below about 0.17, 1 up to about 0.67 and 2 beyond. Example: 0.5
            // becomes 0.83, then 1.66, so 1.
            const float v = juce::jlimit(0.0f, 1.0f, ((float) e.x / scale - c.x) / c.w + 0.33f);
            setRecordValue(c, (float) (int) (2.0f * v));
            valueChanged(tag, c.value);
            break;
        }
        default: break;
    }
}

void MyCustomDisplay::mouseDrag(const juce::MouseEvent& e)
{
    // Also rejects an index past the end if the control list shrank after the press.
    if (activeIndex < 0 || activeIndex >= count) return;
    ControlRecord& c = controls[activeIndex];
    switch (c.type) {
        case knob:
        case simpleKnob:
            // Knobs move relative to the press. Example: dragging up 100 pixels from 0.4 adds
            // 0.75, and the result is clamped to 1.
            setRecordValue(c, juce::jlimit(0.0f, 1.0f, downValue - 0.0075f * (float) (e.y - downPoint.y)));
            break;
        case verticalSlider:
            setRecordValue(c, juce::jlimit(0.0f, 1.0f, ((float) e.y - c.y * scale) / (c.h * scale)));
            break;
        case toggleSwitch: {
            const float v = juce::jlimit(0.0f, 1.0f, ((float) e.x / scale - c.x) / c.w + 0.33f);
            setRecordValue(c, (float) (int) (2.0f * v));
            break;
        }
        default: break;
    }
    // Reported on every drag event, even when the value did not change or the control type ignores
    // drags.
    valueChanged(activeTag, c.value);
}

void MyCustomDisplay::mouseUp(const juce::MouseEvent&)
{
    // activeTag is -1 here when the press missed every control.
    valueEnd(activeTag);
    activeIndex = activeTag = -1;
}

void MyCustomDisplay::mouseMove(const juce::MouseEvent& e)
{
    hovering = 0;
    const int hit = hitTestControls(e.getPosition());
    // Only the control under the pointer gets a hover target of 1, and onIdle eases each
    // hoverLevel toward its target.
    for (int i = 0; i < count; ++i) controls[i].hoverTarget = i == hit ? 1.0f : 0.0f;
    if (hit >= 0) {
        // The full component is repainted only when the hovered control changes; otherwise the
        // control is just flagged for the idle repaint.
        if (hit != hoverIndex) repaint();
        hoverIndex = hit;
        hovering = 1.0f;
        controls[hit].needsRepaint = true;
        previousHoverRect = hoverRect;
        hoverRect = scaledRect(controls[hit]);
    } else if (hoverIndex >= 0) {
        hoverIndex = -1;
        repaint();
    }
}

void MyCustomDisplay::mouseExit(const juce::MouseEvent&)
{
    if (hoverIndex >= 0) repaint();
    hoverIndex = -1;
    hovering = 0;
    for (int i = 0; i < count; ++i) controls[i].hoverTarget = 0;
}

void MyCustomDisplay::onIdle(bool active)
{
    // Nothing animates while the display is inactive.
    if (!active) return;
    for (int i = 0; i < count; ++i) {
        ControlRecord& c = controls[i];
        // Halves the gap to the hover target on each tick, so from 0 toward 1 the level goes 0.5,
        // 0.75, 0.875 and so on. Repaints stop once the gap is within 0.01, after seven ticks.
        c.hoverLevel += (c.hoverTarget - c.hoverLevel) * 0.5f;
        if (std::abs(c.hoverTarget - c.hoverLevel) > 0.01f) c.needsRepaint = true;
        // The press level moves by 0.2 per tick, toward 1 while the value is above one half and
        // toward 0 otherwise, so a rounded button fades over five ticks. Only that type asks to be
        // redrawn for it.
        c.pressLevel = juce::jlimit(0.0f, 1.0f, c.pressLevel + (c.value > 0.5f ? 0.2f : -0.2f));
        if (c.type == roundedButton && std::abs(c.pressLevel - c.value) > 0.01f) c.needsRepaint = true;
    }
    frameCount += 1;
    invalidateRects();
}

void MyCustomDisplay::invalidateRects()
{
    const auto bounds = getLocalBounds();
    for (int i = 0; i < count; ++i) {
        const ControlRecord& c = controls[i];
        if (!c.needsRepaint) continue;
        // Each flagged control is repainted with an 8-pixel margin on every side, clipped to the
        // component; the flag stays set until paint clears it.
        const juce::Rectangle<int> r((int) (c.x * scale - 8), (int) (c.y * scale - 8), (int) (c.w * scale + 16),
                                     (int) (c.h * scale + 16));
        const auto clipped = r.getIntersection(bounds);
        if (!clipped.isEmpty()) repaint(clipped);
    }
}

// ---------------------------------------------------------------- drawing

void MyCustomDisplay::drawTextFitted(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r,
                                     juce::Justification j)
{
    // A label a little wider than its box is narrowed to fit rather than
    // cut to "Zoom ...": the views' boxes are sized for the base font.
    g.drawFittedText(text, r.toNearestInt(), j, 1, 0.6f);
}

void MyCustomDisplay::drawLabel(juce::Graphics& g, juce::Rectangle<float> r, const char* text, bool enabled)
{
    // A disabled label is drawn at half alpha.
    g.setColour(juce::Colour(enabled ? 0xffdce6ffu : 0x7fdce6ffu));
    drawTextFitted(g, text, r, juce::Justification::centred);
}

void MyCustomDisplay::drawLeftLabel(juce::Graphics& g, juce::Rectangle<float> r, const char* text)
{
    g.setColour(juce::Colour(0xffdce6ffu));
    drawTextFitted(g, text, r, juce::Justification::topLeft);
}

void MyCustomDisplay::drawButton(juce::Graphics& g, juce::Rectangle<float> r, const char* text, juce::Colour frame,
                                 juce::Colour textColour)
{
    // A translucent black fill goes under the rounded frame and the text.
    g.setColour(juce::Colour(0x80000000u));
    g.fillRect(r);
    g.setColour(frame);
    g.drawRoundedRectangle(r, 2.0f, 1.0f);
    g.setColour(textColour);
    drawTextFitted(g, text, r, juce::Justification::centred);
}

void MyCustomDisplay::drawButton2(juce::Graphics& g, juce::Rectangle<float> r, const char* text, juce::Colour,
                                  juce::Colour textColour)
{
    // The fill's alpha rises from 50 to 80 as hover goes from 0 to 1.
    g.setColour(alphaOf((int) (hover * 30.0f + 50.0f)));
    g.fillRoundedRectangle(r, 2.0f * scale);
    g.setColour(textColour);
    drawTextFitted(g, text, r, juce::Justification::centred);
}

void MyCustomDisplay::drawSimpleKnob(juce::Graphics& g, juce::Rectangle<float> r, float value, int ticks,
                                     bool enabled)
{
    kov3ui::paintSimpleKnob(g, r, value, ticks, enabled, hover, scale, kov3ui::lineThickness());
}

void MyCustomDisplay::drawKnob(juce::Graphics& g, juce::Rectangle<float> r, float value, const char* const* names,
                               int nameCount, int ticks)
{
    // No view uses this control; it draws as the simple knob with the
    // nearest name under it.
    kov3ui::paintSimpleKnob(g, r, value, ticks, true, hover, scale, kov3ui::lineThickness());
    if (names != nullptr && nameCount > 0) {
        g.setColour(alphaOf(250));
        // Picks the nearest of the names spread evenly over 0..1. Example: a value of 0.5 with 12
        // names gives 5.5 + 0.5, so index 6.
        const int i = juce::jlimit(0, nameCount - 1, (int) (value * (float) (nameCount - 1) + 0.5f));
        drawTextFitted(g, names[i], r, juce::Justification::centred);
    }
}

void MyCustomDisplay::drawSlider(juce::Graphics& g, juce::Rectangle<float> r, float value)
{
    const float s = scale;
    const float cx = r.getX() + r.getWidth() / 2;
    g.setColour(juce::Colour(0x96dce6ffu));
    g.fillRoundedRectangle(cx - 1, r.getY(), 2, r.getHeight(), s);
    // Ten tick marks run from top to bottom, with the even ones reaching closer to the track (a
    // 3-unit gap instead of 5).
    for (int k = 0; k <= 9; ++k) {
        const float y = r.getY() + (float) k / 9.0f * r.getHeight();
        const float gap = (k % 2 == 0 ? 3.0f : 5.0f) * s;
        g.drawLine(cx + gap, y, r.getRight(), y, kov3ui::lineThickness());
        g.drawLine(cx - gap, y, r.getX(), y, kov3ui::lineThickness());
    }
    // The handle is centred at the value times the track height, so 0 sits at the top, matching
    // the mapping in mouseDown and mouseDrag.
    const juce::Rectangle<float> handle(cx - 10 * s, r.getY() + value * r.getHeight() - 2 * s, 20 * s, 4 * s);
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(handle, s);
    g.setColour(alphaOf((int) (hover * 40.0f + 200.0f)));
    g.drawRoundedRectangle(handle, s, kov3ui::lineThickness());
}

void MyCustomDisplay::drawRoundedButton(juce::Graphics& g, juce::Rectangle<float> r, float corner, float value,
                                        float press, const char* text)
{
    const float radius = corner * scale;
    // The outline is drawn only while the button is off. The fill brightens from black to the view
    // colour as press rises, and the text turns dark once press passes one half.
    if (value < 0.5f) {
        g.setColour(alphaOf((int) (hover * 40.0f + 150.0f)));
        g.drawRoundedRectangle(r, radius, kov3ui::lineThickness());
    }
    g.setColour(juce::Colour((juce::uint8) (int) (220 * press), (juce::uint8) (int) (230 * press),
                             (juce::uint8) (int) (255 * press), (juce::uint8) 250));
    g.fillRoundedRectangle(r, radius);
    g.setColour(juce::Colour(press > 0.5f ? 0xfa000000u : value >= 0 ? 0xfadce6ffu : 0x78dce6ffu));
    drawTextFitted(g, text, r, juce::Justification::centred);
}

void MyCustomDisplay::drawToggleButton(juce::Graphics& g, juce::Rectangle<float> r, float value, const char*)
{
    g.setColour(alphaOf((int) (hover * 40.0f + 150.0f)));
    g.drawRoundedRectangle(r, 2.0f, kov3ui::lineThickness());
    // Any positive value fills the box solid.
    if (value > 0) {
        g.setColour(juce::Colour(0xfadce6ffu));
        g.fillRoundedRectangle(r, 2.0f);
    }
}

void MyCustomDisplay::drawToggleSwitch(juce::Graphics& g, juce::Rectangle<float> r, float value, const char*)
{
    g.setColour(alphaOf((int) (hover * 40.0f + 150.0f)));
    g.drawRoundedRectangle(r, 4.0f, kov3ui::lineThickness());
    const float d = r.getHeight();
    // Each step of the value (0, 1 or 2) moves the round thumb a third of the width, less two, to
    // the right.
    const float left = r.getX() + (r.getWidth() - 2.0f) / 3.0f * value;
    g.setColour(juce::Colour(0xfadce6ffu));
    g.fillEllipse(left, r.getY(), d, d);
}

void MyCustomDisplay::drawPlayButton(juce::Graphics& g, juce::Rectangle<float> r, bool playing)
{
    g.setColour(alphaOf(220));
    // Playing shows a stop square and stopped shows a play triangle.
    if (playing) {
        g.fillRect(r.reduced(r.getWidth() * 0.3f));
    } else {
        juce::Path p;
        p.addTriangle(r.getX() + r.getWidth() * 0.3f, r.getY() + r.getHeight() * 0.25f,
                      r.getX() + r.getWidth() * 0.3f, r.getBottom() - r.getHeight() * 0.25f,
                      r.getRight() - r.getWidth() * 0.25f, r.getCentreY());
        g.fillPath(p);
    }
}

void MyCustomDisplay::paint(juce::Graphics& g)
{
    static const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int i = 0; i < count; ++i) {
        ControlRecord& c = controls[i];
        // hover is a member set per control so the draw routines can read that control's level
        // without taking it as a parameter.
        hover = c.hoverLevel;
        const auto r = scaledRect(c);
        c.needsRepaint = false;
        // The slider draws no text, so it leaves the font alone.
        if (c.type != verticalSlider) g.setFont(c.fontHeight * scale);
        switch (c.type) {
            case button: {
                juce::Colour frame(0x64dce6ffu);
                // Only the hovered button's frame shifts from grey toward blue as its hover level
                // grows.
                if (i == hoverIndex)
                    frame = juce::Colour((juce::uint8) (int) (100 - 100 * hover), (juce::uint8) (int) (100 + 100 * hover),
                                         (juce::uint8) (int) (100 + 155 * hover));
                drawButton(g, r, c.label, frame, juce::Colour(0xc8dce6ffu));
                break;
            }
            case knob: drawKnob(g, r, c.value, noteNames, 12, 12); break;
            case verticalSlider: drawSlider(g, r, c.value); break;
            case roundedButton: drawRoundedButton(g, r, c.cornerSize * scale, c.value, c.pressLevel, c.label); break;
            case toggleButton: drawToggleButton(g, r, c.value, c.label); break;
            case label: drawLabel(g, r, c.label, c.enabled); break;
            case leftLabel: drawLeftLabel(g, r, c.label); break;
            case simpleKnob: drawSimpleKnob(g, r, c.value, 25, c.enabled); break;
            case toggleSwitch: drawToggleSwitch(g, r, c.value, c.label); break;
            case button2: drawButton2(g, r, c.label, juce::Colour(0x64dce6ffu), juce::Colour(0xc8dce6ffu)); break;
            default: break;
        }
        // A text box sized to the string plus 6 pixels, centred on the control and drawn after it
        // so it covers it. Its 12-point font is not scaled.
        if (c.showText) {
            const juce::Font font(12.0f);
            g.setFont(font);
            const float w = std::ceil(font.getStringWidthFloat(c.text)) + 6.0f;
            const float h = font.getHeight() + 6.0f;
            const juce::Rectangle<float> box(r.getCentreX() - w / 2, r.getCentreY() - h / 2, w, h);
            g.setColour(juce::Colour(0xc8000000u));
            g.fillRect(box);
            g.setColour(juce::Colours::white);
            g.drawRect(box, 1.0f);
            g.drawText(c.text, box, juce::Justification::centred, false);
        }
    }
}

// ---------------------------------------------------------------- credits

const char* const CSplashView::creditsText =
    "KOV3x\n"
    "an acid bass line synthesizer\n"
    "\n"
    "Voice model, sequencer and panel\n"
    "the KOV3x developers\n"
    "\n"
    "Measured oscillator, two-ladder filter,\n"
    "accent capacitor and slide\n"
    "\n"
    "Stroke font: the Hershey simplex glyphs\n"
    "(public domain)\n"
    "Built on JUCE\n"
    "\n"
    "Thanks to everyone who tested\n"
    "lines at three in the morning\n"
    "\n"
    "Click to close";

void CSplashView::mouseDown(const juce::MouseEvent& e)
{
    // Any press closes the splash through the editor's flag. The press point is kept as the origin
    // for drag scrolling.
    downPoint = e.getPosition();
    if (editor != nullptr) editor->views.splashOpen = false;
}

void CSplashView::mouseDrag(const juce::MouseEvent& e)
{
    // Each drag event adds the whole distance from the press, not from the last event, times
    // -0.25. Example: holding 40 pixels below the press subtracts 10 on every event.
    scrollOffset += (float) (e.y - downPoint.y) * -0.25f;
}

void CSplashView::onIdle(bool)
{
    // Repaints on every tick whether or not the view is active. The drag offset decays by a tenth
    // per tick, so the text drifts back toward its timed position.
    repaint();
    frameCount += 1;
    scrollOffset *= 0.9f;
}

void CSplashView::paint(juce::Graphics& g)
{
    const float s = scale;
    // The fade factor reaches 1 after ten frames.
    const float f = juce::jmin((float) frameCount / 10.0f, 1.0f);
    if (logo.isValid()) {
        // The fade goes into the top (alpha) byte over a fixed grey tint.
        g.setColour(juce::Colour(((juce::uint32) (int) (f * 255.0f) << 24) | 0x646464u));
        g.drawImage(logo, 0, (int) (-6 * s), (int) (logo.getWidth() * 0.5f * s), (int) (logo.getHeight() * 0.5f * s),
                    0, 0, logo.getWidth(), logo.getHeight(), true);
    }
    g.setColour(juce::Colour(0x8c8c8c).withAlpha(f));
    g.setFont(10.0f * s);
    g.drawText(kov3ui::creditsVersionText(), juce::Rectangle<float>(16 * s, 171 * s, 121 * s, 85 * s),
               juce::Justification::topLeft, true);
    g.setColour(juce::Colour(220, 230, 255));
    g.setFont(16.0f * s);
    // The credits start 150 base units down and rise one unscaled pixel per frame, shifted by the
    // drag offset.
    g.drawMultiLineText(creditsText, (int) (280 * s), (int) (150 * s - (float) frameCount - scrollOffset), (int) (400 * s),
                        juce::Justification::centred);
}
