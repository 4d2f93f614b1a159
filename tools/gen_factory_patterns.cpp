// Generates the factory pattern set that the program carries and installs
// into the user's pattern folder on first start: data/patterns/factory/.
//
// Every line is written with the program's own pattern writer, so the files
// are exactly what "Save Pattern..." would produce for the same pattern:
//   NAME.pat    header word, the meta tag line, one line per step. The meta
//               line carries the sound the knobs should have (Tune, Cutoff,
//               Resonance, Envmod, Decay, Accent, Waveform), the tempo the
//               line was written for, and triplet and shuffle.
//   NAME.param  the companion: the panel's sound parameters by name (the
//               knobs, waveform, and the output stage's high-pass, drive and
//               distortion). The setup view's trims and the volume are left
//               out on purpose, so browsing the set never undoes a user's
//               calibration or level.
//
// The first five lines are the demo patterns of data/patterns (same steps and
// header); the rest are original figures. No randomness: a rerun writes the
// same bytes.
//
// Step notation, one token per step, separated by spaces:
//   NOTE    C C# D D# E F F# G G# A A# B, then an optional octave digit
//           (pitch + 12 per octave, at most pitch 36), then any of
//           ^ octave up, v octave down, ! accent, ~ slide into the next step
//   .       rest
//   =       tie: the previous step's note held on (the previous step slides
//           into this one at the same pitch, so the gate stays open and the
//           envelopes do not restart; the file format has no tie column)
//
// Usage: gen_factory_patterns [output-directory]   (default: data/patterns/factory)

#include "files/PatternFile.h"
#include "processor/ParameterTable.h"
#include "sequencer/Pattern.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kov3;

struct Sound
{
    float cutoff, resonance, envmod, decay, accent;
    int waveform;  // 0 saw, 1 square
    float drive = 0.0f;
};

struct Line
{
    const char* name;
    double tempo;
    bool triplet;
    int shuffle;  // 0..127
    Sound sound;
    const char* steps;
};

// clang-format off
const Line lines[] = {
    // ---- the demo patterns of data/patterns, with a sound each
    { "acid-01-minor-bounce", 130, false, 0, { 0.45f, 0.80f, 0.60f, 0.40f, 0.90f, 0 },
      "C! C C1~ D# . G! F~ D# C! C^ A#v~ C . G!~ F D#^" },
    { "acid-02-falling-slides", 128, false, 0, { 0.36f, 0.74f, 0.58f, 0.46f, 0.78f, 0 },
      "Av! Av A#v~ Av A1!~ G1~ F1~ E1 . Av A! . C1~ A# Av! E" },
    { "acid-03-swung-f-minor", 124, false, 40, { 0.44f, 0.70f, 0.52f, 0.38f, 0.82f, 1 },
      "F! . F G#~ F F1! . D# F! F^~ C^ . G# A#!~ C1 D#" },
    { "acid-04-triplet-lope", 120, true, 0, { 0.40f, 0.76f, 0.50f, 0.42f, 0.80f, 0 },
      "D! D D1~ A B! . F~ G D! D1 C1~ A! . D^ F~ E" },
    { "acid-05-low-e-pedal", 126, false, 16, { 0.35f, 0.82f, 0.64f, 0.55f, 0.72f, 0 },
      "Ev! E Ev E1~ E! G . Ev A!~ B~ D1 Ev E1! . B~ G" },

    // ---- original lines
    // Sixteenths on A hopping between three octaves.
    { "acid-06-rolling-octaves", 128, false, 0, { 0.38f, 0.78f, 0.55f, 0.42f, 0.80f, 0 },
      "Av! A A^ A Gv A A^~ G^ Av! A C1~ A A^! . E G" },
    // Minor-scale runs glued together by slides, up to the octave and back.
    { "acid-07-slide-staircase", 132, false, 0, { 0.34f, 0.82f, 0.62f, 0.50f, 0.72f, 0 },
      "C! . C~ D#~ F~ G! . G~ A#~ C1!~ A#~ G . F~ D# C" },
    // Triplet timing, an accent on every beat; one bar of twelve steps.
    { "acid-08-triplet-gallop", 126, true, 0, { 0.42f, 0.70f, 0.48f, 0.36f, 0.78f, 0 },
      "D! D D1~ D! Dv A D! D C1^ D!~ F G~" },
    // Long held notes: ties of two and three steps, square wave.
    { "acid-09-tied-drone", 122, false, 0, { 0.30f, 0.84f, 0.68f, 0.58f, 0.65f, 1 },
      "G! = = G1~ F1 . G = D#1~ = D1 . G! = A#~ C1" },
    // Swung square-wave line with a little drive.
    { "acid-10-shuffled-squelch", 124, false, 36, { 0.45f, 0.72f, 0.58f, 0.40f, 0.85f, 1, 0.20f },
      "F! F F1 . Fv D#1~ F1! F . F G#~ A#! Fv F1~ C1 D#" },
    // Accents off the beat against plain sixteenths.
    { "acid-11-offbeat-accents", 130, false, 0, { 0.40f, 0.76f, 0.44f, 0.32f, 0.90f, 0 },
      "E E! . E E1! E . E! E G! E . Ev A#! B~ E1" },
    // Mostly an octave down, dark and slow to decay.
    { "acid-12-low-rumble", 118, false, 0, { 0.32f, 0.66f, 0.64f, 0.60f, 0.70f, 0, 0.25f },
      "Av Av . Av! Cv~ Av Av . Ev! Av . Av Gv~ Av! Av A^" },
    // Seven steps turning against the four-four bar.
    { "acid-13-seven-step-loop", 128, false, 0, { 0.36f, 0.80f, 0.52f, 0.38f, 0.75f, 0 },
      "Bv! B1~ A1 F# B D1~ B^" },
    // Thirty-two steps: a phrase and its answer an octave higher, with a tie.
    { "acid-14-long-answer", 134, false, 0, { 0.44f, 0.74f, 0.60f, 0.46f, 0.82f, 0 },
      "C! C D#~ G C . C1! C C A#v~ C D# . G~ G#! G "
      "C! C D#~ G C^ . C1! C^~ C1^ A# G . F~ D#! = C" },
    // Triplet arpeggios climbing through E minor and D major; two bars.
    { "acid-15-triplet-climb", 120, true, 0, { 0.40f, 0.68f, 0.50f, 0.44f, 0.70f, 0 },
      "E! G B E1~ G1 B1 E1! B G . Ev G F#! A B~ D1 F#1 A1 D1! A F# E~ Dv B" },
    // Bouncing square wave with a light swing.
    { "acid-16-square-bounce", 126, false, 24, { 0.48f, 0.62f, 0.46f, 0.34f, 0.76f, 1 },
      "G! G G1 G . G F1~ G1! G . G A#! G D1 G^ F" },
    // Semitone steps sliding around C#, high resonance.
    { "acid-17-chromatic-crawl", 128, false, 0, { 0.33f, 0.85f, 0.66f, 0.52f, 0.68f, 0 },
      "C#! D~ D#~ D C# . C#1! C1~ B A#~ B C#v . E! D#~ D" },
    // Phrygian E: the flat second pushed by accents, short decay.
    { "acid-18-phrygian-pulse", 136, false, 0, { 0.46f, 0.70f, 0.42f, 0.30f, 0.88f, 0 },
      "E! E F~ E E E1! E F! E E G~ F E E^ . Ev" },
    // Twelve straight steps, so the line starts a beat later every bar.
    { "acid-19-twelve-over-four", 130, false, 0, { 0.37f, 0.79f, 0.57f, 0.48f, 0.74f, 0 },
      "D! D1 D C1~ A D F1! D . Dv A#~ G" },
};
// clang-format on

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "gen_factory_patterns: %s\n", what.c_str());
    std::exit(1);
}

// One step token of the notation above.
std::uint16_t parseNote(const std::string& token, const std::string& line)
{
    static const char letters[] = "C D EF G A B";
    const char* at = std::strchr(letters, token[0]);
    if (token[0] == ' ' || at == nullptr)
        die(line + ": bad note \"" + token + "\"");
    int pitch = static_cast<int>(at - letters);
    std::size_t i = 1;
    if (i < token.size() && token[i] == '#')
    {
        ++pitch;
        ++i;
    }
    if (i < token.size() && token[i] >= '0' && token[i] <= '3')
        pitch += 12 * (token[i++] - '0');
    if (pitch > 36)
        die(line + ": \"" + token + "\" is above the three octaves");
    std::uint16_t w = StepBits::gate;
    for (; i < token.size(); ++i)
    {
        switch (token[i])
        {
            case '^': w |= StepBits::up; break;
            case 'v': w |= StepBits::down; break;
            case '!': w |= StepBits::accent; break;
            case '~': w |= StepBits::slide; break;
            default: die(line + ": bad note \"" + token + "\"");
        }
    }
    return Ver303Pattern::withPitch(w, pitch);
}

Ver303Pattern buildPattern(const Line& line)
{
    std::vector<std::uint16_t> words;
    std::istringstream in(line.steps);
    std::string token;
    while (in >> token)
    {
        if (token == ".")
            words.push_back(0);
        else if (token == "=")
        {
            if (words.empty() || !(words.back() & StepBits::gate))
                die(std::string(line.name) + ": a tie needs a note before it");
            words.back() |= StepBits::slide;
            const std::uint16_t held = StepBits::pitchMask | StepBits::up | StepBits::down;
            words.push_back(static_cast<std::uint16_t>(StepBits::gate | (words.back() & held)));
        }
        else
            words.push_back(parseNote(token, line.name));
    }
    if (words.empty() || words.size() > Ver303Pattern::maxSteps)
        die(std::string(line.name) + ": needs 1 to 64 steps");
    if (line.shuffle < 0 || line.shuffle > 127)
        die(std::string(line.name) + ": shuffle is 0..127");

    Ver303Pattern p;
    p.header = 0;
    p.setLength(static_cast<int>(words.size()));
    p.setTriplet(line.triplet);
    p.setShuffle(line.shuffle);
    for (std::size_t i = 0; i < words.size(); ++i)
        p.steps[i] = words[i];
    return p;
}

void write(const Line& line, const std::string& folder)
{
    const Ver303Pattern p = buildPattern(line);
    const Sound& s = line.sound;

    Ver303PatternMetaData meta = saveMetaFor(p);
    meta.setValue("Tune:", 0.5f);
    meta.setValue("Cutoff:", s.cutoff);
    meta.setValue("Resonance:", s.resonance);
    meta.setValue("Envmod:", s.envmod);
    meta.setValue("Decay:", s.decay);
    meta.setValue("Accent:", s.accent);
    meta.setValue("Waveform:", static_cast<float>(s.waveform));
    meta.setValue("Tempo:", static_cast<float>(line.tempo));

    const std::pair<ParameterIndex, float> sound[] = {
        { kTuning, 0.5f },    { kCutoff, s.cutoff }, { kResonance, s.resonance },
        { kEnvmod, s.envmod }, { kDecay, s.decay },   { kAccent, s.accent },
        { kWaveform, static_cast<float>(s.waveform) },
        { kHighpass, 0.0f },  { kDrive, s.drive },   { kDistort, 0.0f },
        { kDistortMode, 0.0f },
    };
    constexpr int count = sizeof(sound) / sizeof(sound[0]);
    const char* names[count];
    float values[count];
    for (int i = 0; i < count; ++i)
    {
        names[i] = parameterTable[sound[i].first].name;
        values[i] = sound[i].second;
    }

    const std::string path = folder + "/" + line.name + ".pat";
    if (!savePatternFile(p, path.c_str(), &meta) || !writeParamFile(path.c_str(), names, values, count))
        die("cannot write " + path);
}

}

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "data/patterns/factory";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        die("cannot create " + folder + ": " + error.message());
    for (const Line& line : lines)
        write(line, folder);
    std::printf("wrote %zu patterns to %s\n", sizeof(lines) / sizeof(lines[0]), folder.c_str());
    return 0;
}
