#pragma once
#include <juce_graphics/juce_graphics.h>
#include "editor/SkinPicture.h"

namespace kov3ui {

// Skin pictures (PNG or JPEG) from files the user controls. The framework's
// decoders, built against the system libpng, crash on damaged files; these
// read the bytes themselves (regular files of a sane size only, so a pipe
// never blocks) and decode them with decodeSkinPicture. Anything unreadable
// gives an invalid image, as does a picture of more than `maxPixels`.
juce::Image loadSkinImage(const juce::File& file, long long maxPixels);
juce::Image decodeSkinImage(const void* data, size_t size, long long maxPixels = maxSkinPixels);

// What one skin's pictures may still decode to: each picture loaded for
// the skin takes its share, and one that would overdraw it is not loaded.
struct SkinPixelBudget
{
    long long left = maxSkinTotalPixels;
    bool take(const juce::Image& image)
    {
        const long long area = (long long) image.getWidth() * image.getHeight();
        if (!image.isValid() || area > left) return false;
        left -= area;
        return true;
    }
};

}
