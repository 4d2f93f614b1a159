// Renders of the voice compared with a recording made by an earlier build of
// the render loops. Rearranging the per-sample arithmetic for speed (folded
// coefficients, the Runge-Kutta step as one gain) may move the last bits of
// a double, but the voice must still sound exactly as recorded: any change
// to the model itself shows up here long before anyone hears it.
//
// The recordings live in tests/fixtures/voice/: every 40th sample of each
// passage below as little-endian float32, passages in the order of their
// list. reference.f32 holds the models that run the ladder once per sample,
// reference-double-rate.f32 those that run vcf303 twice per sample. Setting
// KOV3X_RECORD_VOICE_REFERENCE to a directory writes new recordings there
// (under the same file names) instead of comparing.
#include "engine/Synth303.h"
#include "tests/engine/VoicePassage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kov3 {
namespace {

using kov3test::Event;

constexpr int kDecimation = 40;

struct Passage
{
    int mode;
    double rate;
};

const Passage kOutputRatePassages[] = {
    { 2, 44100.0 }, { 2, 96000.0 }, { 4, 44100.0 }, { 4, 96000.0 }, { 5, 44100.0 }, { 5, 96000.0 },
};

// 44.1 kHz takes the ladder's path without a pow for the stage coefficient,
// 96 kHz the reduced resonance and table position.
const Passage kDoubleRatePassages[] = {
    { 7, 44100.0 }, { 7, 96000.0 }, { 3, 44100.0 }, { 3, 96000.0 },
    { 6, 44100.0 }, { 6, 96000.0 }, { 1, 44100.0 }, { 1, 96000.0 },
};

void setKnobs(Synth303& s, float cutoff, float resonance, float envMod, float decay, float accent)
{
    s.cutoff = cutoff;
    s.resonance = resonance;
    s.envMod = envMod;
    s.decay = decay;
    s.accentLevel = accent;
}

// Plain, accented, slid and bent notes over a wide range of knob settings,
// with the VCA noise (a fixed generator) in the second half. Clicks stay off:
// they draw from the C library's random numbers.
std::vector<Event> referenceEvents()
{
    return {
        { 0.0, [](Synth303& s) { setKnobs(s, 0.3f, 0.8f, 0.6f, 0.4f, 0.7f); s.NoteOn(36, 90); } },
        { 110.0, [](Synth303& s) { s.NoteOff(); } },
        { 140.0, [](Synth303& s) { s.NoteOn(40, 127); } },
        { 210.0, [](Synth303& s) { s.NoteOn(52, 100); } },
        { 290.0, [](Synth303& s) { setKnobs(s, 0.9f, 0.2f, 1.0f, 0.4f, 0.7f); s.trebleBoost = 0.8f; } },
        { 370.0, [](Synth303& s) { s.NoteOff(); } },
        { 400.0, [](Synth303& s) { s.NoteOn(45, 110); s.decay = 1.0f; s.accentLevel = 1.0f; s.vcaNoise = 1; } },
        { 480.0, [](Synth303& s) { s.pitchBendIndex = 10000; s.resonance = 1.0f; s.bassBoost = 0.9f; } },
        { 560.0, [](Synth303& s) { s.NoteOff(); } },
        { 590.0, [](Synth303& s) { setKnobs(s, 0.55f, 1.0f, 0.8f, 0.2f, 1.0f); s.NoteOn(31, 127); } },
        { 700.0, [](Synth303& s) { s.NoteOn(43, 127); } },
        { 760.0, [](Synth303& s) { s.NoteOff(); } },
    };
}

std::vector<float> renderDecimated(const Passage& p)
{
    auto s = std::make_unique<Synth303>();
    s->initialize();
    s->setSampleRate(p.rate);
    s->vcoMode = 1;
    const std::vector<float> full = kov3test::renderPassage(*s, p.mode, referenceEvents(), 256, p.rate);
    std::vector<float> out;
    for (size_t i = 0; i < full.size(); i += kDecimation)
        out.push_back(full[i]);
    return out;
}

std::string referencePath(const char* file)
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/engine/")) + "/fixtures/voice/" + file;
}

std::vector<float> readFloats(const std::string& path)
{
    std::vector<float> data;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        float buffer[1024];
        size_t n;
        while ((n = std::fread(buffer, sizeof(float), 1024, f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return data;
}

template <size_t N>
void compareWithRecording(const char* file, const Passage (&passages)[N])
{
    if (const char* recordTo = std::getenv("KOV3X_RECORD_VOICE_REFERENCE"))
    {
        const std::string path = std::string(recordTo) + "/" + file;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        for (const Passage& p : passages)
        {
            const std::vector<float> v = renderDecimated(p);
            std::fwrite(v.data(), sizeof(float), v.size(), f);
        }
        std::fclose(f);
        GTEST_SKIP() << "recorded " << path;
    }

    const std::vector<float> recording = readFloats(referencePath(file));
    ASSERT_FALSE(recording.empty()) << "missing " << referencePath(file);
    size_t at = 0;
    for (const Passage& p : passages)
    {
        const std::string what = "mode " + std::to_string(p.mode) + " at " + std::to_string(p.rate) + " Hz";
        const std::vector<float> v = renderDecimated(p);
        ASSERT_LE(at + v.size(), recording.size()) << what << ": recording too short";
        float peak = 0.0f, worst = 0.0f;
        size_t worstAt = 0;
        for (size_t i = 0; i < v.size(); ++i)
        {
            const float ref = recording[at + i];
            peak = std::max(peak, std::fabs(ref));
            const float d = std::fabs(v[i] - ref);
            if (!(d <= worst)) // NaN counts as worst
            {
                worst = d;
                worstAt = i;
            }
        }
        ASSERT_GT(peak, 0.05f) << what;
        // Rounding of the double arithmetic may differ between builds and
        // libm versions; anything above -120 dB of the peak is a change of
        // the model.
        EXPECT_LE(worst, 1e-6f * peak) << what << ": sample " << worstAt * kDecimation << " is "
                                       << v[worstAt] << ", recorded " << recording[at + worstAt];
        at += v.size();
    }
    EXPECT_EQ(at, recording.size()) << "recording has passages this test does not render";
}

TEST(VoiceReference, RendersMatchTheRecording)
{
    compareWithRecording("reference.f32", kOutputRatePassages);
}

// The double-rate models' recording was made before their ladder was
// rearranged for speed, so it holds the arithmetic exactly as the model
// states it.
TEST(VoiceReference, DoubleRateRendersMatchTheRecording)
{
    compareWithRecording("reference-double-rate.f32", kDoubleRatePassages);
}

} // namespace
} // namespace kov3
