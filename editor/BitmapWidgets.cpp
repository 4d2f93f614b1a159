/*
 * Front-panel widgets are built from a table of rows, each giving a type, bounds, image strip,
 * frame count and control name. createFrontWidget picks a class by type, sets its range and drag
 * style, and looks up a parameter index by name. The bitmap slider draws one frame cut from a
 * vertical strip, chosen by mapping its value onto the frame count; the button, rocker, sticker
 * and movie variants change how input sets the value and which frame is drawn. Knobs and sliders
 * without bitmaps are drawn with vector shapes instead.
 */
#include "editor/BitmapWidgets.h"
#include "processor/ParameterTable.h"
#include "editor/CustomDisplay.h"
#include "editor/SkinConfig.h"

// ---------------------------------------------------------------- table

const WidgetRow widgets_front[14] = {
    { 4, 649.0f, 47.0f, 216, 196, "sticker.png", 1, "sticker00005" },
    { 2, 175.0f, 8.0f, 58, 38, "switch01d.png", 2, "waveformSwitch" },
    { 0, 113.5f, 58.0f, 98, 112, "kb01d.png", 5, "selectViewKnob" },
    { 0, 200.0f, 61.0f, 90, 90, "kb02d.png", 63, "tuningKnob" },
    { 0, 262.75f, 61.0f, 90, 90, "kb03d.png", 63, "cutoffKnob" },
    { 0, 325.0f, 61.0f, 90, 90, "kb04d.png", 63, "resonanceKnob" },
    { 0, 387.0f, 61.0f, 90, 90, "kb05d.png", 63, "envmodKnob" },
    { 0, 449.0f, 61.0f, 90, 90, "kb06d.png", 63, "decayKnob" },
    { 0, 511.0f, 61.0f, 90, 90, "kb07d.png", 63, "accentKnob" },
    { 0, 596.0f, 57.0f, 112, 116, "kb08d.png", 63, "volumeKnob" },
    { 3, 515.0f, 8.0f, 38, 38, "selector01c.png", 3, "patternUpDown" },
    { 0, 586.0f, 3.0f, 60, 60, "skb01.png", 63, "driveKnob" },
    { 0, 621.5f, 3.0f, 60, 60, "skb02.png", 63, "distortionKnob" },
    { 0, 657.3f, 3.0f, 60, 60, "skb03.png", 63, "highpassKnob" },
};

// Type 2 always gets a two-frame switch and type 3 a three-frame rocker, whatever the row's frame
// count. Types 0, 1 and any unknown type get a plain bitmap slider. Types 3 and 5 get no range or
// style here.
std::unique_ptr<CBitmapSlider> createFrontWidget(const WidgetRow& row, juce::Image* strip)
{
    std::unique_ptr<CBitmapSlider> w;
    switch (row.type) {
        case 2: w = std::make_unique<CHorizontalSwitch>(strip, 2); break;
        case 3: w = std::make_unique<CBitmapRocker>(strip, 3); break;
        case 4: w = std::make_unique<CBitmapSticker>(strip, row.frames); break;
        case 5: w = std::make_unique<CMovieBitmap>(strip, row.frames); break;
        default: w = std::make_unique<CBitmapSlider>(strip, row.frames); break;
    }
    switch (row.type) {
        case 0:
        case 4:
            // Continuous 0–1 in steps of 0.001; a step of 1.0, as for types 1 and 2, allows only 0
            // or 1.
            w->setRange(0.0, 1.0, 0.001);
            w->setSliderStyle(juce::Slider::RotaryVerticalDrag);
            break;
        case 1:
            w->setRange(0.0, 1.0, 1.0);
            w->setSliderStyle(juce::Slider::RotaryHorizontalDrag);
            break;
        case 2:
            w->setRange(0.0, 1.0, 1.0);
            w->setSliderStyle(juce::Slider::LinearHorizontal);
            break;
        default: break;
    }
    w->paramIndex = kov3::parameterOfControl(row.name);
    // Row coordinates are truncated: 262.75 becomes 262.
    w->setBounds((int) row.x, (int) row.y, (int) row.w, (int) row.h);
    return w;
}

// ---------------------------------------------------------------- CBitmapSlider

CBitmapSlider::CBitmapSlider(juce::Image* strip, int frameCount, bool)
    : juce::Slider("Knob"), image(strip), frames(juce::jmax(1, frameCount))
{
    // frames is at least 1, so the division is defined. A strip 5670 pixels tall with 63 frames
    // gives 90-pixel frames.
    if (image != nullptr && image->isValid()) {
        frameWidth = image->getWidth();
        frameHeight = image->getHeight() / frames;
    }
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
}

bool CBitmapSlider::dragAllowed() const { return isEnabled(); }

void CBitmapSlider::mouseDown(const juce::MouseEvent& e)
{
    // The three input handlers pass events to the slider only while dragAllowed holds.
    if (dragAllowed()) juce::Slider::mouseDown(e);
}

void CBitmapSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (dragAllowed()) juce::Slider::mouseDrag(e);
}

void CBitmapSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (dragAllowed()) juce::Slider::mouseWheelMove(e, wheel);
}

int CBitmapSlider::frameIndex() const
{
    const double lo = getMinimum(), hi = getMaximum();
    if (hi <= lo) return 0;
    // Linear map truncated to a frame: 63 frames over 0–1 at value 0.5 gives (62*0.5) = 31. An
    // empty range gives frame 0.
    return juce::jlimit(0, frames - 1, (int) ((frames - 1) * (getValue() - lo) / (hi - lo)));
}

void CBitmapSlider::drawFrame(juce::Graphics& g, int frame, juce::Rectangle<float> target)
{
    if (image == nullptr || !image->isValid() || frameHeight <= 0) return;
    // Frame k is the band of rows from k*frameHeight, the strip's full width.
    const auto source = image->getClippedImage({ 0, frame * frameHeight, frameWidth, frameHeight });
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(source, target, juce::RectanglePlacement::stretchToFit);
}

void CBitmapSlider::paint(juce::Graphics& g)
{
    drawFrame(g, frameIndex(), getLocalBounds().toFloat());
    if (showText) {
        g.fillAll(juce::Colour(0x3c000000));
        g.setColour(juce::Colours::white);
        g.drawFittedText(text, getLocalBounds(), juce::Justification::centred, 1);
    }
}

// ---------------------------------------------------------------- variants

void CBitmapButton::mouseDown(const juce::MouseEvent&)
{
    // Each press flips the value between 0 and 1; the slider's own drag handling is not used.
    setValue(getValue() < 0.5 ? 1.0 : 0.0, juce::sendNotificationAsync);
    repaint();
}

void CBitmapRocker::moveTo(double newPosition)
{
    // The listener and repaint fire only on a real change, while setValue runs on every call.
    if (newPosition != position) {
        previousPosition = position;
        position = newPosition;
        if (listener != nullptr) listener->valueChanged(tag, (float) newPosition);
        repaint();
    }
    setValue(position, juce::sendNotificationAsync);
}

// The upper half selects 0 and the lower half 2; release or leaving springs back to the centre
// value 1.
void CBitmapRocker::mouseDown(const juce::MouseEvent& e) { moveTo(e.y < getHeight() / 2 ? 0.0 : 2.0); }
void CBitmapRocker::mouseDrag(const juce::MouseEvent& e) { moveTo(e.y < getHeight() / 2 ? 0.0 : 2.0); }
void CBitmapRocker::mouseUp(const juce::MouseEvent&) { moveTo(1.0); }
void CBitmapRocker::mouseExit(const juce::MouseEvent&) { moveTo(1.0); }

void CBitmapRocker::paint(juce::Graphics& g)
{
    int frame = (int) position;
    // With neutralFirst, positions 0 and 1 swap frames, so the centre draws frame 0; position 2 is
    // unchanged.
    if (neutralFirst && frame < 2) frame = 1 - frame;
    drawFrame(g, juce::jlimit(0, frames - 1, frame), getLocalBounds().toFloat());
}

void CBitmapSticker::mouseDown(const juce::MouseEvent& e)
{
    downPosition = e.getPosition();
    // The value is 1 while the sticker is held and 0 after release. A drag moves the component by
    // the offset from the press point.
    setValue(1.0, juce::sendNotificationAsync);
}

void CBitmapSticker::mouseDrag(const juce::MouseEvent& e)
{
    setTopLeftPosition(getPosition() + (e.getPosition() - downPosition));
    repaint();
}

void CBitmapSticker::mouseUp(const juce::MouseEvent&) { setValue(0.0, juce::sendNotificationAsync); }

void CBitmapSticker::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Wheel movement adds directly to zoom, clamped to 0.1–100.
    zoom = juce::jlimit(0.1f, 100.0f, zoom + wheel.deltaY);
    repaint();
}

void CBitmapSticker::paint(juce::Graphics& g)
{
    // Drawn from the top-left at 0.75*zoom of the component size: zoom 1 gives 75%.
    drawFrame(g, frameIndex(), { 0.0f, 0.0f, getWidth() * zoom * 0.75f, getHeight() * zoom * 0.75f });
}

void CMovieBitmap::paint(juce::Graphics& g)
{
    // Hidden at values of 0 or below. Without an image, a red ellipse is drawn from dot, shifted
    // from parent to local coordinates and inset by 1 pixel.
    if (getValue() <= 0.0) return;
    if (image != nullptr && image->isValid()) {
        drawFrame(g, 0, getLocalBounds().toFloat());
        return;
    }
    g.setColour(juce::Colour(0xffff0000));
    g.fillEllipse(dot[0] - (float) getX() + 1.0f, dot[1] - (float) getY() + 1.0f, juce::jmax(dot[2] - 2.0f, 0.0f),
                  juce::jmax(dot[3] - 2.0f, 0.0f));
}

// ---------------------------------------------------------------- vector controls

namespace kov3ui {

void paintSimpleKnob(juce::Graphics& g, juce::Rectangle<float> r, float value, int ticks, bool enabled,
                     float hover, float s, float thickness)
{
    // Disabled knobs draw at half alpha; hover lifts the ring's alpha from 150 toward 190.
    const float a = enabled ? 1.0f : 0.5f;
    const juce::Colour view(220, 230, 255);
    g.setColour(view.withAlpha((juce::uint8) (int) ((hover * 40.0f + 150.0f) * a)));
    g.drawEllipse(r, thickness);
    const float cx = r.getCentreX(), cy = r.getCentreY();
    // The angle falls linearly with value: 0 gives 4.19 rad, 1 gives about -1.05 rad. Because y is
    // subtracted, a falling angle turns clockwise on screen. The pointer runs from 5 to 15 pixels
    // out.
    const float phi = value * -5.2359877f + 4.1887903f;
    g.setColour(view.withAlpha((juce::uint8) (int) (255.0f * a)));
    g.drawLine(cx + std::cos(phi) * 5.0f * s, cy - std::sin(phi) * 5.0f * s, cx + std::cos(phi) * 15.0f * s,
               cy - std::sin(phi) * 15.0f * s, thickness);
    for (int i = 0; i < ticks; ++i) {
        // Ticks spread over the same arc; a single tick sits at the value-0 angle. Every fourth is
        // major, so 25 ticks have 7 majors.
        const float p = ticks > 1 ? (float) i / (float) (ticks - 1) * -5.2359877f + 4.1887903f : 4.1887903f;
        const bool major = i % 4 == 0;
        const float outer = (major ? 22.0f : 21.0f) * s;
        g.setColour(view.withAlpha((juce::uint8) (int) ((major ? 250.0f : 150.0f) * a)));
        g.drawLine(cx + std::cos(p) * 17.0f * s, cy - std::sin(p) * 17.0f * s, cx + std::cos(p) * outer,
                   cy - std::sin(p) * outer, thickness);
    }
}

}

CustomKnob::CustomKnob(const juce::String& name) : ResizeableSlider(name)
{
    setComponentID(name);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
}

void CustomKnob::mouseEnter(const juce::MouseEvent& e) { hover = 1.0f; repaint(); ResizeableSlider::mouseEnter(e); }
void CustomKnob::mouseExit(const juce::MouseEvent& e) { hover = 0.0f; repaint(); ResizeableSlider::mouseExit(e); }

void CustomKnob::paint(juce::Graphics& g)
{
    const double lo = getMinimum(), hi = getMaximum();
    // Normalised to 0–1, or 0 for an empty range.
    const float v = hi > lo ? (float) ((getValue() - lo) / (hi - lo)) : 0.0f;
    kov3ui::paintSimpleKnob(g, getLocalBounds().toFloat(), v, 25, enabled, hover, scale, lineThickness);
    if (!enabled) {
        g.setColour(juce::Colour(0x80000000));
        // The disabled shade covers the width less 10 pixels on each side.
        g.fillRect(10, 0, getWidth() - 20, getHeight());
    }
}

void CustomSlider::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour(juce::Colour(220, 230, 255).withAlpha((juce::uint8) (int) (hover * 40.0f + 150.0f)));
    g.drawRoundedRectangle(r, 4.0f, lineThickness);
    const float v = (float) getValue();
    const float d = r.getHeight();
    // The value is read as a position index: width 100, ball 20 and 5 positions put value 2 at
    // left = 80/4*2 = 40. jmax avoids dividing by zero when positions is 1 or less.
    const float left = (r.getWidth() - d) / (float) juce::jmax(1, positions - 1) * v;
    g.setColour(juce::Colour(0xfadce6ff));
    g.fillEllipse(left, 0.0f, d, d);
    const int position = juce::jlimit(0, juce::jmax(0, positions - 1), (int) std::lround(v * (positions - 1)));
    if (position < positionNames.size()) {
        // The name fills the part of the box the ball leaves free.
        const auto free = left > d ? juce::Rectangle<float>(0.0f, 0.0f, left, d) : juce::Rectangle<float>(left + d, 0.0f, r.getWidth() - left - d, d);
        g.setColour(juce::Colour(0xfadce6ff));
        g.setFont(d * 0.75f);
        // One line, shrunk to no less than 0.8 of the font size to fit.
        g.drawFittedText(positionNames[position], free.toNearestInt(), juce::Justification::centred, 1, 0.8f);
        return;
    }
    // Without a name for the position, the ball shows the 1-based number: value 2 shows "3".
    g.setColour(juce::Colours::black);
    g.drawText(juce::String((int) v + 1), juce::Rectangle<float>(left, 0.0f, d, d), juce::Justification::centred,
               false);
}
