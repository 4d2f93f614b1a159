#include "editor/SafeImage.h"
#include "editor/SkinPicture.h"
#include "files/ReadableFile.h"
#include <cstdio>
#include <vector>

namespace kov3ui {

juce::Image decodeSkinImage(const void* data, size_t size)
{
    SkinPicture picture;
    if (!decodeSkinPicture(data, size, picture)) return {};
    juce::Image image(picture.opaque ? juce::Image::RGB : juce::Image::ARGB, picture.width, picture.height, false);
    juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    const std::uint8_t* p = picture.rgba.data();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x, p += 4)
            out.setPixelColour(x, y, juce::Colour(p[0], p[1], p[2], p[3]));
    return image;
}

juce::Image loadSkinImage(const juce::File& file)
{
    std::FILE* f = kov3::openReadableFile(file.getFullPathName().toRawUTF8(), maxSkinFileBytes);
    if (f == nullptr) return {};
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= maxSkinFileBytes)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok ? decodeSkinImage(bytes.data(), bytes.size()) : juce::Image();
}

}
