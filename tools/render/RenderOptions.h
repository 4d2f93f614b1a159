#pragma once
#include <string>
#include <utility>
#include <vector>

namespace kov3 {

struct RenderNote
{
    int note = 60;
    double start = 0.0;
    double length = 0.25;
    int velocity = 100;
};

// Longest render, from --seconds or from the notes' end.
constexpr double maxRenderSeconds = 3600.0;

enum class SampleFormat
{
    int24,   // 24-bit integer: values beyond +-1 are clipped in the file
    float32  // 32-bit float: every value as rendered
};

struct RenderOptions
{
    int engine = -1;               // -1: keep the processor's default
    double sampleRate = 44100.0;
    int blockSize = 512;
    double seconds = 4.0;
    bool secondsGiven = false;
    double tempo = 120.0;
    std::vector<std::pair<std::string, float>> params;
    std::vector<std::pair<std::string, double>> settings;
    std::vector<RenderNote> notes;
    bool notesGiven = false;
    std::string patternFile;
    bool seedGiven = false;
    unsigned seed = 0;
    std::string output = "out.wav";
    SampleFormat format = SampleFormat::int24;
    bool help = false;
};

// Parses the command line; on failure returns false with a message that
// names the bad argument. Never throws.
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& out, std::string& error);

const char* renderUsage();

}
