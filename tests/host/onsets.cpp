// Prints where notes start in a recorded WAV file and where its sound ends,
// so host scripts can check timing without a numerics package:
//   kov3-onsets FILE.wav  ->  "onset SECONDS" lines, then "last SECONDS"
// A 5 ms window counts as sound when its RMS is above -40 dBFS; an onset is
// sound after silence. Reads PCM 16/24/32-bit and 32-bit float, first channel.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Little-endian reads. The top byte is widened to 32 bits before the shift by 24 so the shift
// cannot overflow int.
std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Reads the whole file, then walks the chunks from byte 12. A fmt chunk sets format, channels,
// rate and bits. The first data chunk after it is decoded, first channel only, and ends the walk.
// Returns false when no data chunk follows a fmt, when samples are below 16 bits, or for a format
// and width it cannot decode.
bool readWav(const char* path, std::vector<float>& out, double& rate)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int format = 0, channels = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const unsigned char* h = bytes.data() + pos;
        const std::uint32_t size = le32(h + 4);
        const size_t body = pos + 8;
        if (std::memcmp(h, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size())
        {
            format = le16(bytes.data() + body);
            channels = le16(bytes.data() + body + 2);
            rate = le32(bytes.data() + body + 4);
            bits = le16(bytes.data() + body + 14);
            // In an extensible header the real format code is the first two bytes of the
            // sub-format, at offset 24.
            if (format == 0xFFFE && size >= 26 && body + 26 <= bytes.size())
                format = le16(bytes.data() + body + 24);  // extensible: the sub-format
        }
        else if (std::memcmp(h, "data", 4) == 0 && channels > 0 && bits >= 16)
        {
            // Stereo 24-bit gives 6-byte frames, of which only the first 3 bytes, the first
            // channel, are read.
            const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
            // A declared size running past the end of a truncated file is cut to the bytes
            // present, so only whole frames are read.
            const size_t available = std::min<size_t>(size, bytes.size() - body);
            for (size_t at = body; at + frameBytes <= body + available; at += frameBytes)
            {
                const unsigned char* s = bytes.data() + at;
                float v = 0.0f;
                if (format == 3 && bits == 32)
                    std::memcpy(&v, s, 4);
                else if (format == 1 && bits == 16)
                    v = static_cast<std::int16_t>(le16(s)) / 32768.0f;
                else if (format == 1 && bits == 24)
                    v = static_cast<float>(static_cast<std::int32_t>((s[0] << 8 | s[1] << 16 | static_cast<std::uint32_t>(s[2]) << 24)) >> 8) / 8388608.0f;
                else if (format == 1 && bits == 32)
                    v = static_cast<float>(static_cast<std::int32_t>(le32(s))) / 2147483648.0f;
                else
                    return false;
                out.push_back(v);
            }
            return true;
        }
        // Chunk bodies are padded to even length, so a 25-byte body puts the next chunk 26 bytes
        // on.
        pos = body + size + (size & 1);
    }
    return false;
}

}

int main(int argc, char** argv)
{
    std::vector<float> samples;
    double rate = 0.0;
    if (argc != 2 || !readWav(argv[1], samples, rate) || rate <= 0.0)
    {
        std::fprintf(stderr, "usage: kov3-onsets FILE.wav (PCM or float WAV)\n");
        return 2;
    }
    // 5 ms is 240 samples at 48000 Hz. A trailing part shorter than a window is not examined.
    const size_t window = static_cast<size_t>(rate * 0.005);
    const double threshold = 0.01;
    bool sounding = false;
    double last = -1.0;
    for (size_t start = 0; start + window <= samples.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        const bool sound = std::sqrt(sum / static_cast<double>(window)) > threshold;
        // An onset is printed at the start of its window, and last is set to the end of the latest
        // sounding one. At 48000 Hz, a window starting at 240 prints onset 0.0050 and sets last to
        // 0.0100.
        if (sound && !sounding)
            std::printf("onset %.4f\n", start / rate);
        if (sound)
            last = (start + window) / rate;
        sounding = sound;
    }
    // If no window sounds, last stays -1 and prints -1.0000.
    std::printf("last %.4f\n", last);
    return 0;
}
