/*
 * Turns printable ASCII text into stroked paths from a table of 95 glyph rows, each holding a
 * vertex count, an advance width and coordinate pairs. addGlyph walks one row into a juce::Path,
 * and the text functions place glyphs one after another along x by their advances. drawSimplexText
 * builds that path in font units, then scales and moves it before stroking.
 */
#include "editor/VectorFont.h"

namespace {
const int simplex[95][112] = {
#include "data/hershey_simplex.inc"
};
}

namespace kov3ui {

const int* simplexGlyph(int glyph)
{
    // An out-of-range index clamps to the nearest end, so -5 gives the space row and 200 gives the
    // '~' row.
    return simplex[juce::jlimit(0, 94, glyph)];
}

static void addGlyph(juce::Path& path, const int* row, float x0, float y0, float size)
{
    const int count = row[0];
    bool haveLast = false;
    for (int v = 0; v < count; ++v) {
        const int x = row[2 + 2 * v], y = row[3 + 2 * v];
        // A (-1, -1) pair lifts the pen, so the next vertex starts a new subpath instead of
        // joining the last one.
        if (x == -1 && y == -1) { haveLast = false; continue; }
        // Y is flipped: the pair (5, 21) with x0 = 10, y0 = 100 and size 2 lands at (20, 58).
        const float px = x0 + (float) x * size, py = y0 - (float) y * size;
        if (haveLast) path.lineTo(px, py);
        else path.startNewSubPath(px, py);
        haveLast = true;
    }
}

float simplexTextWidth(const juce::String& text)
{
    float w = 0;
    for (auto c : text)
        if (c >= 32 && c < 127) w += (float) simplex[c - 32][1];
    return w;
}

juce::Path simplexTextPath(const juce::String& text)
{
    juce::Path path;
    float x = 0;
    for (auto c : text) {
        // Characters outside 32..126 add neither strokes nor advance, just as in simplexTextWidth.
        if (c < 32 || c >= 127) continue;
        const int* row = simplex[c - 32];
        addGlyph(path, row, x, 0.0f, 1.0f);
        x += (float) row[1];
    }
    return path;
}

void drawSimplexText(juce::Graphics& g, const juce::String& text, juce::Point<float> origin,
                     float size, float thickness)
{
    auto path = simplexTextPath(text);
    path.applyTransform(juce::AffineTransform::scale(size).translated(origin));
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
}

}

void draw_simplex(juce::Point<float> origin, int glyph, float size, juce::Colour colour,
                  float /*unused*/, juce::Graphics& g)
{
    if (glyph < 0 || glyph > 94) return;
    const int* row = simplex[glyph];
    juce::Path path;
    kov3ui::addGlyph(path, row, origin.x, origin.y, size);
    g.setColour(colour);
    // The thickness argument is not read, so the stroke width is always 1.5.
    g.strokePath(path, juce::PathStrokeType(1.5f));
}
