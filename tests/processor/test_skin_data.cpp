// The committed default skin: every picture the editor loads has the size
// its widget or view expects, and the artwork keeps the properties the
// editor's drawing relies on (dark screens for the pale view lines, knobs
// that really turn, keys under every clickable rectangle).
#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

juce::File skinRoot()
{
    const char* source = std::getenv("KOV3X_SOURCE_DIR");
    return juce::File(juce::String(source != nullptr ? source : ".")).getChildFile("data/skin");
}

juce::Image loadSkinImage(const juce::String& relative)
{
    return juce::ImageFileFormat::loadFrom(skinRoot().getChildFile(relative));
}

float luminance(juce::Colour c)
{
    return 0.299f * c.getFloatRed() * 255 + 0.587f * c.getFloatGreen() * 255 + 0.114f * c.getFloatBlue() * 255;
}

bool sameFrame(const juce::Image& strip, int frameHeight, int a, int b)
{
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
            if (strip.getPixelAt(x, a * frameHeight + y) != strip.getPixelAt(x, b * frameHeight + y))
                return false;
    return true;
}

struct Strip { const char* file; int frames, w, h; };

const Strip strips[] = {
    { "sticker.png", 1, 216, 196 },   { "switch01d.png", 2, 58, 38 },   { "kb01d.png", 5, 98, 112 },
    { "kb02d.png", 63, 90, 90 },      { "kb03d.png", 63, 90, 90 },      { "kb04d.png", 63, 90, 90 },
    { "kb05d.png", 63, 90, 90 },      { "kb06d.png", 63, 90, 90 },      { "kb07d.png", 63, 90, 90 },
    { "kb08d.png", 63, 112, 116 },    { "selector01c.png", 3, 38, 38 }, { "skb01.png", 63, 60, 60 },
    { "skb02.png", 63, 60, 60 },      { "skb03.png", 63, 60, 60 },
};

} // namespace

TEST(SkinData, EveryPictureHasTheSizeItsUserExpects)
{
    for (const auto& s : strips) {
        SCOPED_TRACE(s.file);
        const auto image = loadSkinImage(juce::String("KOV3-SilverBox-2/") + s.file);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), s.w);
        EXPECT_EQ(image.getHeight(), s.frames * s.h);
    }
    struct Whole { const char* file; int w, h; };
    const Whole wholes[] = {
        { "KOV3-SilverBox-2/background.png", 1508, 552 },
        { "KOV3-SilverBox-2/overlay.png", 1508, 552 },
        { "KOV3-SilverBox-2/Switchboard_Back_x4.png", 2488, 532 },
        { "builtin_sprite.png", 250, 333 },
    };
    for (const auto& w : wholes) {
        SCOPED_TRACE(w.file);
        const auto image = loadSkinImage(w.file);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), w.w);
        EXPECT_EQ(image.getHeight(), w.h);
    }
    EXPECT_TRUE(loadSkinImage("KOV3-SilverBox-2/KOV3-Logo-White.png").isValid());
}

TEST(SkinData, KnobsTurnAndStayInsideTheirFrames)
{
    for (const auto& s : strips) {
        if (s.frames < 2) continue;
        SCOPED_TRACE(s.file);
        const auto strip = loadSkinImage(juce::String("KOV3-SilverBox-2/") + s.file);
        ASSERT_EQ(strip.getHeight(), s.frames * s.h);
        // First, middle and last frame all differ: the picture follows the value.
        const int mid = s.frames / 2, last = s.frames - 1;
        if (mid != last) {
            EXPECT_FALSE(sameFrame(strip, s.h, 0, mid));
            EXPECT_FALSE(sameFrame(strip, s.h, mid, last));
        }
        EXPECT_FALSE(sameFrame(strip, s.h, 0, last));
        // Round knobs leave their frame corners clear so the panel shows through.
        if (s.frames == 63 || s.frames == 5)
            for (int f : { 0, mid, last }) {
                EXPECT_EQ(strip.getPixelAt(0, f * s.h).getAlpha(), 0);
                EXPECT_EQ(strip.getPixelAt(s.w - 1, f * s.h + s.h - 1).getAlpha(), 0);
            }
    }
}

TEST(SkinData, OverlayOnlyShadesThePanel)
{
    const auto overlay = loadSkinImage("KOV3-SilverBox-2/overlay.png");
    ASSERT_TRUE(overlay.isValid());
    int clear = 0, total = 0;
    for (int y = 0; y < overlay.getHeight(); y += 2)
        for (int x = 0; x < overlay.getWidth(); x += 2, ++total)
            if (overlay.getPixelAt(x, y).getAlpha() < 40) ++clear;
    EXPECT_GT(clear, total * 9 / 10);
}

TEST(SkinData, ScreensAreDarkOnABrightPanel)
{
    const auto bg = loadSkinImage("KOV3-SilverBox-2/background.png");
    ASSERT_EQ(bg.getWidth(), 1508);
    auto at = [&](float x, float y) { return luminance(bg.getPixelAt((int) (x * 2), (int) (y * 2))); };
    // View screen (66, 130, 622, 137) and the display glass (244..511, 6..31), sampled on a grid.
    for (float x = 72; x < 684; x += 34)
        for (float y = 136; y < 264; y += 16)
            EXPECT_LT(at(x, y), 45.0f) << "screen at " << x << ", " << y;
    for (float x = 248; x < 508; x += 26)
        EXPECT_LT(at(x, 20), 45.0f) << "display at " << x;
    // The metal around the screen, clear of the printing.
    const float panelPoints[][2] = { { 30, 150 }, { 30, 240 }, { 720, 180 }, { 60, 120 }, { 400, 126 }, { 720, 80 } };
    for (const auto& p : panelPoints)
        EXPECT_GT(at(p[0], p[1]), 150.0f) << "panel at " << p[0] << ", " << p[1];
}

TEST(SkinData, SwitchboardHasAKeyUnderEveryButtonAndDarkLampSpots)
{
    const auto board = loadSkinImage("KOV3-SilverBox-2/Switchboard_Back_x4.png");
    ASSERT_EQ(board.getWidth(), 2488);
    auto at = [&](float x, float y) { return luminance(board.getPixelAt((int) (x * 4), (int) (y * 4))); };
    // The classic view's button rectangles (x, y, w, h in view units).
    const float keys[34][4] = {
        { 141, 82, 15, 30 }, { 158, 30, 15, 30 }, { 176, 82, 15, 30 }, { 193, 30, 15, 30 }, { 211, 82, 15, 30 },
        { 246, 82, 15, 30 }, { 263, 30, 15, 30 }, { 281, 82, 15, 30 }, { 298, 30, 15, 30 }, { 316, 82, 15, 30 },
        { 333, 30, 15, 30 }, { 351, 82, 15, 30 }, { 387, 82, 15, 30 }, { 423, 82, 15, 30 }, { 458, 82, 15, 30 },
        { 493, 82, 15, 30 }, { 529, 82, 15, 30 }, { 501, 30, 30, 15 }, { 575, 41, 30, 15 }, { 568, 82, 45, 30 },
        { 19, 14, 30, 15 },  { 11, 82, 45, 30 },  { 82, 14, 30, 15 },  { 72, 71, 15, 15 },  { 107, 71, 15, 15 },
        { 82, 41, 30, 15 },  { 423, 15, 15, 30 }, { 457, 15, 15, 30 }, { 14, 47, 14, 13 },  { 39, 47, 14, 13 },
        { 92, 100, 30, 15 }, { 27, 42, 13, 12 },  { 27, 53, 13, 12 },  { 575, 14, 30, 15 },
    };
    // A key cap reads brighter than the board at its corners (inset a little
    // past the rounding) and its centre, unless a glyph is printed there.
    for (int i = 0; i < 34; ++i) {
        const auto* k = keys[i];
        const float inset = 2.0f;
        const float points[][2] = { { k[0] + inset, k[1] + inset }, { k[0] + k[2] - inset, k[1] + inset },
                                    { k[0] + inset, k[1] + k[3] - inset }, { k[0] + k[2] - inset, k[1] + k[3] - inset } };
        for (const auto& p : points)
            EXPECT_GT(at(p[0], p[1]), 40.0f) << "key " << i << " at " << p[0] << ", " << p[1];
    }
    // Lamps are drawn at their centre minus 2.5 in x: that spot stays dark.
    const float lamps[21][2] = { { 151, 74 }, { 168, 22 }, { 186, 74 }, { 203, 22 }, { 221, 74 }, { 256, 74 },
                                 { 273, 22 }, { 291, 74 }, { 308, 22 }, { 326, 74 }, { 343, 22 }, { 361, 74 },
                                 { 397, 74 }, { 433, 74 }, { 468, 74 }, { 503, 74 }, { 539, 74 }, { 519, 22 },
                                 { 36, 74 },  { 84, 107 }, { 592, 21 } };
    for (const auto& l : lamps)
        for (float dx : { -2.0f, 0.0f, 2.0f })
            EXPECT_LT(at(l[0] - 2.5f + dx, l[1]), 20.0f) << "lamp at " << l[0] << ", " << l[1];
    // The two digit readouts are drawn onto dark windows.
    for (float x = 581; x < 600; x += 3)
        for (float y = 61; y < 75; y += 3)
            EXPECT_LT(at(x, y), 20.0f) << "step readout at " << x << ", " << y;
    for (float x = 90; x < 100; x += 2)
        for (float y = 77; y < 86; y += 2)
            EXPECT_LT(at(x, y), 20.0f) << "length readout at " << x << ", " << y;
}
