#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kov3 {

// Writes a stereo WAV file block by block without holding the audio, under
// a temporary name beside the target: commit() renames it into place only
// after every write, the header, the sync and the close succeeded, so a
// failure at any point leaves an existing target exactly as it was. Files
// whose data outgrow the 4 GiB of a RIFF header become RF64.
class WavStreamWriter
{
public:
    enum class Sample
    {
        int24,
        float32
    };

    WavStreamWriter() = default;
    ~WavStreamWriter();
    WavStreamWriter(const WavStreamWriter&) = delete;
    WavStreamWriter& operator=(const WavStreamWriter&) = delete;

    // Checks the target (it may be missing or a regular file, never a
    // folder) and creates the temporary file. False with a one-line reason.
    bool open(const std::string& target, double sampleRate, int channels, Sample format, std::string& error);

    // Appends `frames` frames, one pointer per channel. False on the first
    // failed write; every later call fails too.
    bool write(const float* const* channels, int frames, std::string& error);

    // Fills in the header, syncs, closes and renames into place.
    bool commit(std::string& error);

    // Drops the temporary file (also done by the destructor before commit).
    void abandon();

    // Frames appended so far.
    std::uint64_t framesWritten() const { return frames; }

private:
    bool flush(std::string& error);
    bool writeAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size, std::string& error);
    std::string failure(const char* what, int err) const;

    int fd = -1;
    std::string target, temp;
    int numChannels = 0;
    Sample sample = Sample::int24;
    double rate = 0.0;
    std::uint64_t frames = 0;
    std::uint64_t dataBytes = 0;
    std::uint64_t written = 0;  // bytes in the file so far
    std::vector<std::uint8_t> buffer;
    bool failed = false;
};

}
