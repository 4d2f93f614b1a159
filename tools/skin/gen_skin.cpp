// Draws the default skin "KOV3-SilverBox-2": the panel background and
// overlay, every film strip of the front-panel widgets, the classic view's
// switchboard, the credits logo and the easter-egg sprite, and writes the
// skin text file beside them.
//   gen_skin OUTPUT_DIR
// Everything is vector drawing through juce::Graphics with the software
// renderer and the project's stroke font, and the only noise comes from a
// fixed-seed LCG, so two runs write the same bytes on any machine.
#include "editor/VectorFont.h"
#include <juce_graphics/juce_graphics.h>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

using juce::AffineTransform;
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::PathStrokeType;
using juce::Point;
using juce::String;

namespace {

constexpr float pi = juce::MathConstants<float>::pi;

// ---------------------------------------------------------------- basics

struct Lcg {
    // The whole generator state, a 32-bit word; seeding it with the same value always replays the
    // same sequence, which is what makes every output image repeatable.
    juce::uint32 state;
    explicit Lcg(juce::uint32 seed) : state(seed) {}
    juce::uint32 next()
    {
        // Unsigned arithmetic wraps, so this multiply-add is taken modulo 2^32. Dropping the low 8
        // bits leaves a 24-bit value in [0, 16777215]; signedUnit divides that by 2^23, so 0 maps
        // to -1 and 16777215 maps to just under 1.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Uniform in [-1, 1).
    float signedUnit() { return (float) next() / 8388608.0f - 1.0f; }
};

// Cleared, fully transparent ARGB image backed by the software image type, so every drawing call
// in this tool goes through JUCE's software renderer on every platform.
Image makeImage(int w, int h)
{
    return Image(Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Writes one PNG and returns false if the stream cannot be opened or the encoder fails.
bool writePng(const Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file. Deleting first keeps a shorter new PNG from
    // leaving stale bytes of the old file after its end.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk()) return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}

// Direction of a knob angle measured clockwise from 12 o'clock (screen y down).
Point<float> dir(float degrees)
{
    // Worked values: 0 gives (0, -1), straight up; 90 gives (1, 0); the knob start of -150 gives
    // about (-0.5, 0.866), down and to the left, because screen y grows downward.
    const float a = degrees * pi / 180.0f;
    return { std::sin(a), -std::cos(a) };
}

// Curved joints and rounded end caps give pointers, ticks and hand lettering soft ends. The caps
// reach half the thickness past each end point.
PathStrokeType roundStroke(float thickness)
{
    return PathStrokeType(thickness, PathStrokeType::curved, PathStrokeType::rounded);
}

// Strokes one straight segment with rounded caps. Pointers, ridges, ticks and screw slots are all
// drawn this way.
void line(Graphics& g, Point<float> a, Point<float> b, float thickness)
{
    Path p;
    p.startNewSubPath(a);
    p.lineTo(b);
    g.strokePath(p, roundStroke(thickness));
}

// ---------------------------------------------------------------- text

enum class Align { left, centre, right };

// The baseline of simplexTextPath, taken from the foot of a capital H.
float fontBaseline()
{
    // Measured once on the first call and reused after that. Every glyph is shifted up by this
    // amount so that text paths have their baseline at y = 0.
    static const float y = kov3ui::simplexTextPath("H").getBounds().getBottom();
    return y;
}

// A line of stroke-font text in font units, baseline at 0. Panel print is
// set a little tighter than the font's own advances (each gives up `track`
// units) and word spaces are narrower, so captions fit between the knobs.
Path textPath(const String& text, float track)
{
    // Characters are laid out one at a time so the spacing can be set here instead of by the font.
    // The pen x only grows, and each glyph is moved to it and raised onto the zero baseline.
    Path p;
    float x = 0;
    for (auto c : text) {
        const String one = String::charToString(c);
        Path glyph = kov3ui::simplexTextPath(one);
        glyph.applyTransform(AffineTransform::translation(x, -fontBaseline()));
        p.addPath(glyph);
        const float advance = kov3ui::simplexTextWidth(one);
        // A space advances 60% of its own width. Any other character gives up `track` units; with
        // track 1, an advance of 20 moves the pen 19.
        x += c == ' ' ? advance * 0.6f : advance - track;
    }
    return p;
}

// Sizes are in the caller's drawing units (panel base units, view units or pixels), except track,
// which is in font units before scaling.
struct TextStyle {
    float cap = 7;        // height of a capital
    float thickness = 1;  // stroke width, same units as cap
    float track = 1;      // font units taken from each advance
    float squeeze = 1;    // horizontal scale
    Align align = Align::centre;
};

// The outline of a text placed with its baseline at y; x is the left end,
// centre or right end of its ink as `align` says. Returns the path in the
// caller's units, ready to stroke.
Path placedText(const String& text, float x, float y, const TextStyle& st, float rotationDeg = 0)
{
    // Steps in order: scale from font units, measure the ink, shift for alignment, then rotate
    // about the anchor and move it to (x, y). Rotating after the shift makes the text turn about
    // its aligned end or centre.
    Path p = textPath(text, st.track);
    // A capital 21 font units tall comes out `cap` high. Cap 7 gives a scale of 1/3, and squeeze
    // 0.85 then makes the horizontal scale about 0.283.
    const float size = st.cap / 21.0f;
    p.applyTransform(AffineTransform::scale(size * st.squeeze, size));
    const auto b = p.getBounds();
    // Alignment uses the ink bounds, not the advances, so the first glyph's side bearing and the
    // last glyph's trailing advance do not offset the text.
    float dx = -b.getX();
    if (st.align == Align::centre) dx -= b.getWidth() * 0.5f;
    if (st.align == Align::right) dx -= b.getWidth();
    p.applyTransform(AffineTransform::translation(dx, 0)
                         .rotated(rotationDeg * pi / 180.0f)
                         .translated(x, y));
    return p;
}

void drawText(Graphics& g, const String& text, float x, float y, const TextStyle& st,
              float rotationDeg = 0)
{
    // Stroke width is taken straight from the style, in the same units as the placed path.
    g.strokePath(placedText(text, x, y, st, rotationDeg), roundStroke(st.thickness));
}

float textWidth(const String& text, const TextStyle& st)
{
    // Ink width at the style's size and squeeze, with the stroke's own width left out. Position
    // and alignment do not change it, so the text is placed at the origin.
    return placedText(text, 0, 0, st).getBounds().getWidth();
}

// ---------------------------------------------------------------- panel geometry
// Base units of the 754 × 276 panel; images are drawn at twice that.

constexpr int panelW = 754, panelH = 276, panelScale = 2;

// Rectangle in panel base units, top-left corner plus size.
struct Box { float x, y, w, h; };

// The text display ends at x = 460, exactly where the number display begins, so the background and
// overlay can treat both as one glass from 244 to 511.
const Box textDisplay { 244, 6, 216, 25 };
const Box numberDisplay { 460, 6, 51, 25 };
const Box statusLamp { 567.4f, 15.5f, 7, 7 };
const Box viewScreen { 66, 130, 622, 137 };
const Box logoArea { 20, 55, 84, 43 };
const Box menuArea { 6, 6, 20, 20 };

// Widget rows: base position and frame size in pixels (twice the base size).
struct Widget { const char* file; int frames; int w, h; float x, y; };

// Frame sizes are in image pixels, twice the base size, while x and y are in base units. For
// example, the sticker covers 108 × 98 base units from (649, 47).
const Widget stickerW { "sticker.png", 1, 216, 196, 649, 47 };
const Widget switchW { "switch01d.png", 2, 58, 38, 175, 8 };
const Widget selectorW { "kb01d.png", 5, 98, 112, 113.5f, 58 };
const Widget mainKnobs[6] = {
    { "kb02d.png", 63, 90, 90, 200, 61 },    { "kb03d.png", 63, 90, 90, 262.75f, 61 },
    { "kb04d.png", 63, 90, 90, 325, 61 },    { "kb05d.png", 63, 90, 90, 387, 61 },
    { "kb06d.png", 63, 90, 90, 449, 61 },    { "kb07d.png", 63, 90, 90, 511, 61 },
};
// One caption per entry of mainKnobs, in the same order.
const char* const mainKnobNames[6] = { "TUNING", "CUT OFF FREQ", "RESONANCE", "ENV MOD", "DECAY", "ACCENT" };
const Widget volumeW { "kb08d.png", 63, 112, 116, 596, 57 };
const Widget rockerW { "selector01c.png", 3, 38, 38, 515, 8 };
const Widget smallKnobs[3] = {
    { "skb01.png", 63, 60, 60, 586, 3 },
    { "skb02.png", 63, 60, 60, 621.5f, 3 },
    { "skb03.png", 63, 60, 60, 657.3f, 3 },
};
const char* const smallKnobNames[3] = { "DRIVE", "DISTORTION", "HIGHPASS" };

// Halving a pixel size gives base units, and halving again gives the middle, hence 0.25. Example:
// kb02d at (200, 61), 90 × 90 pixels, is centred at (222.5, 83.5).
Point<float> centreOf(const Widget& w)
{
    return { w.x + w.w * 0.25f, w.y + w.h * 0.25f };
}

// Knob arcs, in degrees clockwise from 12 o'clock.
constexpr float knobStart = -150, knobSweep = 300;
// The selector turns from 12 o'clock to 4 o'clock, leaving the left side to the word-mark.
constexpr float selectorStart = 0, selectorStep = 30;
// One name per selector frame. Frame k sits at 30k degrees, so the five names run from 12 o'clock
// to 120 degrees.
const char* const viewNames[5] = { "CLASSIC", "PATTERN", "ANALYZER", "RANDOM", "SETUP" };

// Radii in base units of the drawn knobs (the strips and the printed scales
// around them have to agree).
constexpr float mainKnobRadius = 18, volumeRadius = 23.5f, smallKnobRadius = 12, selectorRadius = 18;

// ---------------------------------------------------------------- colours

const Colour ink { 34, 36, 42 };            // printed captions on the metal
// Used for the word-mark's "x" and its wave on the panel print.
const Colour accentInk { 196, 72, 28 };     // the orange-red of the word-mark
// Also used as the fill of the view screen window in the background.
const Colour screenColour { 13, 15, 21 };   // view screen and display glass
const Colour capBlack { 20, 21, 24 };

// ---------------------------------------------------------------- knobs

struct KnobLook {
    // A default Colour is transparent black, and drawKnob skips the ring whenever the colour is
    // transparent, so the plain knobs get no ring.
    Colour ring = Colour();   // optional thin colour ring on the cap
    // Number of knurl ridges around the skirt. With 36 they are 10 degrees apart.
    int ridges = 36;
};

// A dark knob seen from above at `angle` degrees: soft contact shadow,
// knurled skirt that turns with the pointer, a cap lit from the upper left.
void drawKnob(Graphics& g, Point<float> c, float r, float angle, const KnobLook& look)
{
    // Contact shadow: stacked low-alpha discs fall off smoothly.
    for (int i = 6; i >= 0; --i) {
        // The discs go from largest (1.12 r) to smallest and each adds 8% black. The middle,
        // covered by all seven, is darkest and the outer fringe gets one layer. The shift of 0.05
        // r moves the shadow downward.
        const float rr = r * (1.0f + 0.02f * (float) i);
        g.setColour(Colour(0, 0, 0).withAlpha(0.08f));
        g.fillEllipse(c.x - rr, c.y - rr + r * 0.05f, rr * 2, rr * 2);
    }

    // Skirt with ridges.
    g.setColour(Colour(16, 17, 19));
    g.fillEllipse(c.x - r, c.y - r, r * 2, r * 2);
    for (int i = 0; i < look.ridges; ++i) {
        // Ridge i sits at the pointer angle plus its share of the full turn, so the knurling
        // rotates with the pointer from frame to frame.
        const auto d = dir(angle + 360.0f * (float) i / (float) look.ridges);
        g.setColour(Colour(62, 64, 70));
        line(g, c + d * (r * 0.80f), c + d * (r * 0.95f), r * 0.045f);
    }
    {
        // Linear gradient from a light upper-left to a dark lower-right, laid over the skirt so
        // the ridges are shaded with it.
        juce::ColourGradient light(Colour(255, 255, 255).withAlpha(0.20f), c.x - r * 0.5f, c.y - r,
                                   Colour(0, 0, 0).withAlpha(0.35f), c.x + r * 0.4f, c.y + r, false);
        g.setGradientFill(light);
        g.fillEllipse(c.x - r, c.y - r, r * 2, r * 2);
    }
    g.setColour(Colour(0, 0, 0).withAlpha(0.6f));
    g.drawEllipse(c.x - r, c.y - r, r * 2, r * 2, r * 0.03f);

    // Cap.
    const float cr = r * 0.76f;
    // This cap shadow is slightly wider (2.08 cr) and taller (2.12 cr) than the cap and starts at
    // the same top, so it shows mostly as a dark lip below the cap.
    g.setColour(Colour(0, 0, 0).withAlpha(0.45f));
    g.fillEllipse(c.x - cr * 1.04f, c.y - cr * 1.0f, cr * 2.08f, cr * 2.12f);
    {
        // Radial gradient centred up and to the left of the middle, so the cap reads as domed and
        // lit from the upper left.
        juce::ColourGradient cap(Colour(74, 76, 82), c.x - cr * 0.35f, c.y - cr * 0.45f,
                                 capBlack, c.x + cr * 0.7f, c.y + cr * 0.8f, true);
        g.setGradientFill(cap);
        g.fillEllipse(c.x - cr, c.y - cr, cr * 2, cr * 2);
    }
    {
        // A stroked ring whose gradient fades out a little below the centre, so only the upper arc
        // of the cap's edge catches light.
        juce::ColourGradient rim(Colour(255, 255, 255).withAlpha(0.35f), c.x, c.y - cr,
                                 Colour(255, 255, 255).withAlpha(0.0f), c.x, c.y + cr * 0.3f, false);
        g.setGradientFill(rim);
        g.drawEllipse(c.x - cr, c.y - cr, cr * 2, cr * 2, r * 0.035f);
    }
    if (!look.ring.isTransparent()) {
        g.setColour(look.ring);
        const float rr = cr * 0.9f;
        g.drawEllipse(c.x - rr, c.y - rr, rr * 2, rr * 2, r * 0.05f);
    }

    // Pointer: a dark bed under a light line so it reads on any frame.
    const auto d = dir(angle);
    // The dark bed is wider and reaches slightly further in both directions than the light line
    // drawn over it, leaving a dark outline on every side.
    g.setColour(Colour(0, 0, 0).withAlpha(0.5f));
    line(g, c + d * (r * 0.28f), c + d * (r * 0.97f), r * 0.15f);
    g.setColour(Colour(246, 244, 236));
    line(g, c + d * (r * 0.30f), c + d * (r * 0.95f), r * 0.085f);
}

// Frames are stacked vertically; frame f fills rows f·h to (f+1)·h, and its angle grows linearly
// over the 300-degree arc. With 63 frames, frame 0 is at -150 degrees, frame 31 at 0 (12 o'clock)
// and frame 62 at +150. radiusPx is in strip pixels.
Image knobStrip(int w, int h, int frames, float radiusPx, const KnobLook& look)
{
    Image strip = makeImage(w, h * frames);
    Graphics g(strip);
    for (int f = 0; f < frames; ++f) {
        // Dividing by frames - 1 makes the first and last frames land exactly on the ends of the
        // arc.
        const float v = (float) f / (float) (frames - 1);
        drawKnob(g, { w * 0.5f, h * 0.5f + (float) (f * h) }, radiusPx, knobStart + knobSweep * v, look);
    }
    return strip;
}

// The view selector: a dark base disc with a tapered pointer bar on top.
Image selectorStrip()
{
    const int w = selectorW.w, h = selectorW.h;
    Image strip = makeImage(w, h * selectorW.frames);
    Graphics g(strip);
    // 18 base units at the panel's scale of two gives 36 pixels per frame.
    const float r = selectorRadius * panelScale;
    for (int f = 0; f < selectorW.frames; ++f) {
        const Point<float> c { w * 0.5f, h * 0.5f + (float) (f * h) };
        // The five frames sit at 0, 30, 60, 90 and 120 degrees.
        const float angle = selectorStart + selectorStep * (float) f;
        for (int i = 6; i >= 0; --i) {
            // The stacked shadow runs from 0.9 r to 1.14 r at 7% black per disc and is shifted
            // down by 0.08 r.
            const float rr = r * (0.9f + 0.04f * (float) i);
            g.setColour(Colour(0, 0, 0).withAlpha(0.07f));
            g.fillEllipse(c.x - rr, c.y - rr + r * 0.08f, rr * 2, rr * 2);
        }
        {
            // The base disc has radius 0.86 r, while the bar reaches out to 1.2 r, so the bar's
            // nose hangs over the disc's edge.
            juce::ColourGradient base(Colour(58, 60, 66), c.x - r * 0.3f, c.y - r * 0.4f,
                                      Colour(14, 15, 17), c.x + r * 0.8f, c.y + r * 0.8f, true);
            g.setGradientFill(base);
            g.fillEllipse(c.x - r * 0.86f, c.y - r * 0.86f, r * 1.72f, r * 1.72f);
        }
        // Bar: wide at the tail, narrow at the nose, drawn around the centre then turned.
        Path bar;
        // The bar is built pointing up (negative y) around the origin: a 0.6 r wide tail at +0.8
        // r, narrowing to 0.32 r at -1.08 r, with a quadratic nose that bends towards -1.2 r.
        bar.startNewSubPath(-r * 0.30f, r * 0.80f);
        bar.lineTo(r * 0.30f, r * 0.80f);
        bar.lineTo(r * 0.16f, -r * 1.08f);
        bar.quadraticTo(0, -r * 1.20f, -r * 0.16f, -r * 1.08f);
        bar.closeSubPath();
        // A JUCE rotation by angle a sends (0, -1) to (sin a, -cos a), the same as dir, so the
        // turned bar and the white pointer line drawn later point the same way.
        const auto turn = AffineTransform::rotation(angle * pi / 180.0f).translated(c.x, c.y);
        Path placed = bar;
        placed.applyTransform(turn);
        Path shadow = bar;
        // Same turned path moved down 0.06 r and filled first, so it shows as a shadow below the
        // bar.
        shadow.applyTransform(turn.translated(0, r * 0.06f));
        g.setColour(Colour(0, 0, 0).withAlpha(0.55f));
        g.fillPath(shadow);
        {
            juce::ColourGradient body(Colour(70, 72, 78), c.x - r * 0.5f, c.y - r,
                                      Colour(18, 19, 22), c.x + r * 0.5f, c.y + r, false);
            g.setGradientFill(body);
            g.fillPath(placed);
        }
        // Thin light outline along the bar's edge.
        g.setColour(Colour(255, 255, 255).withAlpha(0.22f));
        g.strokePath(placed, PathStrokeType(r * 0.03f));
        const auto d = dir(angle);
        g.setColour(Colour(246, 244, 236));
        // The pointer line runs from 0.35 r out to the disc-free end of the bar at 1.0 r.
        line(g, c + d * (r * 0.35f), c + d * (r * 1.0f), r * 0.09f);
    }
    return strip;
}

// ---------------------------------------------------------------- switch and rocker

Image switchStrip()
{
    // Two 58 × 38 pixel frames, identical except for which end the lever leans to.
    const int w = switchW.w, h = switchW.h;
    Image strip = makeImage(w, h * 2);
    Graphics g(strip);
    for (int f = 0; f < 2; ++f) {
        const float oy = (float) (f * h);
        // Mounting plate.
        const juce::Rectangle<float> plate(2, oy + 2, (float) w - 4, (float) h - 4);
        g.setColour(Colour(0, 0, 0).withAlpha(0.3f));
        g.fillRoundedRectangle(plate.translated(0, 1.5f), 7);
        juce::ColourGradient metal(Colour(232, 233, 236), 0, oy + 2, Colour(150, 152, 158), 0, oy + h - 2, false);
        g.setGradientFill(metal);
        g.fillRoundedRectangle(plate, 7);
        g.setColour(Colour(90, 92, 98));
        g.drawRoundedRectangle(plate, 7, 1);
        // Slot.
        const juce::Rectangle<float> slot(10, oy + h * 0.5f - 5, (float) w - 20, 10);
        g.setColour(Colour(12, 13, 16));
        g.fillRoundedRectangle(slot, 5);
        g.setColour(Colour(255, 255, 255).withAlpha(0.5f));
        // A light line just under the slot gives it a lit lower lip.
        g.drawLine(slot.getX() + 4, slot.getBottom() + 0.8f, slot.getRight() - 4, slot.getBottom() + 0.8f, 1);
        // Lever: a chrome bat seen from above, leaning to one side.
        const float cx = w * 0.5f, cy = oy + h * 0.5f;
        // Frame 0 puts the ball at x = 12 on the left and frame 1 at x = 46 on the right. The sign
        // s turns the lever's wide end back 4 pixels towards the centre, inside the ball.
        const float tip = f == 0 ? 12.0f : (float) w - 12.0f;
        const float s = f == 0 ? -1.0f : 1.0f;
        Path lever;
        // A trapezoid 6.4 pixels tall at the centre and 10 tall near the tip, so the lever widens
        // towards the ball.
        lever.startNewSubPath(cx, cy - 3.2f);
        lever.lineTo(tip - s * 4, cy - 5);
        lever.lineTo(tip - s * 4, cy + 5);
        lever.lineTo(cx, cy + 3.2f);
        lever.closeSubPath();
        g.setColour(Colour(0, 0, 0).withAlpha(0.4f));
        g.fillPath(lever, AffineTransform::translation(0, 2));
        // Vertical chrome gradient with an extra stop at 0.45. It stays set after filling the
        // lever, so the ball at the tip is filled with it too.
        juce::ColourGradient chrome(Colour(250, 250, 252), 0, cy - 5, Colour(120, 122, 130), 0, cy + 5, false);
        chrome.addColour(0.45, Colour(205, 207, 212));
        g.setGradientFill(chrome);
        g.fillPath(lever);
        g.fillEllipse(tip - 6.5f, cy - 6.5f, 13, 13);
        g.setColour(Colour(70, 72, 78));
        g.strokePath(lever, PathStrokeType(0.8f));
        g.drawEllipse(tip - 6.5f, cy - 6.5f, 13, 13, 0.8f);
        g.setColour(Colour(255, 255, 255).withAlpha(0.9f));
        // Small white spot up and to the left on the ball as a specular glint.
        g.fillEllipse(tip - 4, cy - 4.5f, 4, 3);
    }
    return strip;
}

// Frame 0 at rest, 1 upper half pressed, 2 lower half pressed.
Image rockerStrip()
{
    // Three 38 × 38 pixel frames. Each has a dark bezel, then two cap halves split at a seam.
    const int w = rockerW.w, h = rockerW.h;
    Image strip = makeImage(w, h * 3);
    Graphics g(strip);
    for (int f = 0; f < 3; ++f) {
        const float oy = (float) (f * h);
        const juce::Rectangle<float> bezel(1, oy + 1, (float) w - 2, (float) h - 2);
        g.setColour(Colour(10, 11, 13));
        g.fillRoundedRectangle(bezel, 5);
        // The cap is inset 3 pixels from the bezel, leaving a dark border around it.
        const juce::Rectangle<float> cap = bezel.reduced(3);
        // The pressed half sinks: its gradient darkens and the seam shifts towards it.
        const float seam = cap.getCentreY() + (f == 1 ? -2.0f : f == 2 ? 2.0f : 0.0f);
        // The upper half runs from the cap's top to the seam and the lower half from the seam to
        // the cap's bottom. On frame 1 the seam sits 2 pixels above the middle, which makes the
        // pressed upper half shorter.
        auto half = [&](bool upper, bool pressed) {
            juce::Rectangle<float> r = upper ? cap.withBottom(seam) : cap.withTop(seam);
            const Colour hi = pressed ? Colour(26, 27, 31) : Colour(92, 95, 104);
            const Colour lo = pressed ? Colour(14, 15, 18) : Colour(38, 40, 46);
            // The upper half shades from hi down to lo. The lower half shades from a brightened lo
            // to a darkened hi, so light appears to fall on the two halves from opposite sides of
            // the seam.
            juce::ColourGradient grad(upper ? hi : lo.brighter(0.2f), 0, r.getY(),
                                      upper ? lo : hi.darker(0.3f), 0, r.getBottom(), false);
            g.setGradientFill(grad);
            g.fillRoundedRectangle(r, 3);
            // Arrow.
            const float ax = r.getCentreX(), ay = r.getCentreY() + (pressed ? 0.8f : 0.0f);
            Path arrow;
            // Upper triangle has its apex above (pointing up); the lower one points down.
            if (upper) arrow.addTriangle(ax - 5, ay + 2.5f, ax + 5, ay + 2.5f, ax, ay - 3.5f);
            else arrow.addTriangle(ax - 5, ay - 2.5f, ax + 5, ay - 2.5f, ax, ay + 3.5f);
            // A pressed half lights its arrow.
            g.setColour(pressed ? Colour(255, 176, 64) : Colour(236, 236, 232));
            g.fillPath(arrow);
        };
        // Frame 0 calls both halves unpressed. Frames 1 and 2 press only the upper or only the
        // lower half.
        half(true, f == 1);
        half(false, f == 2);
        g.setColour(Colour(0, 0, 0).withAlpha(0.8f));
        // Drawn after both halves so the dark line covers their join.
        g.drawLine(cap.getX() + 1, seam, cap.getRight() - 1, seam, 1.2f);
    }
    return strip;
}

// ---------------------------------------------------------------- background

void brushedMetal(Image& image)
{
    // Writes every pixel directly and overwrites the image, so it has to run before any Graphics
    // drawing on the same image. The random draws happen in a fixed order: all row tones, then one
    // noise value per pixel, row by row.
    const int w = image.getWidth(), h = image.getHeight();
    Lcg rng(0x5eedb055u);
    std::vector<float> rowTone((size_t) h);
    for (auto& t : rowTone) t = rng.signedUnit();
    // Neighbouring rows share some tone, like real brushing marks.
    std::vector<float> smoothRows((size_t) h);
    for (int y = 0; y < h; ++y) {
        float s = 0;
        // Three-row box average with clamped edges. Row 0 averages row 0 twice with row 1.
        for (int k = -1; k <= 1; ++k) s += rowTone[(size_t) juce::jlimit(0, h - 1, y + k)];
        smoothRows[(size_t) y] = s / 3.0f;
    }
    // acc is a prefix sum with one extra slot: acc[x] holds the sum of noise[0..x-1]. Any window
    // sum then costs one subtraction.
    std::vector<float> noise((size_t) w), acc((size_t) w + 1);
    const int run = 48;
    Image::BitmapData px(image, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y) {
        for (auto& n : noise) n = rng.signedUnit();
        acc[0] = 0;
        for (int x = 0; x < w; ++x) acc[(size_t) x + 1] = acc[(size_t) x] + noise[(size_t) x];
        // t runs from 0 on the top row to 1 on the bottom row, so the base grey falls from 214 to
        // 188.
        const float t = (float) y / (float) (h - 1);
        const float base = 214.0f - 26.0f * t;
        for (int x = 0; x < w; ++x) {
            // The window [x-24, x+24) is clipped to the image. The sum of n uniform values spreads
            // like sqrt(n), so dividing by sqrt(n) keeps streak strength steady at the edges.
            // Example: x = 0 sums 24 values and divides by about 4.9; a middle pixel sums 48 and
            // divides by about 6.9.
            const int a = juce::jmax(0, x - run / 2), b = juce::jmin(w, x + run / 2);
            const float streak = (acc[(size_t) b] - acc[(size_t) a]) / std::sqrt((float) (b - a));
            const float fine = noise[(size_t) x] * 1.6f;
            const float v = base + 5.0f * smoothRows[(size_t) y] + 3.2f * streak + fine;
            // Rounds and clamps to 0..255 for each channel. Green gets +1 and blue +5, so v = 200
            // becomes (200, 201, 205), a slightly cool grey.
            auto channel = [v](float lift) { return (juce::uint8) juce::jlimit(0, 255, (int) std::lround(v + lift)); };
            px.setPixelColour(x, y, Colour(channel(0), channel(1), channel(5)));
        }
    }
}

// A dark window sunk into the panel: shadowed top-left inner edge, a light
// chamfer below and right.
void recessedWindow(Graphics& g, juce::Rectangle<float> r, float corner, Colour fill)
{
    // A white copy moved 0.5 right and 0.6 down is covered by the grey rim at the true position,
    // leaving a light sliver only along the bottom and right. After the fill, an inner shadow
    // fades over min(8, 0.4·h); the 25-unit-tall displays get 8, and a 10-unit window would get 4.
    const auto outer = r.expanded(1.6f);
    g.setColour(Colour(255, 255, 255).withAlpha(0.55f));
    g.fillRoundedRectangle(outer.translated(0.5f, 0.6f), corner + 1.2f);
    g.setColour(Colour(80, 82, 88));
    g.fillRoundedRectangle(outer, corner + 1.2f);
    g.setColour(fill);
    g.fillRoundedRectangle(r, corner);
    juce::ColourGradient inner(Colour(0, 0, 0).withAlpha(0.55f), 0, r.getY(),
                               Colour(0, 0, 0).withAlpha(0.0f), 0, r.getY() + juce::jmin(8.0f, r.getHeight() * 0.4f), false);
    g.setGradientFill(inner);
    g.fillRoundedRectangle(r, corner);
}

// Ticks are evenly spread over the knob arc. The first, last and middle (index ticks/2) ones are
// major: longer and 1.3 times thicker. With 11 ticks they are 30 degrees apart, and index 5 lands
// at 12 o'clock.
void tickScale(Graphics& g, Point<float> c, float r0, float r1, float rLong, int ticks, float thickness)
{
    for (int i = 0; i < ticks; ++i) {
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        const auto d = dir(knobStart + knobSweep * (float) i / (float) (ticks - 1));
        line(g, c + d * r0, c + d * (major ? rLong : r1), major ? thickness * 1.3f : thickness);
    }
}

// A single-cycle waveform sketch: resonant saw, the instrument's signature.
Path acidWave(float x, float y, float w, float h, int cycles)
{
    // Samples 241 points over the full width whatever the cycle count; with 4 cycles each cycle
    // spans 60 samples. Each period is a falling ramp from +0.75 to -0.75 plus a ring of three
    // sine periods that dies away exponentially. y is subtracted because screen y grows downward,
    // so v = 0.75 draws 0.375·h above y.
    Path p;
    const int steps = 240;
    for (int i = 0; i <= steps; ++i) {
        const float t = (float) i / (float) steps * (float) cycles;
        const float phase = t - std::floor(t);
        const float ring = std::exp(-phase * 6.0f) * std::sin(phase * 2.0f * pi * 3.0f) * 0.35f;
        const float v = (1.0f - 2.0f * phase) * 0.75f + ring;
        const Point<float> pt { x + w * (float) i / (float) steps, y - v * h * 0.5f };
        if (i == 0) p.startNewSubPath(pt);
        else p.lineTo(pt);
    }
    return p;
}

// The product word-mark: "KOV3" in heavy strokes, a lower-case "x" in the
// accent colour, a resonant saw running underneath and an optional two-line
// subtitle, all fitted into `area`.
void drawWordMark(Graphics& g, juce::Rectangle<float> area, Colour main, Colour accent, Colour sub, bool subtitle)
{
    // Sizing: cap = area height / budget, then cap shrinks in proportion if the group is too wide.
    // It never grows.
    TextStyle big;
    big.align = Align::left;
    big.track = 1;
    // Height budget in caps: letters 1, wave band 0.5, subtitle 0.62.
    const float budget = subtitle ? 2.12f : 1.5f;
    // Example: the panel's logo box is 41 units tall with a subtitle, so cap starts at 41 / 2.12 ≈
    // 19.3.
    big.cap = area.getHeight() / budget;
    big.thickness = big.cap * 0.15f;
    auto widthAt = [&](float cap) {
        TextStyle st = big;
        st.cap = cap;
        return textWidth("KOV3", st) + cap * 0.1f + textWidth("x", st);
    };
    // Ink width scales linearly with cap, so one ratio fits it. The width left for the ink loses
    // one stroke width, half a stroke at each side, because strokes spill past the ink.
    const float fit = (area.getWidth() - big.thickness * 2) / widthAt(big.cap);
    if (fit < 1.0f) big.cap *= fit;
    // Recomputed after any shrink, so the stroke weight stays at 15% of the final cap.
    big.thickness = big.cap * 0.15f;

    const float wK = textWidth("KOV3", big);
    const float gap = big.cap * 0.1f;
    const float total = wK + gap + textWidth("x", big);
    // x0 centres the whole group (KOV3, gap, x), not each word.
    const float x0 = area.getCentreX() - total * 0.5f;
    // The baseline sits one cap plus half a stroke below the area's top, so the top of the
    // capitals' strokes touches the top edge.
    const float base = area.getY() + big.thickness * 0.5f + big.cap;
    g.setColour(main);
    drawText(g, "KOV3", x0, base, big);
    g.setColour(accent);
    drawText(g, "x", x0 + wK + gap, base, big);

    // The wave sits 0.3 cap under the baseline. Its height argument of 0.26 cap gives roughly
    // ±0.14 cap of swing, drawn with strokes 40% as thick as the letters.
    const float waveMid = base + big.cap * 0.3f;
    g.setColour(accent);
    g.strokePath(acidWave(x0, waveMid, total, big.cap * 0.26f, 4), roundStroke(big.thickness * 0.4f));

    if (subtitle) {
        TextStyle st;
        // Subtitle capitals are a fifth of the main ones. The second line sits 1.6 subtitle caps
        // under the first, and both are centred on the area.
        st.cap = big.cap * 0.2f;
        st.thickness = st.cap * 0.15f;
        st.track = 0;
        g.setColour(sub);
        const float y1 = waveMid + big.cap * 0.2f + st.cap * 1.25f;
        drawText(g, "ACID BASS LINE", area.getCentreX(), y1, st);
        drawText(g, "SYNTHESIZER", area.getCentreX(), y1 + st.cap * 1.6f, st);
    }
}

Image background()
{
    // The image is 1508 × 552 pixels. The metal is written first, then the scale of 2 lets
    // everything after it use the 754 × 276 base units.
    Image image = makeImage(panelW * panelScale, panelH * panelScale);
    brushedMetal(image);
    Graphics g(image);
    g.addTransform(AffineTransform::scale((float) panelScale));

    // Bevelled panel edge.
    const juce::Rectangle<float> panel(0, 0, (float) panelW, (float) panelH);
    // Lit edges at the top and left, shaded edges at the bottom and right. The half-unit offsets
    // centre each 1-unit line on the outermost base row or column.
    g.setColour(Colour(255, 255, 255).withAlpha(0.7f));
    g.drawLine(0, 0.5f, panelW, 0.5f, 1.0f);
    g.drawLine(0.5f, 0, 0.5f, panelH, 1.0f);
    g.setColour(Colour(0, 0, 0).withAlpha(0.45f));
    g.drawLine(0, panelH - 0.5f, panelW, panelH - 0.5f, 1.0f);
    g.drawLine(panelW - 0.5f, 0, panelW - 0.5f, panelH, 1.0f);
    g.setColour(Colour(0, 0, 0).withAlpha(0.18f));
    g.drawRect(panel.reduced(1.0f), 0.5f);

    // A printed rule separating the controls from the screen.
    g.setColour(ink.withAlpha(0.55f));
    // Runs from 66 to 688, the view screen's own left and right edges, 8 units above its top.
    g.drawLine(66, 122, 688, 122, 0.6f);

    // Display windows (one glass, a divider between text and number).
    {
        // A single glass from the text display's left (244) to the number display's right (511),
        // with a divider line at 460 where the two boxes meet.
        const juce::Rectangle<float> glass(textDisplay.x, textDisplay.y,
                                           numberDisplay.x + numberDisplay.w - textDisplay.x, textDisplay.h);
        recessedWindow(g, glass, 2.0f, Colour(10, 10, 12));
        g.setColour(Colour(60, 58, 50));
        g.drawLine(numberDisplay.x, numberDisplay.y + 3, numberDisplay.x, numberDisplay.y + numberDisplay.h - 3, 0.6f);
    }

    // View screen.
    recessedWindow(g, { viewScreen.x, viewScreen.y, viewScreen.w, viewScreen.h }, 2.5f, screenColour);
    {
        // Radial gradient centred at the screen's middle, 40% of the way down, fading to nothing
        // by the distance to the top-left corner.
        juce::ColourGradient tint(Colour(30, 36, 52).withAlpha(0.5f), viewScreen.x + viewScreen.w * 0.5f, viewScreen.y + viewScreen.h * 0.4f,
                                  Colour(0, 0, 0).withAlpha(0.0f), viewScreen.x, viewScreen.y, true);
        g.setGradientFill(tint);
        g.fillRoundedRectangle(viewScreen.x, viewScreen.y, viewScreen.w, viewScreen.h, 2.5f);
    }

    // Status lamp socket.
    {
        // Centre (571, 19). A white disc placed slightly low shows under the grey socket as a
        // light lower rim, and a dark red-black lens sits in the middle.
        const float cx = statusLamp.x + statusLamp.w * 0.5f, cy = statusLamp.y + statusLamp.h * 0.5f;
        g.setColour(Colour(255, 255, 255).withAlpha(0.6f));
        g.fillEllipse(cx - 5.6f, cy - 5.2f, 11.2f, 11.2f);
        g.setColour(Colour(96, 98, 104));
        g.fillEllipse(cx - 5.4f, cy - 5.6f, 10.8f, 10.8f);
        g.setColour(Colour(26, 10, 10));
        g.fillEllipse(cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
    }

    // Panel captions: cap 7, squeezed to 85% width so the long names fit between knobs about 62
    // units apart.
    TextStyle caption;
    caption.cap = 7;
    caption.thickness = 0.95f;
    caption.squeeze = 0.85f;
    TextStyle small = caption;
    small.cap = 6;
    small.thickness = 0.85f;
    TextStyle tiny = caption;
    tiny.cap = 5.5f;
    tiny.thickness = 0.75f;
    tiny.squeeze = 0.9f;

    // Main knobs: scale and caption above.
    g.setColour(ink);
    // Per knob: 11 ticks, majors reaching r + 5.5, a caption whose baseline is 27.5 above the
    // centre, and end numbers. Example: the first knob, centred at (222.5, 83.5), gets its caption
    // baseline at y = 56.
    for (int k = 0; k < 6; ++k) {
        const auto c = centreOf(mainKnobs[k]);
        tickScale(g, c, mainKnobRadius + 2.5f, mainKnobRadius + 4.5f, mainKnobRadius + 5.5f, 11, 0.7f);
        drawText(g, mainKnobNames[k], c.x, c.y - 27.5f, caption);
        TextStyle num = tiny;
        num.cap = 4;
        num.thickness = 0.6f;
        // The end labels sit 26.5 units out along the arc's end directions and drop 2 so their
        // small text centres on that point. For the first knob, lo lands near (209.3, 106.5).
        const auto lo = c + dir(knobStart) * (mainKnobRadius + 8.5f);
        const auto hi = c + dir(knobStart + knobSweep) * (mainKnobRadius + 8.5f);
        // The first knob (TUNING) is marked - and +; every other knob is marked 0 and 10.
        drawText(g, k == 0 ? "-" : "0", lo.x, lo.y + 2, num);
        drawText(g, k == 0 ? "+" : "10", hi.x, hi.y + 2, num);
    }

    // Volume.
    {
        // The volume knob is centred at (624, 86). Its caption baseline sits 34 above, at y = 52,
        // because its radius of 23.5 is larger.
        const auto c = centreOf(volumeW);
        tickScale(g, c, volumeRadius + 2.0f, volumeRadius + 4.0f, volumeRadius + 5.5f, 11, 0.8f);
        drawText(g, "VOLUME", c.x, c.y - 34.0f, caption);
        TextStyle num = tiny;
        num.cap = 4.5f;
        num.thickness = 0.65f;
        // Steps by 10, so only "0" at the start and "10" at the end of the arc are printed.
        for (int i = 0; i <= 10; i += 10) {
            const auto p = c + dir(knobStart + knobSweep * (float) i / 10.0f) * (volumeRadius + 10.0f);
            drawText(g, String(i), p.x, p.y + 2.2f, num);
        }
    }

    // Small knobs: end dots and caption below.
    for (int k = 0; k < 3; ++k) {
        // Seven dots 50 degrees apart just outside the knob; the two end dots are larger. The
        // first small knob is centred at (601, 18), so its name's baseline lies at y = 40.
        const auto c = centreOf(smallKnobs[k]);
        for (int i = 0; i < 7; ++i) {
            const auto p = c + dir(knobStart + knobSweep * (float) i / 6.0f) * (smallKnobRadius + 2.6f);
            const float r = (i == 0 || i == 6) ? 0.9f : 0.55f;
            g.fillEllipse(p.x - r, p.y - r, r * 2, r * 2);
        }
        // The outer two names lean away from the long middle one.
        TextStyle st = small;
        st.cap = 5.5f;
        st.squeeze = 0.78f;
        // Sideways offsets indexed by knob, matching smallKnobNames.
        const float nudge[3] = { -1.0f, 0.0f, 2.5f };
        drawText(g, smallKnobNames[k], c.x + nudge[k], c.y + 22.0f, st);
    }

    // View selector: a detent mark per position, its name just outside,
    // set away from the knob so the arc of names reads like a dial.
    {
        // The selector is centred at (138, 86). For the five angles 0 to 120, d.x is 0 or at least
        // 0.5, so the 12 o'clock name is centred and the rest are left-aligned.
        const auto c = centreOf(selectorW);
        for (int k = 0; k < 5; ++k) {
            const float a = selectorStart + selectorStep * (float) k;
            const auto d = dir(a);
            line(g, c + d * (selectorRadius + 4.0f), c + d * (selectorRadius + 7.5f), 0.8f);
            const auto p = c + d * (selectorRadius + 11.0f);
            TextStyle st = tiny;
            st.align = d.x < -0.2f ? Align::right : d.x > 0.2f ? Align::left : Align::centre;
            // Baseline drop per position: at 0 degrees d.y = -1, giving 0.5; at 30 degrees d.y ≈
            // -0.87, giving a full cap (5.5); from 60 degrees on, d.y ≥ -0.5, giving half a cap
            // (2.75).
            const float dy = d.y < -0.95f ? 0.5f : d.y < -0.7f ? tiny.cap : tiny.cap * 0.5f;
            const float dx = st.align == Align::left ? 1.5f : 0.0f;
            drawText(g, viewNames[k], p.x + dx, p.y + dy, st);
        }
    }

    // Waveform switch.
    {
        // The switch is centred at (189.5, 17.5), and its frame spans x 175 to 204. WAVEFORM goes
        // below it, SAW ends at 172 on the left and SQUARE starts at 207 on the right.
        const auto c = centreOf(switchW);
        drawText(g, "WAVEFORM", c.x, 37.5f, small);
        TextStyle side = tiny;
        side.align = Align::right;
        drawText(g, "SAW", 172, c.y + 4.5f, side);
        side.align = Align::left;
        drawText(g, "SQUARE", 207, c.y + 4.5f, side);
        // Little wave pictures above the names.
        Path saw;
        // Two saw teeth from 160 to 172, standing 3 to 7.5 units above the centre line, over the
        // word SAW.
        saw.startNewSubPath(160, c.y - 3);
        saw.lineTo(166, c.y - 7.5f);
        saw.lineTo(166, c.y - 3);
        saw.lineTo(172, c.y - 7.5f);
        saw.lineTo(172, c.y - 3);
        g.strokePath(saw, PathStrokeType(0.6f));
        Path sq;
        // Two square periods from 207 to 222 at the same height, over the word SQUARE.
        sq.startNewSubPath(207, c.y - 3);
        sq.lineTo(207, c.y - 7.5f);
        sq.lineTo(212, c.y - 7.5f);
        sq.lineTo(212, c.y - 3);
        sq.lineTo(217, c.y - 3);
        sq.lineTo(217, c.y - 7.5f);
        sq.lineTo(222, c.y - 7.5f);
        sq.lineTo(222, c.y - 3);
        g.strokePath(sq, PathStrokeType(0.6f));
    }

    // Pattern rocker.
    {
        // The rocker is centred at (524.5, 17.5) and spans 515 to 534. The printed up and down
        // arrows sit just right of it, around x = 542.
        const auto c = centreOf(rockerW);
        drawText(g, "PATTERN", c.x, 37.5f, small);
        Path up, down;
        up.addTriangle(539, c.y - 3.5f, 545, c.y - 3.5f, 542, c.y - 7.5f);
        down.addTriangle(539, c.y + 3.5f, 545, c.y + 3.5f, 542, c.y + 7.5f);
        g.fillPath(up);
        g.fillPath(down);
    }

    // Word-mark, in the area that opens the credits.
    drawWordMark(g, { logoArea.x, logoArea.y + 1, logoArea.w, logoArea.h - 2 }, ink, accentInk, ink, true);

    // Menu button: a shallow recessed pad with three bars.
    {
        // Inset 1 unit to (7, 7, 18, 18). A white copy moved down-right, a grey rim and a gradient
        // face inset 0.6 give a shallow raised pad.
        const juce::Rectangle<float> pad(menuArea.x + 1, menuArea.y + 1, menuArea.w - 2, menuArea.h - 2);
        g.setColour(Colour(255, 255, 255).withAlpha(0.6f));
        g.fillRoundedRectangle(pad.translated(0.4f, 0.5f), 3);
        g.setColour(Colour(120, 122, 128));
        g.fillRoundedRectangle(pad, 3);
        juce::ColourGradient face(Colour(200, 202, 206), 0, pad.getY(), Colour(168, 170, 176), 0, pad.getBottom(), false);
        g.setGradientFill(face);
        g.fillRoundedRectangle(pad.reduced(0.6f), 2.6f);
        g.setColour(ink);
        for (int i = 0; i < 3; ++i)
            line(g, { pad.getX() + 5, pad.getY() + 4.5f + 3.2f * (float) i }, { pad.getRight() - 5, pad.getY() + 4.5f + 3.2f * (float) i }, 1.1f);
        TextStyle st;
        st.cap = 3.4f;
        st.thickness = 0.5f;
        // Track 3 packs the tiny letters closely; the MENU baseline lands at y 22.8, below the
        // bars.
        st.track = 3;
        drawText(g, "MENU", pad.getCentreX(), pad.getBottom() - 2.2f, st);
    }

    // The result is opaque everywhere, because brushedMetal wrote every pixel.
    return image;
}

// ---------------------------------------------------------------- overlay

void screwHead(Graphics& g, Point<float> c, float r, float slotDeg)
{
    // Layers: shadow moved 0.6 down, radial-lit head, thin outline, a cross of two dark slots, and
    // a faint highlight along one slot.
    g.setColour(Colour(0, 0, 0).withAlpha(0.35f));
    g.fillEllipse(c.x - r, c.y - r + 0.6f, r * 2, r * 2);
    juce::ColourGradient head(Colour(238, 239, 242), c.x - r * 0.4f, c.y - r * 0.5f,
                              Colour(120, 122, 128), c.x + r * 0.6f, c.y + r * 0.8f, true);
    g.setGradientFill(head);
    g.fillEllipse(c.x - r, c.y - r, r * 2, r * 2);
    g.setColour(Colour(70, 72, 78));
    g.drawEllipse(c.x - r, c.y - r, r * 2, r * 2, 0.3f);
    const auto d = dir(slotDeg);
    // n is d turned 90 degrees, so the two slots cross at right angles and the highlight is moved
    // sideways along n.
    const auto n = Point<float>(-d.y, d.x);
    g.setColour(Colour(40, 42, 46));
    line(g, c - d * (r * 0.75f), c + d * (r * 0.75f), r * 0.32f);
    line(g, c - n * (r * 0.75f), c + n * (r * 0.75f), r * 0.32f);
    g.setColour(Colour(255, 255, 255).withAlpha(0.4f));
    line(g, c - d * (r * 0.7f) + n * (r * 0.2f), c + d * (r * 0.7f) + n * (r * 0.2f), r * 0.08f);
}

Image overlay()
{
    // The image starts transparent and gets only the sheen, shade, glass glint and screws, all
    // drawn in base units like the background.
    Image image = makeImage(panelW * panelScale, panelH * panelScale);
    Graphics g(image);
    g.addTransform(AffineTransform::scale((float) panelScale));

    // Light falls from above: a faint sheen at the top, a faint shade below.
    {
        // A white sheen fading out over the top 14 units and a black shade building over the
        // bottom 10, each at most 16% alpha.
        juce::ColourGradient sheen(Colour(255, 255, 255).withAlpha(0.16f), 0, 0,
                                   Colour(255, 255, 255).withAlpha(0.0f), 0, 14, false);
        g.setGradientFill(sheen);
        g.fillRect(0.0f, 0.0f, (float) panelW, 14.0f);
        juce::ColourGradient shade(Colour(0, 0, 0).withAlpha(0.0f), 0, panelH - 10.0f,
                                   Colour(0, 0, 0).withAlpha(0.16f), 0, (float) panelH, false);
        g.setGradientFill(shade);
        g.fillRect(0.0f, panelH - 10.0f, (float) panelW, 10.0f);
    }

    // Glass glint across the displays: a slanted band, brightest at its middle.
    {
        const juce::Rectangle<float> glass(textDisplay.x, textDisplay.y,
                                           numberDisplay.x + numberDisplay.w - textDisplay.x, textDisplay.h);
        // The clip keeps the glint inside the glass. saveState and restoreState undo it, so the
        // screws drawn afterwards are not clipped.
        g.saveState();
        g.reduceClipRegion(glass.toNearestInt());
        Path band;
        // A slanted quadrilateral leaning left from top to bottom. The horizontal gradient is
        // clear at x + 12 and x + 66 and peaks at 9% white halfway between them.
        band.addQuadrilateral(glass.getX() + 30, glass.getY(), glass.getX() + 70, glass.getY(),
                              glass.getX() + 48, glass.getBottom(), glass.getX() + 8, glass.getBottom());
        juce::ColourGradient glint(Colour(255, 255, 255).withAlpha(0.0f), glass.getX() + 12, 0,
                                   Colour(255, 255, 255).withAlpha(0.0f), glass.getX() + 66, 0, false);
        glint.addColour(0.5, Colour(255, 255, 255).withAlpha(0.09f));
        g.setGradientFill(glint);
        g.fillPath(band);
        g.setColour(Colour(255, 255, 255).withAlpha(0.05f));
        // A faint 5% white over the top 35% of the glass, as a second, broad reflection.
        g.fillRect(glass.withHeight(glass.getHeight() * 0.35f));
        g.restoreState();
    }

    // Four screws: three in the corners and one beside the menu pad. Each gets its own slot angle
    // so the heads don't look identical.
    screwHead(g, { 746, 9 }, 4.2f, 20);
    screwHead(g, { 746, 267 }, 4.2f, 65);
    screwHead(g, { 9, 267 }, 4.2f, 35);
    screwHead(g, { 36, 16 }, 4.2f, 10);
    return image;
}

// ---------------------------------------------------------------- sticker

Image sticker()
{
    // Drawn straight in image pixels, 216 × 196, with no panel scale. The 172 × 132 label is
    // centred and turned 7 degrees counter-clockwise about the image centre.
    Image image = makeImage(stickerW.w, stickerW.h);
    Graphics g(image);
    const float cx = stickerW.w * 0.5f, cy = stickerW.h * 0.5f;
    const auto turn = AffineTransform::rotation(-7.0f * pi / 180.0f, cx, cy);
    const juce::Rectangle<float> paper(cx - 86, cy - 66, 172, 132);

    Path label;
    label.addRoundedRectangle(paper, 6);
    label.applyTransform(turn);
    // The shadow needs the turned outline, so the path is rotated by hand first. Only after that
    // is the transform added, so later drawing can use the label's unrotated coordinates.
    juce::DropShadow(Colour(0, 0, 0).withAlpha(0.45f), 6, { 2, 4 }).drawForPath(g, label);
    g.addTransform(turn);
    juce::ColourGradient paperFill(Colour(250, 246, 232), paper.getX(), paper.getY(),
                                   Colour(226, 220, 200), paper.getRight(), paper.getBottom(), false);
    g.setGradientFill(paperFill);
    g.fillRoundedRectangle(paper, 6);
    g.setColour(Colour(190, 184, 164));
    g.drawRoundedRectangle(paper, 6, 1.0f);

    // An orange band across the top, as on a cheap studio tape label.
    g.setColour(Colour(232, 112, 36));
    // A 10-pixel-tall band, 12 pixels down from the label's top and 1 pixel in from each side.
    g.fillRect(paper.getX() + 1, paper.getY() + 12, paper.getWidth() - 2, 10.0f);

    // Hand lettering: jitter every glyph a little with the fixed-seed LCG.
    Lcg rng(0xac1dbu);
    // Each letter gets a random size within ±5%, a tilt within ±5 degrees and a baseline shift
    // within ±1.5 pixels. The pen moves by the letter's unjittered width at cap/21 scale times
    // 0.86, so jitter never changes the spacing. The three random draws are separate steps, so
    // their order is fixed.
    auto handText = [&](const String& text, float x, float y, float cap, float thick) {
        float pen = x;
        for (auto ch : text) {
            const String one = String::charToString(ch);
            TextStyle st;
            st.cap = cap * (1.0f + 0.05f * rng.signedUnit());
            st.thickness = thick;
            st.align = Align::left;
            st.track = 0;
            const float rot = 5.0f * rng.signedUnit();
            drawText(g, one, pen, y + 1.5f * rng.signedUnit(), st, rot);
            pen += kov3ui::simplexTextWidth(one) * cap / 21.0f * 0.86f;
        }
    };
    g.setColour(Colour(24, 26, 60));
    // Both strings draw from the same generator in turn, so the jitter of "acid!" depends on how
    // many draws "KOV3x" used.
    handText("KOV3x", paper.getX() + 18, paper.getY() + 60, 30, 4.0f);
    g.setColour(Colour(200, 30, 40));
    handText("acid!", paper.getX() + 96, paper.getY() + 120, 20, 3.0f);

    // The squiggle: a resonant saw with a wobbly hand.
    Path squiggle;
    // 201 points over 136 pixels hold 2.5 periods of a resonant saw with an 11-pixel swing. A
    // small 0.6-pixel sine at 0.7 radians per sample adds the shaky hand.
    for (int i = 0; i <= 200; ++i) {
        const float t = (float) i / 200.0f * 2.5f;
        const float ph = t - std::floor(t);
        const float v = (1.0f - 2.0f * ph) * 0.7f + std::exp(-ph * 5.0f) * std::sin(ph * 2 * pi * 3.0f) * 0.45f;
        const Point<float> p { paper.getX() + 18 + 136.0f * (float) i / 200.0f,
                               paper.getY() + 84 - v * 11.0f + 0.6f * std::sin((float) i * 0.7f) };
        if (i == 0) squiggle.startNewSubPath(p);
        else squiggle.lineTo(p);
    }
    g.setColour(Colour(200, 30, 40));
    g.strokePath(squiggle, roundStroke(2.6f));
    return image;
}

// ---------------------------------------------------------------- switchboard

struct Key { const char* label; float x, y, w, h; };

// The classic view's key rectangles (view base units, 622 × 133).
const Key keys[] = {
    { "C", 141, 82, 15, 30 },    { "C#", 158, 30, 15, 30 },   { "D", 176, 82, 15, 30 },
    { "D#", 193, 30, 15, 30 },   { "E", 211, 82, 15, 30 },    { "F", 246, 82, 15, 30 },
    { "F#", 263, 30, 15, 30 },   { "G", 281, 82, 15, 30 },    { "G#", 298, 30, 15, 30 },
    { "A", 316, 82, 15, 30 },    { "A#", 333, 30, 15, 30 },   { "B", 351, 82, 15, 30 },
    { "C", 387, 82, 15, 30 },    { "DOWN", 423, 82, 15, 30 }, { "UP", 458, 82, 15, 30 },
    { "ACCENT", 493, 82, 15, 30 }, { "SLIDE", 529, 82, 15, 30 }, { "GATE", 501, 30, 30, 15 },
    { "BACK", 575, 41, 30, 15 }, { "NEXT", 568, 82, 45, 30 }, { "CLEAR", 19, 14, 30, 15 },
    { "RUN/STOP", 11, 82, 45, 30 }, { "RANDOM", 82, 14, 30, 15 }, { "-", 72, 71, 15, 15 },
    { "+", 107, 71, 15, 15 },    { "ALTER", 82, 41, 30, 15 }, { "COPY", 423, 15, 15, 30 },
    { "PASTE", 457, 15, 15, 30 }, { "<", 14, 47, 14, 13 },    { ">", 39, 47, 14, 13 },
    { "AUTO ADV", 92, 100, 30, 15 }, { "^", 27, 42, 13, 12 },     { "v", 27, 53, 13, 12 },     { "STEP REC", 575, 14, 30, 15 },
};

// Index order matters: switchboard picks colours and label places by fixed indices, with 0–12 as
// the note keys, 19 and 21 as transport and 28–32 as the arrow and cursor keys.
static_assert(std::size(keys) == 34, "the classic view has 34 keys");

// Centres in view units. switchboard draws each one 2.5 units left of the listed x.
const Point<float> lamps[] = {
    { 151, 74 }, { 168, 22 }, { 186, 74 }, { 203, 22 }, { 221, 74 }, { 256, 74 }, { 273, 22 },
    { 291, 74 }, { 308, 22 }, { 326, 74 }, { 343, 22 }, { 361, 74 }, { 397, 74 }, { 433, 74 },
    { 468, 74 }, { 503, 74 }, { 539, 74 }, { 519, 22 }, { 36, 74 }, { 84, 107 }, { 592, 21 },
};
static_assert(std::size(lamps) == 21, "the classic view has 21 lamps");

// Where a key's name is printed relative to its cap.
enum class Where { below, above, left, on };

void keyShadow(Graphics& g, juce::Rectangle<float> r)
{
    // 70% black, 1.2 units larger on every side and 0.8 lower than the key, with a slightly larger
    // corner.
    g.setColour(Colour(0, 0, 0).withAlpha(0.7f));
    g.fillRoundedRectangle(r.expanded(1.2f).translated(0, 0.8f), 2.2f);
}

void keyCap(Graphics& g, juce::Rectangle<float> r, Colour top, Colour bottom)
{
    // Vertical gradient face plus a thin light line along the top edge.
    juce::ColourGradient face(top, 0, r.getY(), bottom, 0, r.getBottom(), false);
    g.setGradientFill(face);
    g.fillRoundedRectangle(r, 1.6f);
    g.setColour(Colour(255, 255, 255).withAlpha(0.28f));
    g.drawLine(r.getX() + 1.5f, r.getY() + 0.5f, r.getRight() - 1.5f, r.getY() + 0.5f, 0.5f);
}

// The triangle points up (apex at -s) before turning, so 0 points up, 90 right, 180 down and -90
// left. Its size is 28% of the key's shorter side; a 14 × 13 key gives s ≈ 3.64.
void arrowGlyph(Graphics& g, juce::Rectangle<float> r, float deg)
{
    const float s = juce::jmin(r.getWidth(), r.getHeight()) * 0.28f;
    Path tri;
    tri.addTriangle(0, -s, s * 0.95f, s * 0.7f, -s * 0.95f, s * 0.7f);
    tri.applyTransform(AffineTransform::rotation(deg * pi / 180.0f).translated(r.getCentreX(), r.getCentreY()));
    g.fillPath(tri);
}

Image switchboard()
{
    // The view is 622 × 133 units, drawn at four times that size: 2488 × 532 pixels.
    constexpr int viewW = 622, viewH = 133, k = 4;
    Image image = makeImage(viewW * k, viewH * k);
    Graphics g(image);
    g.addTransform(AffineTransform::scale((float) k));

    {
        juce::ColourGradient bg(Colour(24, 27, 35), 0, 0, Colour(10, 11, 15), 0, (float) viewH, false);
        g.setGradientFill(bg);
        g.fillRect(0.0f, 0.0f, (float) viewW, (float) viewH);
    }

    const Colour line1(58, 66, 84), labelInk(196, 206, 228), dimInk(120, 130, 152);
    TextStyle label;
    label.cap = 4.2f;
    label.thickness = 0.5f;
    label.track = 1.5f;

    // Section frames, drawn before the keys so the keys sit on them.
    auto section = [&](juce::Rectangle<float> r, const String& title) {
        g.setColour(line1);
        g.drawRoundedRectangle(r, 3, 0.5f);
        if (title.isNotEmpty()) {
            TextStyle st = label;
            st.cap = 3.4f;
            st.thickness = 0.45f;
            st.align = Align::left;
            const float w = textWidth(title, st);
            g.setColour(Colour(16, 18, 24));
            g.fillRect(r.getX() + 5, r.getY() - 2.5f, w + 4, 5.0f);
            g.setColour(dimInk);
            drawText(g, title, r.getX() + 7, r.getY() + 1.7f, st);
        }
    };
    // Three frames side by side: 4–132 (untitled), 136–414 (PITCH) and 418–618 (STEP).
    section({ 4, 4, 128, 125 }, "");
    section({ 136, 4, 278, 125 }, "PITCH");
    section({ 418, 4, 200, 125 }, "STEP");

    // A keyboard drawn faintly behind the note keys, so the row reads as one octave.
    {
        // A backdrop from 139 to 404, split by 9 lines into 8 slots about 33.1 units wide.
        const float x0 = 139, x1 = 404;
        g.setColour(Colour(30, 34, 44));
        g.fillRoundedRectangle(x0, 66, x1 - x0, 50, 2);
        g.setColour(Colour(44, 50, 64));
        for (int i = 0; i <= 8; ++i) {
            const float x = x0 + (x1 - x0) * (float) i / 8.0f;
            g.drawLine(x, 67, x, 115, 0.4f);
        }
    }

    // Digit readouts: dark windows for the step counter and the length.
    auto readout = [&](juce::Rectangle<float> r) {
        g.setColour(Colour(0, 0, 0));
        g.fillRoundedRectangle(r, 1.2f);
        g.setColour(line1);
        g.drawRoundedRectangle(r, 1.2f, 0.4f);
    };
    // The step counter window is near the STEP cluster; the small one belongs to the LENGTH
    // controls.
    readout({ 578, 59, 24, 17 });
    readout({ 88, 75, 14, 12 });

    // Shadows first: the shift and transpose keys touch, and no shadow may
    // fall on a neighbour's cap.
    for (const auto& key : keys) keyShadow(g, { key.x, key.y, key.w, key.h });
    // Every shadow is already down, so each cap drawn here covers any shadow from a touching
    // neighbour.
    for (int i = 0; i < (int) std::size(keys); ++i) {
        const auto& key = keys[i];
        const juce::Rectangle<float> r(key.x, key.y, key.w, key.h);
        // Among the first 13 keys, those on the lower row (y = 82) are naturals and those on the
        // upper row (y = 30) are sharps. Index 12 is the upper C, a natural.
        const bool natural = i <= 12 && key.y > 60;
        const bool sharp = i <= 12 && !natural;
        // Indices 19 (NEXT) and 21 (RUN/STOP) get orange transport caps.
        const bool transport = i == 19 || i == 21;
        if (natural) keyCap(g, r, Colour(206, 210, 220), Colour(150, 156, 170));
        else if (sharp) keyCap(g, r, Colour(82, 86, 98), Colour(44, 47, 56));
        else if (transport) keyCap(g, r, Colour(214, 110, 46), Colour(150, 64, 24));
        else keyCap(g, r, Colour(92, 100, 118), Colour(52, 58, 70));

        // Where each name goes: clear of the lamps and the readouts.
        Where where = Where::below;
        // - and + (23, 24) carry their name on the cap. The cursor keys take no text. CLEAR,
        // RANDOM, COPY, PASTE and STEP REC are labelled above, BACK to the left, and every other
        // key below.
        if (i >= 23 && i <= 24) where = Where::on;
        const bool arrow = i == 28 || i == 29 || i == 31 || i == 32;
        if (arrow) where = Where::on;
        if (i == 20 || i == 22 || i == 26 || i == 27 || i == 33) where = Where::above;
        if (i == 18) where = Where::left;

        if (arrow) {
            g.setColour(Colour(230, 234, 244));
            // 28 '<' turns to -90, 29 '>' to 90, 31 '^' to 0 and 32 'v' to 180.
            arrowGlyph(g, r, i == 28 ? -90.0f : i == 29 ? 90.0f : i == 31 ? 0.0f : 180.0f);
            // Arrow keys show only the glyph, with no text.
            continue;
        }
        TextStyle st = label;
        g.setColour(labelInk);
        switch (where) {
        case Where::below: drawText(g, key.label, r.getCentreX(), r.getBottom() + 6.5f, st); break;
        case Where::above: drawText(g, key.label, r.getCentreX(), r.getY() - 2.5f, st); break;
        case Where::left:
            st.align = Align::right;
            // Right-aligned 3 units left of the key, with the baseline half a cap below the key's
            // middle so the text is centred on it.
            drawText(g, key.label, r.getX() - 3, r.getCentreY() + st.cap * 0.5f, st);
            break;
        case Where::on:
            st.cap = 6;
            st.thickness = 0.9f;
            g.setColour(Colour(240, 242, 248));
            // Larger white text, cap 6, whose baseline sits half a cap below the centre, so the
            // caption is centred on the key.
            drawText(g, key.label, r.getCentreX(), r.getCentreY() + 3.0f, st);
            break;
        }
    }

    // Lamp sockets last: the STEP REC lamp sits on its own key.
    for (const auto& l : lamps) {
        // The 2.5-unit shift centres each lamp over its key. Lamp (151, 74) lands at x = 148.5,
        // the middle of the low C key at 141 + 15/2.
        const float x = l.x - 2.5f;
        g.setColour(Colour(0, 0, 0));
        // Drawn after the keys, so sockets that overlap a cap, such as STEP REC's, sit on top of
        // it.
        g.fillEllipse(x - 4.6f, l.y - 4.6f, 9.2f, 9.2f);
        g.setColour(Colour(70, 76, 92));
        g.drawEllipse(x - 4.6f, l.y - 4.6f, 9.2f, 9.2f, 0.5f);
    }

    // Group names for the small clusters.
    {
        TextStyle st = label;
        st.cap = 3.4f;
        st.thickness = 0.45f;
        g.setColour(dimInk);
        drawText(g, "SHIFT / TRANSPOSE", 33.5f, 38.5f, st);
        drawText(g, "LENGTH", 97, 94, st);
        st.align = Align::right;
        drawText(g, "STEP", 575, 69.5f, st);
    }
    return image;
}

// ---------------------------------------------------------------- logo and sprite

Image logo()
{
    // White on transparent at 500 × 330 pixels. The 250-unit-tall box gives a starting cap of 250
    // / 2.12 ≈ 117.9, which the width fit can only reduce.
    Image image = makeImage(500, 330);
    Graphics g(image);
    drawWordMark(g, { 20, 40, 460, 250 }, Colour(255, 255, 255), Colour(255, 255, 255), Colour(255, 255, 255), true);
    return image;
}

// The squid of the classic view: its head is a resonant low-pass response,
// its arms are sines.
Image sprite()
{
    Image image = makeImage(250, 333);
    Graphics g(image);
    const float cx = 125;

    // Mantle: each half is a resonant low-pass response, passband at the cheek,
    // stop band at the middle, so the two resonance peaks stand up as ears.
    Path mantle;
    const int n = 60;
    // f runs from 0.1 to 10 over t, and |H| = 1 / sqrt((1 - f²)² + (f/q)²). At t = 0.5, f = 1 and
    // |H| = q = 3. At t = 0, |H| ≈ 1.0, and at t = 1, |H| ≈ 0.01.
    auto curve = [](float t) {
        // |H| of a resonant 2-pole low-pass on a log frequency axis, 0..1.
        const float f = std::pow(10.0f, -1.0f + 2.0f * t);
        const float q = 3.0f;
        const float re = 1.0f - f * f, im = f / q;
        return 1.0f / std::sqrt(re * re + im * im);
    };
    std::vector<Point<float>> pts;
    for (int i = 0; i <= n; ++i) {
        const float t = (float) i / (float) n;
        const float mag = juce::jmin(curve(t), 3.2f);
        // Height 45 per unit of gain above the line y = 190. Gain 3 gives y = 55, the tip of an
        // ear; gain 1 gives about 145, the cheek.
        pts.push_back({ 10.0f + 95.0f * t, 190.0f - 45.0f * mag });
    }
    // The left half runs x = 20 + 95t, from the cheek to the dip at 115. The right half is its
    // mirror, walked backwards from 135 out to 230, so the ears peak at x 67.5 and 182.5.
    mantle.startNewSubPath(cx - 105, 190);
    for (auto p : pts) mantle.lineTo(cx - 105 + (p.x - 10.0f), p.y);
    for (auto it = pts.rbegin(); it != pts.rend(); ++it) mantle.lineTo(cx + 105 - (it->x - 10.0f), it->y);
    mantle.closeSubPath();
    // Round it off: the raw curve has a flat shoulder, smooth its corners.
    mantle = mantle.createPathWithRoundedCorners(12);

    // Arms first, so the mantle covers their roots.
    for (int a = 0; a < 6; ++a) {
        // Six arms whose roots are 24.8 apart, from 63 to 187. Each hangs from y 180 to 320 with a
        // sway that grows from 4 to 14 pixels and a phase shifted 1.1 radians per arm.
        const float x0 = cx - 62 + 24.8f * (float) a;
        Path arm;
        for (int i = 0; i <= 50; ++i) {
            const float t = (float) i / 50.0f;
            const float x = x0 + std::sin(t * 2.6f * pi + (float) a * 1.1f) * 10.0f * (0.4f + t);
            const float y = 180 + t * 140;
            if (i == 0) arm.startNewSubPath(x, y);
            else arm.lineTo(x, y);
        }
        // A dark 11-pixel stroke under a light 7-pixel one leaves a 2-pixel dark outline on each
        // side.
        g.setColour(Colour(150, 40, 160));
        g.strokePath(arm, roundStroke(11));
        g.setColour(Colour(230, 110, 230));
        g.strokePath(arm, roundStroke(7));
    }

    // Shadow, then fill, then outline, all drawn after the arms so the mantle covers their tops.
    juce::DropShadow(Colour(0, 0, 0).withAlpha(0.35f), 8, { 0, 4 }).drawForPath(g, mantle);
    juce::ColourGradient body(Colour(255, 150, 240), cx - 40, 40, Colour(160, 40, 170), cx + 40, 200, false);
    g.setGradientFill(body);
    g.fillPath(mantle);
    g.setColour(Colour(90, 20, 100));
    g.strokePath(mantle, roundStroke(4));

    // Eyes and a grin.
    for (int s = -1; s <= 1; s += 2) {
        // Eyes at x 93 and 157. Pupils and highlights move 3 pixels outward with s, so the squid
        // looks cross-eyed outward.
        const float ex = cx + 32.0f * (float) s, ey = 150;
        g.setColour(Colour(255, 255, 255));
        g.fillEllipse(ex - 17, ey - 19, 34, 38);
        g.setColour(Colour(20, 20, 40));
        g.fillEllipse(ex - 8 + 3.0f * (float) s, ey - 8, 16, 18);
        g.setColour(Colour(255, 255, 255));
        g.fillEllipse(ex - 4 + 3.0f * (float) s, ey - 5, 5, 5);
    }
    Path grin;
    grin.startNewSubPath(cx - 22, 176);
    grin.quadraticTo(cx, 192, cx + 22, 176);
    g.setColour(Colour(70, 10, 80));
    g.strokePath(grin, roundStroke(4));
    return image;
}

// ---------------------------------------------------------------- skin file

String skinText()
{
    // One "key = value" per line. The colour keys are built by appending R, G, B or A from ch, for
    // example "TextColorR = 255".
    String s;
    s << "; KOV3-SilverBox-2: the default skin (generated by tools/skin/gen_skin.cpp)\n";
    s << "Skin = \"KOV3-SilverBox-2.kov3skin\"\n";
    s << "SKIN_SCALE = 1.000000\n";
    // Amber display text; white lit lamps, grey unlit lamp outlines.
    const int text[4] = { 255, 190, 60, 255 }, lit[4] = { 255, 255, 255, 255 }, unlit[4] = { 140, 140, 140, 255 };
    const char* ch = "RGBA";
    for (int i = 0; i < 4; ++i) s << "TextColor" << ch[i] << " = " << text[i] << "\n";
    for (int i = 0; i < 4; ++i) s << "LitColor" << ch[i] << " = " << lit[i] << "\n";
    for (int i = 0; i < 4; ++i) s << "UnlitColor" << ch[i] << " = " << unlit[i] << "\n";
    return s;
}

} // namespace

// The application icon: the orange-ringed volume knob on a dark rounded
// tile, turned to the middle of its travel, with the word-mark under it.
Image appIcon()
{
    // 256 × 256 tile with an 8-pixel margin. The knob sits at 62% of its travel, -150 + 186 = 36
    // degrees.
    const int size = 256;
    Image image = makeImage(size, size);
    Graphics g(image);
    g.setColour(Colour(32, 34, 40));
    g.fillRoundedRectangle(8.0f, 8.0f, size - 16.0f, size - 16.0f, 36.0f);
    g.setColour(Colour(70, 74, 84));
    g.drawRoundedRectangle(8.5f, 8.5f, size - 17.0f, size - 17.0f, 36.0f, 3.0f);
    KnobLook look;
    look.ring = Colour(214, 98, 34);
    look.ridges = 44;
    drawKnob(g, { size / 2.0f, 112.0f }, 74.0f, knobStart + knobSweep * 0.62f, look);
    const juce::String mark = "KOV3x";
    const float textSize = 2.0f;
    // The width is measured at the same size the text is drawn at, so the mark can be centred: x =
    // (256 - width) / 2.
    const float width = kov3ui::simplexTextWidth(mark) * textSize;
    g.setColour(Colour(226, 230, 238));
    kov3ui::drawSimplexText(g, mark, { (size - width) / 2.0f, 226.0f }, textSize, 5.0f);
    return image;
}

int main(int argc, char** argv)
{
    // "--icon FILE" writes only the icon, creating its parent folder first; this mode needs
    // exactly two arguments. Exit codes are 0 on success, 1 on a write failure and 2 on bad usage.
    if (argc == 3 && juce::String(argv[1]) == "--icon") {
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
        file.getParentDirectory().createDirectory();
        if (!writePng(appIcon(), file)) {
            std::fprintf(stderr, "gen_skin: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_skin OUTPUT_DIR\n       gen_skin --icon FILE.png\n");
        return 2;
    }
    // Paths are resolved against the working directory. The skin's images go into a
    // KOV3-SilverBox-2 subfolder, while the sprite and the skin text file sit beside that folder.
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const juce::File folder = out.getChildFile("KOV3-SilverBox-2");
    if (!folder.createDirectory()) {
        std::fprintf(stderr, "gen_skin: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // save reports each failure and carries on, so one unwritable image doesn't stop the rest. Any
    // failure makes the exit code 1.
    bool ok = true;
    auto save = [&](const Image& image, const juce::File& file) {
        if (!writePng(image, file)) {
            std::fprintf(stderr, "gen_skin: cannot write %s\n", file.getFullPathName().toRawUTF8());
            ok = false;
        }
    };

    save(background(), folder.getChildFile("background.png"));
    save(overlay(), folder.getChildFile("overlay.png"));
    save(sticker(), folder.getChildFile(stickerW.file));
    save(switchStrip(), folder.getChildFile(switchW.file));
    save(selectorStrip(), folder.getChildFile(selectorW.file));
    {
        // One 63-frame strip with 90 × 90 frames and a 36-pixel radius is rendered once and
        // written under all six main-knob file names.
        const Image strip = knobStrip(90, 90, 63, mainKnobRadius * panelScale, {});
        for (const auto& w : mainKnobs) save(strip, folder.getChildFile(w.file));
    }
    {
        KnobLook look;
        look.ring = Colour(214, 98, 34);
        look.ridges = 44;
        // The volume strip is 112 × 116 frames, 47-pixel radius, with the orange ring and 44
        // ridges.
        save(knobStrip(volumeW.w, volumeW.h, volumeW.frames, volumeRadius * panelScale, look), folder.getChildFile(volumeW.file));
    }
    save(rockerStrip(), folder.getChildFile(rockerW.file));
    {
        KnobLook look;
        look.ridges = 28;
        // One 60 × 60 strip with a 24-pixel radius and 28 ridges is shared by the three small
        // knobs.
        const Image strip = knobStrip(60, 60, 63, smallKnobRadius * panelScale, look);
        for (const auto& w : smallKnobs) save(strip, folder.getChildFile(w.file));
    }
    save(switchboard(), folder.getChildFile("Switchboard_Back_x4.png"));
    save(logo(), folder.getChildFile("KOV3-Logo-White.png"));
    // The sprite goes to the output directory itself, not the skin folder.
    save(sprite(), out.getChildFile("builtin_sprite.png"));

    const juce::File skinFile = out.getChildFile("KOV3-SilverBox-2.kov3skin");
    skinFile.deleteFile();
    // Writes with "\n" line endings and no byte-order header; the file is deleted just before.
    if (!skinFile.replaceWithText(skinText(), false, false, "\n")) {
        std::fprintf(stderr, "gen_skin: cannot write %s\n", skinFile.getFullPathName().toRawUTF8());
        ok = false;
    }
    return ok ? 0 : 1;
}
