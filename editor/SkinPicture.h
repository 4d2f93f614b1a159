#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kov3ui {

// A decoded skin picture: straight (not premultiplied) RGBA rows.
struct SkinPicture
{
    int width = 0, height = 0;
    bool opaque = false;
    std::vector<std::uint8_t> rgba;
};

// Largest picture file and picture area a skin may use, and the pixels all
// of a skin's pictures may decode to together. The default skin decodes to
// about 8 M pixels; five times that leaves room for skins drawn at twice
// its size while a skin of 8192 × 8192 pictures (a quarter of a gigabyte
// each) is refused from its headers, before anything is decoded.
constexpr std::size_t maxSkinFileBytes = 64u * 1024u * 1024u;
constexpr long long maxSkinPixels = 4096LL * 4096LL;
constexpr long long maxSkinTotalPixels = 40LL * 1024 * 1024;

// Decodes PNG or JPEG bytes with the libraries' own error handling kept
// inside this function: damaged, truncated or crafted input (lying sizes,
// CRC errors, huge headers) gives false, never a crash or a runaway
// allocation. A picture whose header claims more than `maxPixels` is
// refused before its rows are read. Plain C++ (libpng, libjpeg), so it can
// be fuzzed alone.
bool decodeSkinPicture(const void* data, std::size_t size, SkinPicture& out, long long maxPixels = maxSkinPixels);

}
