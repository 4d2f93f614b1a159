/*
 * Decodes PNG and JPEG bytes into SkinPicture's RGBA rows. decodeSkinPicture checks the size,
 * clamps the pixel limit and picks a decoder by the leading bytes. Each decoder reads the header
 * first and refuses an empty or oversized picture before allocating rows. PNG output is marked not
 * opaque and JPEG output opaque.
 */
#include "editor/SkinPicture.h"
#include <png.h>
#include <jpeglib.h>
#include <algorithm>
#include <csetjmp>

namespace kov3ui {
namespace {

bool decodePng(const void* data, std::size_t size, SkinPicture& out, long long maxPixels)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    // The simplified API keeps libpng's error jumps inside libpng.
    if (!png_image_begin_read_from_memory(&png, data, size)) return false;
    // The product is taken in long long, so 65536 × 65536 cannot overflow before the compare.
    if (png.width == 0 || png.height == 0 || (long long) png.width * png.height > maxPixels) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    // With the RGBA format this is width × height × 4 bytes, which is 64 MiB at the 4096 × 4096
    // limit.
    out.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        out.rgba.clear();
        return false;
    }
    out.width = (int) png.width;
    out.height = (int) png.height;
    out.opaque = false;
    return true;
}

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit with a jump back to decodeJpeg's setjmp.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Drops libjpeg's warnings and trace messages.
void jpegQuiet(j_common_ptr, int) {}

// libjpeg reports errors by a jump back here. Only plain values live
// between the setjmp and the jumps; the rows go straight into `out`, whose
// storage exists before the setjmp.
bool decodeJpeg(const void* data, std::size_t size, SkinPicture& out, long long maxPixels)
{
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.emit_message = jpegQuiet;
    // Reached again by a longjmp from any libjpeg error after this point; any rows read so far are
    // discarded.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        out.rgba.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), (unsigned long) size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0
        || (long long) info.image_width * info.image_height > maxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // Anything not delivered as three components per pixel is refused.
    if (info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const std::size_t width = info.output_width;
    // Each row is decoded into the last width × 3 bytes of its own RGBA row
    // and spread out from the left, so no second buffer is needed.
    out.rgba.assign(width * info.output_height * 4, 255);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* rowStart = out.rgba.data() + (std::size_t) info.output_scanline * width * 4;
        // Take width 4: the row's 16 bytes are 0..15, and the scanline lands in 4..15. Pixel 0 is
        // read from 4..6 and written to 0..3, and pixel 3 from 13..15 to 12..15. So each write
        // only overwrites bytes that have already been read.
        JSAMPROW row = rowStart + width;
        jpeg_read_scanlines(&info, &row, 1);
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
            rowStart[x * 4] = r;
            rowStart[x * 4 + 1] = g;
            rowStart[x * 4 + 2] = b;
            rowStart[x * 4 + 3] = 255;
        }
    }
    out.width = (int) info.output_width;
    out.height = (int) info.output_height;
    out.opaque = true;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}

bool decodeSkinPicture(const void* data, std::size_t size, SkinPicture& out, long long maxPixels)
{
    // Callers may lower the limit but never raise it past maxSkinPixels; out is reset so a refusal
    // leaves an empty picture.
    maxPixels = std::min(maxPixels, maxSkinPixels);
    out = SkinPicture {};
    const auto* b = static_cast<const unsigned char*>(data);
    // At least eight bytes are required before the signature bytes are looked at.
    if (data == nullptr || size < 8 || size > maxSkinFileBytes) return false;
    // PNG files start with 0x89 'P' 'N' 'G', and JPEG files with the start-of-image marker 0xFF
    // 0xD8.
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return decodePng(data, size, out, maxPixels);
    if (b[0] == 0xFF && b[1] == 0xD8) return decodeJpeg(data, size, out, maxPixels);
    return false;
}

}
