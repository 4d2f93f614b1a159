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

// Largest picture file and picture area a skin may use.
constexpr std::size_t maxSkinFileBytes = 64u * 1024u * 1024u;
constexpr long long maxSkinPixels = 8192LL * 8192LL;

// Decodes PNG or JPEG bytes with the libraries' own error handling kept
// inside this function: damaged, truncated or crafted input (lying sizes,
// CRC errors, huge headers) gives false, never a crash or a runaway
// allocation. Plain C++ (libpng, libjpeg), so it can be fuzzed alone.
bool decodeSkinPicture(const void* data, std::size_t size, SkinPicture& out);

}
