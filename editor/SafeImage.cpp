/*
 * Turns skin picture bytes or files into framework images. loadSkinImage reads a file's bytes into
 * memory and hands them to decodeSkinImage. decodeSkinImage decodes them with decodeSkinPicture
 * and copies the straight RGBA rows into an RGB image for opaque (JPEG) pictures, or into a
 * premultiplied ARGB image otherwise. A failed read or decode gives an invalid image.
 */
#include "editor/SafeImage.h"
#include "editor/SkinPicture.h"
#include "files/ReadableFile.h"
#include <cstdio>
#include <vector>

namespace kov3ui {

juce::Image decodeSkinImage(const void* data, size_t size, long long maxPixels)
{
    SkinPicture picture;
    if (!decodeSkinPicture(data, size, picture, maxPixels)) return {};
    juce::Image image(picture.opaque ? juce::Image::RGB : juce::Image::ARGB, picture.width, picture.height, false);
    juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    // Row by row into the image's own pixel layout: a per-pixel call through
    // the framework costs seconds on a large picture.
    const std::uint8_t* p = picture.rgba.data();
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* line = out.getLinePointer(y);
        for (int x = 0; x < picture.width; ++x, p += 4, line += out.pixelStride) {
            if (picture.opaque) {
                reinterpret_cast<juce::PixelRGB*>(line)->setARGB(255, p[0], p[1], p[2]);
            } else {
                juce::PixelARGB px(p[3], p[0], p[1], p[2]);
                // ARGB images hold premultiplied colour, so red 255 at alpha 128 is stored as
                // about 128.
                px.premultiply();
                reinterpret_cast<juce::PixelARGB*>(line)->set(px);
            }
        }
    }
    return image;
}

juce::Image loadSkinImage(const juce::File& file, long long maxPixels)
{
    std::FILE* f = kov3::openReadableFile(file.getFullPathName().toRawUTF8(), maxSkinFileBytes);
    if (f == nullptr) return {};
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    std::size_t n;
    // Reading stops once more than maxSkinFileBytes have gathered, and decodeSkinPicture then
    // refuses the oversized bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= maxSkinFileBytes)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // A read error gives an invalid image rather than a decode of part of the file.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok ? decodeSkinImage(bytes.data(), bytes.size(), maxPixels) : juce::Image();
}

}
