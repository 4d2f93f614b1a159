/*
 * Streams interleaved little-endian WAV samples to a hidden temporary file beside the target and
 * swaps it in on success. open() checks the target, creates the temporary with the target's mode,
 * and buffers a header whose size fields are zero. write() converts frames into an in-memory
 * buffer that is appended to the file through pwrite once it holds 1 MiB. commit() flushes, pads,
 * rewrites the size fields in place (as RF64 when a size exceeds 32 bits), syncs, closes and
 * renames. Failures in open() and commit() go through abandon(), a failed write makes later calls
 * refuse, and the destructor abandons whatever commit() did not finish.
 */
#include "tools/render/WavStreamWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kov3 {
namespace {

// The flush threshold. write() checks it after each frame, so a flush carries slightly more than 1
// MiB.
constexpr std::size_t bufferBytes = 1u << 20;
// RIFF header, a JUNK chunk that becomes "ds64" when the file outgrows
// 4 GiB, the format chunk, for float a "fact" chunk, then "data".
constexpr std::size_t junkBody = 28;

// Little-endian stores, as RIFF requires: put32(p, 0x12345678) writes 78 56 34 12.
void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// "a/b/c.wav" gives "a/b", "/c.wav" gives "/", and a bare "c.wav" gives ".".
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}

// After a successful commit, fd is -1 and temp is empty, so this removes nothing.
WavStreamWriter::~WavStreamWriter()
{
    abandon();
}

std::string WavStreamWriter::failure(const char* what, int err) const
{
    return std::string("cannot write \"") + target + "\": " + what + (err != 0 ? std::string(": ") + std::strerror(err) : "");
}

bool WavStreamWriter::open(const std::string& path, double sampleRate, int channels, Sample format, std::string& error)
{
    // Drops any earlier temporary and resets the counters, so one writer can be opened again.
    abandon();
    target = path;
    numChannels = channels;
    sample = format;
    rate = sampleRate;
    frames = dataBytes = written = 0;
    failed = false;
    if (path.empty() || path.back() == '/')
    {
        error = failure("the name is a folder", 0);
        return false;
    }
    struct stat info;
    mode_t mode = 0;
    // An existing regular file passes its permission bits to the replacement. A missing one
    // (ENOENT) gets the mode a new file would have under the umask.
    if (::stat(path.c_str(), &info) == 0)
    {
        if (!S_ISREG(info.st_mode))
        {
            error = failure(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file", 0);
            return false;
        }
        mode = info.st_mode & 07777;
    }
    else if (errno != ENOENT)
    {
        error = failure("cannot reach it", errno);
        return false;
    }
    else
    {
        // The umask can only be read by setting it, so it is set to 0 and restored at once; a mask
        // of 022 gives mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const std::string dir = folderOf(path);
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A hidden name in the target's own folder keeps the final rename within one file system,
    // where rename replaces the target in one step.
    std::string pattern = dir + "/." + base + ".kov3-render-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkstemp(name.data());
    if (fd < 0)
    {
        error = failure("cannot create a file in its folder", errno);
        return false;
    }
    temp = name.data();
    // mkstemp creates the file with mode 0600, so the mode worked out above is applied here.
    if (::fchmod(fd, mode) != 0)
    {
        error = failure("cannot set the file's mode", errno);
        abandon();
        return false;
    }

    // The header is written now with placeholder sizes and completed by commit().
    const bool isFloat = sample == Sample::float32;
    const int bytesPerSample = isFloat ? 4 : 3;
    // The buffer is zero-filled, so the RIFF size, fact count and data size stay 0 until commit().
    // The PCM header is 48 bytes to "fmt ", 24 for that chunk and 8 for "data", giving 80. Float
    // adds two zero extension bytes and a 12-byte fact chunk, giving 94, which fits in 96.
    std::uint8_t h[96] = {};
    std::size_t n = 0;
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "JUNK", 4);
    put32(h + 16, junkBody);
    n = 20 + junkBody;
    std::memcpy(h + n, "fmt ", 4);
    put32(h + n + 4, isFloat ? 18 : 16);
    // Format tag 1 is integer PCM and 3 is IEEE float. Byte rate and block align follow from 3 or
    // 4 bytes per sample: stereo 24-bit at 44100 Hz gives 264600 bytes/s and 6-byte frames.
    put16(h + n + 8, isFloat ? 3 : 1);
    put16(h + n + 10, static_cast<std::uint32_t>(channels));
    put32(h + n + 12, static_cast<std::uint32_t>(std::lround(sampleRate)));
    put32(h + n + 16, static_cast<std::uint32_t>(std::lround(sampleRate)) * static_cast<std::uint32_t>(channels * bytesPerSample));
    put16(h + n + 20, static_cast<std::uint32_t>(channels * bytesPerSample));
    put16(h + n + 22, static_cast<std::uint32_t>(8 * bytesPerSample));
    n += 8 + (isFloat ? 18 : 16);
    if (isFloat)
    {
        std::memcpy(h + n, "fact", 4);
        put32(h + n + 4, 4);
        n += 12;
    }
    std::memcpy(h + n, "data", 4);
    n += 8;
    buffer.reserve(bufferBytes + 64);
    // The header sits at the front of the buffer, so the first flush writes it at offset 0.
    buffer.assign(h, h + n);
    return true;
}

bool WavStreamWriter::writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size, std::string& error)
{
    while (size > 0)
    {
        // Writing at an explicit offset serves both the appends from flush() and the header
        // rewrites in commit(). Partial writes continue, interrupted calls retry, and a zero-byte
        // result is reported as ENOSPC so the loop cannot spin.
        const ssize_t got = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            error = failure("a write failed", got < 0 ? errno : ENOSPC);
            // This flag is sticky: write() and commit() refuse from now on.
            failed = true;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool WavStreamWriter::flush(std::string& error)
{
    if (buffer.empty())
        return true;
    // written is the file's current end, so each flush appends.
    if (!writeAt(written, buffer.data(), buffer.size(), error))
        return false;
    written += buffer.size();
    buffer.clear();
    return true;
}

bool WavStreamWriter::write(const float* const* channels, int count, std::string& error)
{
    if (fd < 0 || failed)
    {
        error = failure("an earlier write failed", 0);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float v = channels[c][i];
            std::uint8_t b[4];
            if (sample == Sample::float32)
            {
                std::uint32_t w;
                // The float's bits are copied unchanged, so values beyond ±1 keep their size.
                std::memcpy(&w, &v, 4);
                put32(b, w);
                buffer.insert(buffer.end(), b, b + 4);
            }
            else
            {
                // Through a 32-bit integer and its top 24 bits, clipped at
                // full scale: the conversion earlier versions of this tool
                // wrote, so renders compare bit for bit.
                const double x = v;
                std::int32_t wide = 0;
                // NaN fails every comparison here, including x == x, so it leaves 0.
                if (x <= -1.0)
                    wide = INT32_MIN;
                else if (x >= 1.0)
                    wide = INT32_MAX;
                else if (x == x)
                    wide = static_cast<std::int32_t>(std::nearbyint(2147483647.0 * x));
                // The shift keeps the sign and the top 24 bits, and the low three bytes are
                // stored. For example, 0.5 scales to 1073741824 and becomes 0x400000, while -1.0
                // becomes bytes 00 00 80.
                const std::int32_t s = wide >> 8;
                put32(b, static_cast<std::uint32_t>(s));
                buffer.insert(buffer.end(), b, b + 3);
            }
        }
        if (buffer.size() >= bufferBytes && !flush(error))
            return false;
    }
    // The counters advance only after the whole call succeeded.
    frames += static_cast<std::uint64_t>(count);
    dataBytes += static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(numChannels)
                 * (sample == Sample::float32 ? 4u : 3u);
    return true;
}

bool WavStreamWriter::commit(std::string& error)
{
    if (fd < 0 || failed)
    {
        error = failure("an earlier write failed", 0);
        abandon();
        return false;
    }
    if (!flush(error))
    {
        abandon();
        return false;
    }
    // A pad byte keeps the chunk even, as RIFF readers expect.
    std::uint64_t fileSize = written;
    // The data size written below excludes this pad byte, while fileSize includes it.
    if (dataBytes & 1u)
    {
        const std::uint8_t zero = 0;
        if (!writeAt(fileSize, &zero, 1, error))
        {
            abandon();
            return false;
        }
        ++fileSize;
    }
    const bool isFloat = sample == Sample::float32;
    const std::size_t fmtAt = 20 + junkBody;
    // The data chunk starts at 72 for 24-bit and at 86 for float, matching open(). The fact count
    // sits 4 bytes before it and the data size 4 bytes after it.
    const std::size_t dataAt = fmtAt + 8 + (isFloat ? 18 : 16) + (isFloat ? 12 : 0);
    // The RIFF size counts the file minus its first 8 bytes. 3600 s of stereo float at 384 kHz is
    // about 11 GB and goes RF64, while 3600 s of stereo 24-bit at 44100 Hz is 952560000 data bytes
    // and stays RIFF.
    const bool big = fileSize - 8 > 0xFFFFFFFFull || dataBytes > 0xFFFFFFFFull;
    std::uint8_t h[8];
    if (big)
    {
        std::uint8_t ds64[8 + junkBody];
        std::memcpy(ds64, "ds64", 4);
        put32(ds64 + 4, junkBody);
        put64(ds64 + 8, fileSize - 8);
        put64(ds64 + 16, dataBytes);
        put64(ds64 + 24, frames);
        put32(ds64 + 32, 0);
        std::memcpy(h, "RF64", 4);
        // In RF64 the 32-bit size fields hold 0xFFFFFFFF and the real values live in ds64. ds64
        // overwrites the JUNK chunk at offset 12, so the header length does not change.
        put32(h + 4, 0xFFFFFFFFu);
        if (!writeAt(0, h, 8, error) || !writeAt(12, ds64, sizeof ds64, error))
        {
            abandon();
            return false;
        }
    }
    else
    {
        put32(h, static_cast<std::uint32_t>(fileSize - 8));
        if (!writeAt(4, h, 4, error))
        {
            abandon();
            return false;
        }
    }
    if (isFloat)
    {
        put32(h, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(frames));
        if (!writeAt(dataAt - 4, h, 4, error))
        {
            abandon();
            return false;
        }
    }
    put32(h, big ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes));
    if (!writeAt(dataAt + 4, h, 4, error))
    {
        abandon();
        return false;
    }
    // Syncing before the rename keeps the target's name from pointing at data not yet on disk.
    if (::fsync(fd) != 0)
    {
        error = failure("the data could not be synced to disk", errno);
        abandon();
        return false;
    }
    const int closed = ::close(fd);
    // fd is cleared whatever close returned, so abandon() does not close it again.
    fd = -1;
    if (closed != 0)
    {
        error = failure("closing the file failed", errno);
        abandon();
        return false;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0)
    {
        error = failure("the finished file could not be renamed into place", errno);
        abandon();
        return false;
    }
    // The temporary name now belongs to the target; clearing it keeps abandon() and the destructor
    // from unlinking it.
    temp.clear();
    return true;
}

// Leaves failed as it was, and calling it again only clears the buffer.
void WavStreamWriter::abandon()
{
    if (fd >= 0)
    {
        ::close(fd);
        fd = -1;
    }
    if (!temp.empty())
    {
        ::unlink(temp.c_str());
        temp.clear();
    }
    buffer.clear();
}

}
