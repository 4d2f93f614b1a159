// Skin pictures: any bytes either decode to a picture whose pixel buffer
// matches its size within the limits, or are refused; never a crash.
#include "editor/SkinPicture.h"
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kov3ui::SkinPicture picture;
    if (kov3ui::decodeSkinPicture(data, size, picture))
    {
        if (picture.width <= 0 || picture.height <= 0
            || (long long) picture.width * picture.height > kov3ui::maxSkinPixels
            || picture.rgba.size() != (std::size_t) picture.width * (std::size_t) picture.height * 4)
            std::abort();
    }
    return 0;
}
