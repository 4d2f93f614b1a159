#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kov3 {

class WaveBuffer;

// RIFF/WAVE audio for the pattern analyzer outside the plug-in: integer PCM
// of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits, plain or
// WAVE_FORMAT_EXTENSIBLE, any channel count and rate. Samples become floats
// in -1..1 (float samples that are not finite as single-precision floats,
// 64-bit values beyond its range included, read as 0).
//
// A header that contradicts itself, a data chunk that runs past the end of
// the file or a format we cannot decode is refused with a one-line reason in
// `error`; nothing is ever read outside the bytes given. Chunks after the
// audio that are cut short, and a last frame that is incomplete, are
// ignored: recorders that are stopped abruptly leave such files behind.
std::unique_ptr<WaveBuffer> parseWav(const std::uint8_t* bytes, std::size_t size, std::string& error);

// The same from a file. Files above 1 GiB, and anything but a regular file,
// are refused rather than loaded.
std::unique_ptr<WaveBuffer> readWavFile(const char* path, std::string& error);

// A WAV file read in pieces: open() walks the chunk headers and checks the
// format as parseWav does, without reading the samples; readChannel() then
// reads one channel of any span of frames. Memory stays at the span asked
// for, whatever the file's size or channel count.
class WavFileReader
{
public:
    WavFileReader() = default;
    ~WavFileReader();
    WavFileReader(const WavFileReader&) = delete;
    WavFileReader& operator=(const WavFileReader&) = delete;

    // False with a one-line reason in `error` for anything parseWav refuses,
    // and for a path that is not a regular file.
    bool open(const char* path, std::string& error);

    int channels() const { return numChannels; }
    double sampleRate() const { return rate; }
    std::uint64_t frames() const { return numFrames; }

    // Frames [first, first + count) of `channel` into out[0..count), as
    // floats like parseWav's. False when the span lies outside the file or
    // the file cannot be read.
    bool readChannel(int channel, std::uint64_t first, std::size_t count, float* out, std::string& error);

private:
    std::FILE* file = nullptr;
    int numChannels = 0;
    double rate = 0.0;
    std::uint64_t numFrames = 0;
    std::uint16_t code = 0;
    int bits = 0;
    int blockAlign = 0;
    std::uint64_t dataOffset = 0;
};

}
