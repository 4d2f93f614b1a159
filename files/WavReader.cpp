/*
 * Decodes RIFF/WAVE audio into float samples, either from bytes held whole (parseWav, which
 * readWavFile feeds) or piece by piece from an open file (WavFileReader). Both walk the chunks
 * from offset 12 over the bytes actually present, take the first format chunk through readFormat
 * and the first data chunk, and stop with a one-line reason in `error` on anything they cannot
 * decode. readFormat checks the format once, and sampleAt converts the one sample at an address,
 * so interleaved frames are stepped by blockAlign per channel. WavFileReader::open must succeed
 * before readChannel, which reuses the format fields that open stores.
 */
#include "files/WavReader.h"
#include "files/ReadableFile.h"
#include "sequencer/WavePlayer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/types.h>

namespace kov3 {
namespace {

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;
// Cap for readWavFile, 1 GiB, the size its refusal messages name.
constexpr std::size_t largestFile = std::size_t { 1 } << 30;

// Every little-endian read goes through these with an offset already known
// to leave enough bytes.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool isId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Printable ASCII is kept and every other byte shown as '?', so a damaged id cannot put control
// characters into an error message.
std::string idText(const std::uint8_t* p)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? static_cast<char>(p[i]) : '?';
    return s;
}

// Holds only what sampleAt and the frame stepping need; the byte rate at offset 8 is never read.
struct Format
{
    std::uint16_t code = 0;  // PCM or float, after unwrapping extensible
    int channels = 0;
    std::uint32_t rate = 0;
    int blockAlign = 0;
    int bits = 0;            // container bits per sample
};

// Reads at most the first 40 bytes of `p`, and each read only after `size` has been checked to
// cover it.
bool readFormat(const std::uint8_t* p, std::uint32_t size, Format& f, std::string& error)
{
    if (size < 16)
    {
        error = "the format chunk is too short";
        return false;
    }
    f.code = u16(p);
    f.channels = u16(p + 2);
    f.rate = u32(p + 4);
    f.blockAlign = u16(p + 12);
    f.bits = u16(p + 14);
    if (f.code == formatExtensible)
    {
        // The sub-format GUID's first two bytes are the plain format code;
        // the rest is the fixed suffix every such GUID shares.
        static const std::uint8_t suffix[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        // The extensible form needs cbSize (offset 16) of at least 22 and 40 bytes in all, 18 plus
        // 22.
        if (size < 40 || u16(p + 16) < 22)
        {
            error = "the extensible format chunk is too short";
            return false;
        }
        const int validBits = u16(p + 18);
        if (std::memcmp(p + 26, suffix, sizeof suffix) != 0)
        {
            error = "unknown sub-format in the extensible format chunk";
            return false;
        }
        // The inner code replaces the wrapper's, so the checks below treat it as they would a
        // plain chunk.
        f.code = u16(p + 24);
        if (validBits > f.bits)
        {
            error = "the format claims more valid bits than its samples hold";
            return false;
        }
    }
    if (f.code != formatPcm && f.code != formatFloat)
    {
        error = "sample format " + std::to_string(f.code) + " is neither integer PCM nor float";
        return false;
    }
    const bool pcmBits = f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
    const bool floatBits = f.bits == 32 || f.bits == 64;
    if ((f.code == formatPcm && !pcmBits) || (f.code == formatFloat && !floatBits))
    {
        error = std::to_string(f.bits) + "-bit " + (f.code == formatPcm ? "integer" : "float") + " samples are not supported";
        return false;
    }
    if (f.channels < 1)
    {
        error = "the format has no channels";
        return false;
    }
    if (f.rate < 1)
    {
        error = "the sample rate is 0";
        return false;
    }
    // For stereo 16-bit, blockAlign must be 2 * 2 = 4. Because channels is at least 1 and bits at
    // least 8, blockAlign is never 0 past here, and the frame counts divide by it.
    if (f.blockAlign != f.channels * (f.bits / 8))
    {
        error = "the frame size " + std::to_string(f.blockAlign) + " does not match " + std::to_string(f.channels)
                + " channels of " + std::to_string(f.bits) + " bits";
        return false;
    }
    return true;
}

// The caller guarantees bits / 8 bytes at `p`.
float sampleAt(const std::uint8_t* p, const Format& f)
{
    if (f.code == formatFloat)
    {
        double v;
        if (f.bits == 32)
        {
            const std::uint32_t w = u32(p);
            float x;
            std::memcpy(&x, &w, sizeof x);
            v = x;
        }
        else
        {
            const std::uint64_t w = static_cast<std::uint64_t>(u32(p)) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
            std::memcpy(&v, &w, sizeof v);
        }
        // A 64-bit value beyond the float range would become infinity.
        const float x = static_cast<float>(v);
        return std::isfinite(v) && std::isfinite(x) ? x : 0.0f;
    }
    switch (f.bits)
    {
        // 8-bit WAV is unsigned with 128 as silence: 0 gives -1.0 and 255 gives 127/128.
        case 8: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
        case 16: return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
        case 24:
        {
            const std::uint32_t w = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
                                    | (static_cast<std::uint32_t>(p[2]) << 16);
            // Sign-extends from bit 23: the bytes FF FF FF make 0xFFFFFF, so -1, read as
            // -1/8388608.
            const std::int32_t s = (w & 0x800000u) ? static_cast<std::int32_t>(w) - 0x1000000 : static_cast<std::int32_t>(w);
            return static_cast<float>(s) / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(p))) / 2147483648.0);
    }
}

}

std::unique_ptr<WaveBuffer> parseWav(const std::uint8_t* bytes, std::size_t size, std::string& error)
{
    if (bytes == nullptr || size < 12 || !isId(bytes, "RIFF") || !isId(bytes + 8, "WAVE"))
    {
        error = "not a RIFF/WAVE file";
        return nullptr;
    }
    // The RIFF size is often wrong in files that work everywhere, so the
    // chunks are walked over the bytes actually present.
    Format format;
    bool haveFormat = false;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t at = 12;
    // `at` never exceeds `size` here, because the check after each advance breaks first, so this
    // subtraction cannot wrap.
    while (size - at >= 8)
    {
        const std::uint8_t* head = bytes + at;
        const std::uint32_t chunkSize = u32(head + 4);
        const std::size_t room = size - at - 8;
        // With size 100 and at 12, room is 80, so a chunk claiming 81 bytes takes this branch.
        if (chunkSize > room)
        {
            if (isId(head, "data"))
            {
                error = "the data chunk is cut short: it claims " + std::to_string(chunkSize) + " bytes, the file holds "
                        + std::to_string(room);
                return nullptr;
            }
            // A damaged chunk after both needed chunks ends the walk instead of failing it.
            if (haveFormat && data != nullptr)
                break;
            error = "the \"" + idText(head) + "\" chunk runs past the end of the file";
            return nullptr;
        }
        // Only the first format and data chunks count; later duplicates are stepped over.
        if (isId(head, "fmt ") && !haveFormat)
        {
            if (!readFormat(head + 8, chunkSize, format, error))
                return nullptr;
            haveFormat = true;
        }
        else if (isId(head, "data") && data == nullptr)
        {
            data = head + 8;
            dataSize = chunkSize;
        }
        // Chunks are padded to an even size; a missing pad byte at the very
        // end ends the walk above.
        at += 8 + static_cast<std::size_t>(chunkSize) + (chunkSize & 1u);
        // A missing pad byte at the end puts `at` one past `size`. Breaking here keeps the loop's
        // `size - at` from wrapping.
        if (at > size)
            break;
    }
    if (!haveFormat)
    {
        error = "no format chunk";
        return nullptr;
    }
    if (data == nullptr)
    {
        error = "no data chunk";
        return nullptr;
    }

    // Integer division drops an incomplete last frame: 10 data bytes of stereo 16-bit (blockAlign
    // 4) give 2 frames.
    const std::size_t frames = dataSize / static_cast<std::size_t>(format.blockAlign);
    if (frames > static_cast<std::size_t>(INT_MAX))
    {
        error = "too many frames";
        return nullptr;
    }
    auto wave = std::make_unique<WaveBuffer>(format.channels, static_cast<int>(frames), static_cast<double>(format.rate));
    const int width = format.bits / 8;
    for (int c = 0; c < format.channels; ++c)
    {
        float* out = wave->channel(c);
        // Channel c starts c * width bytes into each frame. Since frames * blockAlign never
        // exceeds dataSize, every read stays inside the data chunk.
        const std::uint8_t* p = data + static_cast<std::size_t>(c) * static_cast<std::size_t>(width);
        for (std::size_t k = 0; k < frames; ++k, p += format.blockAlign)
            out[k] = sampleAt(p, format);
    }
    return wave;
}

std::unique_ptr<WaveBuffer> readWavFile(const char* path, std::string& error)
{
    OpenRefusal why = OpenRefusal::none;
    std::FILE* f = openReadableFile(path, largestFile, &why);
    if (f == nullptr)
    {
        // openReadableFile's size refusal is reworded to name this reader's limit.
        error = why == OpenRefusal::tooLarge ? "the file is larger than 1 GiB" : refusalText(why);
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    {
        // The total is checked again while reading, so bytes added after the open still cannot
        // push past the cap.
        if (bytes.size() + got > largestFile)
        {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at end of file and on error; ferror tells them apart.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
    {
        error = "cannot read the file";
        return nullptr;
    }
    if (tooLarge)
    {
        error = "the file is larger than 1 GiB";
        return nullptr;
    }
    return parseWav(bytes.data(), bytes.size(), error);
}

WavFileReader::~WavFileReader()
{
    if (file != nullptr)
        std::fclose(file);
}

bool WavFileReader::open(const char* path, std::string& error)
{
    // The previous stream is dropped first, so a failed reopen leaves no file and readChannel
    // refuses every call.
    if (file != nullptr)
    {
        std::fclose(file);
        file = nullptr;
    }
    OpenRefusal why = OpenRefusal::none;
    // No size cap here: memory only ever holds the span that readChannel is asked for.
    std::FILE* f = openReadableFile(path, SIZE_MAX, &why);
    if (f == nullptr)
    {
        error = refusalText(why);
        return false;
    }
    // Closes `f` on every early return below; keep is set only after all checks pass, when the
    // stream moves to the member.
    struct Closer
    {
        std::FILE*& f;
        bool keep = false;
        ~Closer()
        {
            if (!keep)
                std::fclose(f);
        }
    } closer { f };

    std::uint8_t head[12];
    if (fseeko(f, 0, SEEK_END) != 0)
    {
        error = "cannot read the file";
        return false;
    }
    const off_t end = ftello(f);
    if (end < 0 || fseeko(f, 0, SEEK_SET) != 0)
    {
        error = "cannot read the file";
        return false;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(end);
    if (size < 12 || std::fread(head, 1, 12, f) != 12 || !isId(head, "RIFF") || !isId(head + 8, "WAVE"))
    {
        error = "not a RIFF/WAVE file";
        return false;
    }
    // The same walk as parseWav's, over chunk headers read one at a time;
    // it ends once the format and the audio are found.
    Format format;
    bool haveFormat = false, haveData = false;
    std::uint64_t dataSize = 0;
    std::uint64_t at = 12;
    // Unlike parseWav, the walk stops once both chunks are found, so chunks after them are never
    // read or checked.
    while (size - at >= 8 && !(haveFormat && haveData))
    {
        std::uint8_t chunk[8];
        if (fseeko(f, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8)
        {
            error = "cannot read the file";
            return false;
        }
        const std::uint32_t chunkSize = u32(chunk + 4);
        const std::uint64_t room = size - at - 8;
        if (chunkSize > room)
        {
            if (isId(chunk, "data"))
            {
                error = "the data chunk is cut short: it claims " + std::to_string(chunkSize) + " bytes, the file holds "
                        + std::to_string(room);
                return false;
            }
            error = "the \"" + idText(chunk) + "\" chunk runs past the end of the file";
            return false;
        }
        if (isId(chunk, "fmt ") && !haveFormat)
        {
            // The zeroed 64-byte body is enough for readFormat's 40 bytes, while readFormat still
            // sees the chunk's true size.
            std::uint8_t body[64] = {};
            const std::size_t want = chunkSize < sizeof body ? chunkSize : sizeof body;
            if (std::fread(body, 1, want, f) != want)
            {
                error = "cannot read the file";
                return false;
            }
            if (!readFormat(body, chunkSize, format, error))
                return false;
            haveFormat = true;
        }
        else if (isId(chunk, "data") && !haveData)
        {
            // Only the position is kept; readChannel seeks to it later.
            dataOffset = at + 8;
            dataSize = chunkSize;
            haveData = true;
        }
        at += 8 + static_cast<std::uint64_t>(chunkSize) + (chunkSize & 1u);
    }
    if (!haveFormat)
    {
        error = "no format chunk";
        return false;
    }
    if (!haveData)
    {
        error = "no data chunk";
        return false;
    }
    numChannels = format.channels;
    rate = static_cast<double>(format.rate);
    code = format.code;
    bits = format.bits;
    blockAlign = format.blockAlign;
    numFrames = dataSize / static_cast<std::uint64_t>(blockAlign);
    closer.keep = true;
    file = f;
    return true;
}

bool WavFileReader::readChannel(int channel, std::uint64_t first, std::size_t count, float* out, std::string& error)
{
    // Written as count > numFrames - first so that first + count cannot overflow. first ==
    // numFrames with count 0 passes and reads nothing.
    if (file == nullptr || channel < 0 || channel >= numChannels || first > numFrames || count > numFrames - first)
    {
        error = "the span lies outside the file";
        return false;
    }
    // Rebuilds the Format that sampleAt needs from the fields stored by open; the rate plays no
    // part in conversion.
    Format format;
    format.code = code;
    format.channels = numChannels;
    format.bits = bits;
    format.blockAlign = blockAlign;
    const std::size_t frameBytes = static_cast<std::size_t>(blockAlign);
    const std::size_t offset = static_cast<std::size_t>(channel) * static_cast<std::size_t>(bits / 8);
    // Whole frames per read: a frame is at most 65535 bytes.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(1, (std::size_t { 1 } << 20) / frameBytes) * frameBytes);
    // About 1 MiB of whole frames per read: blockAlign 6 gives 174762 frames, or 1048572 bytes.
    const std::size_t framesPerRead = buffer.size() / frameBytes;
    // One seek, after which the reads continue in sequence.
    if (fseeko(file, static_cast<off_t>(dataOffset + first * frameBytes), SEEK_SET) != 0)
    {
        error = "cannot read the file";
        return false;
    }
    for (std::size_t done = 0; done < count;)
    {
        const std::size_t n = std::min(framesPerRead, count - done);
        if (std::fread(buffer.data(), frameBytes, n, file) != n)
        {
            error = "cannot read the file";
            return false;
        }
        for (std::size_t k = 0; k < n; ++k)
            out[done + k] = sampleAt(buffer.data() + k * frameBytes + offset, format);
        done += n;
    }
    return true;
}

}
