#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kov3 {

class WaveBuffer;

// RIFF/WAVE audio for the pattern analyzer outside the plug-in: integer PCM
// of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits, plain or
// WAVE_FORMAT_EXTENSIBLE, any channel count and rate. Samples become floats
// in -1..1 (non-finite floats read as 0).
//
// A header that contradicts itself, a data chunk that runs past the end of
// the file or a format we cannot decode is refused with a one-line reason in
// `error`; nothing is ever read outside the bytes given. Chunks after the
// audio that are cut short, and a last frame that is incomplete, are
// ignored: recorders that are stopped abruptly leave such files behind.
std::unique_ptr<WaveBuffer> parseWav(const std::uint8_t* bytes, std::size_t size, std::string& error);

// The same from a file. Files above 1 GiB are refused rather than loaded.
std::unique_ptr<WaveBuffer> readWavFile(const char* path, std::string& error);

}
