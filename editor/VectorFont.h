#pragma once
#include <juce_graphics/juce_graphics.h>

// The stroke font of the panel's digit displays (and of the skin
// generator's captions, so the artwork looks the same on every machine).
// Glyphs are those of the printable ASCII range; font units have y up and
// the baseline at 0, a capital stands 21 units high.

// Strokes one glyph (0 = space .. 94 = '~') with its first vertex mapped to
// origin + (x, -y) * size.
void draw_simplex(juce::Point<float> origin, int glyph, float size, juce::Colour colour,
                  float thickness, juce::Graphics& g);

namespace kov3ui {

// One glyph's row of the font table: count, advance, then the pairs.
const int* simplexGlyph(int glyph);

// Advance width of a text in font units.
float simplexTextWidth(const juce::String& text);

// The outline of a text as one path in font units (y down, baseline at 0),
// for stroking at any size.
juce::Path simplexTextPath(const juce::String& text);

// Strokes a text with its left baseline end at origin; capitals are
// 21 * size high.
void drawSimplexText(juce::Graphics& g, const juce::String& text, juce::Point<float> origin,
                     float size, float thickness);

}
