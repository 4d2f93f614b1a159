#pragma once
#include <juce_graphics/juce_graphics.h>

namespace kov3ui {

// Skin pictures (PNG or JPEG) from files the user controls. The framework's
// decoders, built against the system libpng, crash on damaged files; these
// read the bytes themselves (regular files of a sane size only, so a pipe
// never blocks) and decode them with decodeSkinPicture. Anything unreadable
// gives an invalid image.
juce::Image loadSkinImage(const juce::File& file);
juce::Image decodeSkinImage(const void* data, size_t size);

}
