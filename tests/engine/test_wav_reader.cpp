/*
 * Builds WAVE files byte by byte in memory and checks two readers against them: parseWav, which
 * decodes a whole buffer into per-channel floats, and WavFileReader, which opens a path and reads
 * spans of one channel. chunk, riff and fmtBody assemble the container, and dataOf fills the audio
 * with value(), a known pattern interleaved frame by frame, so each decoded sample can be compared
 * with what was written. Malformed, truncated and oddly written files come from patching or
 * cutting these builds. Each test checks either the decoded samples or that a refusal carries a
 * reason.
 */
#include "files/WavReader.h"
#include "sequencer/WavePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace kov3 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, as RIFF stores every number: put16(b, 0x1234) appends 0x34 then 0x12, and put32
// writes its low half first.
void put16(Bytes& b, unsigned v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void put32(Bytes& b, std::uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }
void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// claimed overrides the size field so a header can lie about its body. The default 0xFFFFFFFF
// means "write the real size", so that one value can never be claimed. An odd body gets a pad byte
// that the size does not count: a 5-byte body gives 8 + 5 + 1 = 14 bytes.
Bytes chunk(const char* id, const Bytes& body, std::uint32_t claimed = 0xFFFFFFFFu)
{
    Bytes b;
    putId(b, id);
    put32(b, claimed != 0xFFFFFFFFu ? claimed : static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
    return b;
}

Bytes riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    putId(body, "WAVE");
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    putId(b, "RIFF");
    // The RIFF size covers "WAVE" and every chunk, but not the 8-byte RIFF header itself.
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

constexpr std::uint16_t pcm = 1, ieee = 3;

Bytes fmtBody(std::uint16_t code, int channels, std::uint32_t rate, int bits, bool extensible = false, int frameBytes = -1)
{
    // frameBytes overrides the block align so a header can disagree with its channels and bits. By
    // default 2 channels of 16 bits give 4 bytes, and a byte rate of 44100 * 4 = 176400 at 44.1
    // kHz.
    const int align = frameBytes >= 0 ? frameBytes : channels * bits / 8;
    Bytes b;
    // An extensible header carries 0xFFFE here and moves the real format code into the sub-format
    // field appended below.
    put16(b, extensible ? 0xFFFE : code);
    put16(b, static_cast<unsigned>(channels));
    put32(b, rate);
    put32(b, rate * static_cast<std::uint32_t>(align));
    put16(b, static_cast<unsigned>(align));
    put16(b, static_cast<unsigned>(bits));
    if (extensible)
    {
        // A cbSize of 22 makes a 40-byte body: the 16 plain bytes, this field, then valid bits,
        // channel mask and the 16-byte sub-format (the 2-byte code plus the fixed 14-byte
        // remainder).
        put16(b, 22);
        put16(b, static_cast<unsigned>(bits));
        put32(b, channels == 1 ? 4 : 3);
        put16(b, code);
        const std::uint8_t suffix[14] = { 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
        b.insert(b.end(), suffix, suffix + 14);
    }
    return b;
}

// One sample as the file stores it.
void putSample(Bytes& b, double v, std::uint16_t code, int bits)
{
    if (code == ieee)
    {
        if (bits == 32)
        {
            const float f = static_cast<float>(v);
            std::uint32_t w;
            std::memcpy(&w, &f, 4);
            put32(b, w);
        }
        else
        {
            // The double's bit pattern goes out low word first, which keeps all 8 bytes
            // little-endian.
            std::uint64_t w;
            std::memcpy(&w, &v, 8);
            put32(b, static_cast<std::uint32_t>(w));
            put32(b, static_cast<std::uint32_t>(w >> 32));
        }
        return;
    }
    if (bits == 8)
    {
        // 8-bit samples are unsigned around 128 and the top is clamped: 0.999 gives lround(127.87)
        // + 128 = 256, stored as 255, and -1.0 gives 0.
        b.push_back(static_cast<std::uint8_t>(std::lround(v * 128.0) + 128 > 255 ? 255 : std::lround(v * 128.0) + 128));
        return;
    }
    // Signed samples scale by 2^(bits-1), with the top clamped one step below. At 16 bits, 0.999
    // gives 32735, 1.0 would give 32768 and is stored as 32767, and -1.0 gives -32768.
    const double full = std::ldexp(1.0, bits - 1);
    const long long q = std::min(std::llround(v * full), static_cast<long long>(full) - 1);
    // The cast to unsigned keeps the two's-complement pattern, so the low bits/8 bytes, written
    // least significant first, are the signed value: -32768 becomes 0x00 0x80.
    const std::uint32_t w = static_cast<std::uint32_t>(q);
    for (int k = 0; k < bits / 8; ++k)
        b.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
}

// Channel c, frame k of the test signal: full scale both ways, zero and
// values that tell the channels apart.
double value(int c, int k)
{
    // Six values repeat every six frames. Odd channels are negated and halved, and the last entry
    // grows with c, so a swapped or misplaced channel reads back wrong values.
    const double v[] = { 0.0, -1.0, 0.5, -0.25, 0.999, 0.125 * (c + 1) };
    return (c & 1) ? -v[k % 6] * 0.5 : v[k % 6];
}

Bytes dataOf(std::uint16_t code, int channels, int bits, int frames)
{
    Bytes b;
    for (int k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c)
            putSample(b, value(c, k), code, bits);
    return b;
}

TEST(WavReader, ReadsEverySupportedSampleFormat)
{
    // Covers each integer width, both float widths, extensible headers for both codes and a
    // three-channel layout, at several rates.
    struct Case { std::uint16_t code; int bits, channels; bool extensible; std::uint32_t rate; };
    const Case cases[] = {
        { pcm, 16, 1, false, 44100 },  { pcm, 16, 2, false, 96000 }, { pcm, 24, 1, false, 48000 },
        { pcm, 24, 2, true, 96000 },   { pcm, 32, 2, false, 44100 }, { pcm, 8, 1, false, 22050 },
        { ieee, 32, 1, false, 44100 }, { ieee, 32, 2, true, 88200 }, { ieee, 64, 2, false, 44100 },
        { pcm, 16, 3, true, 44100 },
    };
    for (const Case& c : cases)
    {
        const int frames = 13;
        const Bytes file = riff({ chunk("fmt ", fmtBody(c.code, c.channels, c.rate, c.bits, c.extensible)),
                                  chunk("data", dataOf(c.code, c.channels, c.bits, frames)) });
        const std::string what = std::to_string(c.bits) + (c.code == ieee ? "-bit float, " : "-bit, ")
                                 + std::to_string(c.channels) + " channels" + (c.extensible ? ", extensible" : "");
        std::string error;
        const auto wave = parseWav(file.data(), file.size(), error);
        ASSERT_NE(wave, nullptr) << what << ": " << error;
        EXPECT_EQ(wave->channels(), c.channels) << what;
        EXPECT_EQ(wave->frames(), frames) << what;
        EXPECT_EQ(wave->sampleRate(), static_cast<double>(c.rate)) << what;
        // One step of the stored resolution, or of the float we read into.
        const double step = std::max(c.code == ieee ? 0.0 : std::ldexp(1.0, 1 - c.bits), 1e-7);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int k = 0; k < frames; ++k)
                ASSERT_NEAR(wave->channel(ch)[k], value(ch, k), step) << what << ", channel " << ch << ", frame " << k;
        // Full-scale negative integers are exactly -1.
        if (c.code == pcm)
            EXPECT_EQ(wave->channel(0)[1], -1.0f) << what;
    }
}

TEST(WavReader, RefusesMalformedHeadersWithAReason)
{
    const Bytes fmt16 = fmtBody(pcm, 2, 44100, 16);
    const Bytes data = dataOf(pcm, 2, 16, 4);
    Bytes extShort = fmtBody(pcm, 1, 44100, 16, true);
    // Cut to 24 bytes: longer than a plain format body but shorter than the 40 bytes an extensible
    // one declares.
    extShort.resize(24);
    // Byte 30 lies inside the 14-byte remainder of the sub-format field, which starts at 26, after
    // the 2-byte code at 24.
    Bytes extOdd = fmtBody(pcm, 1, 44100, 16, true);
    extOdd[30] = 0x11;  // a GUID that is not one of the standard sub-formats
    // Byte 18 is the valid-bits field that follows cbSize.
    Bytes extTooMany = fmtBody(pcm, 1, 44100, 16, true);
    extTooMany[18] = 20;  // 20 valid bits in 16-bit samples
    Bytes fmtShort = fmt16;
    // Two bytes short of the 16-byte plain format body that fmtBody writes.
    fmtShort.resize(14);
    Bytes notWave = riff({ chunk("fmt ", fmt16), chunk("data", data) });
    // Offset 8 is the form type after the 8-byte RIFF header, so this overwrites "WAVE".
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    Bytes rifx = riff({ chunk("fmt ", fmt16), chunk("data", data) });
    // Turns the "RIFF" tag into "RIFX".
    rifx[3] = 'X';

    struct Case { const char* what; Bytes file; const char* reason; };
    // Eleven bytes are one short of the 12-byte RIFF header. "frame size" declares a block align
    // of 2 for two 16-bit channels, which need 4. "12-bit" passes 2 explicitly, because 12 / 8
    // would round down.
    const Case cases[] = {
        { "empty", {}, "not a RIFF/WAVE" },
        { "eleven bytes", Bytes { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V' }, "not a RIFF/WAVE" },
        { "RIFX", rifx, "not a RIFF/WAVE" },
        { "AVI", notWave, "not a RIFF/WAVE" },
        { "only the RIFF header", riff({}), "no format chunk" },
        { "no format chunk", riff({ chunk("data", data) }), "no format chunk" },
        { "no data chunk", riff({ chunk("fmt ", fmt16) }), "no data chunk" },
        { "short format", riff({ chunk("fmt ", fmtShort), chunk("data", data) }), "too short" },
        { "ADPCM", riff({ chunk("fmt ", fmtBody(2, 1, 44100, 4)), chunk("data", data) }), "neither" },
        { "12-bit", riff({ chunk("fmt ", fmtBody(pcm, 1, 44100, 12, false, 2)), chunk("data", data) }), "not supported" },
        { "16-bit float", riff({ chunk("fmt ", fmtBody(ieee, 1, 44100, 16)), chunk("data", data) }), "not supported" },
        { "no channels", riff({ chunk("fmt ", fmtBody(pcm, 0, 44100, 16)), chunk("data", data) }), "no channels" },
        { "rate 0", riff({ chunk("fmt ", fmtBody(pcm, 1, 0, 16)), chunk("data", data) }), "rate is 0" },
        { "frame size", riff({ chunk("fmt ", fmtBody(pcm, 2, 44100, 16, false, 2)), chunk("data", data) }), "frame size" },
        { "short extensible", riff({ chunk("fmt ", extShort), chunk("data", data) }), "too short" },
        { "unknown sub-format", riff({ chunk("fmt ", extOdd), chunk("data", data) }), "sub-format" },
        { "valid bits", riff({ chunk("fmt ", extTooMany), chunk("data", data) }), "valid bits" },
        { "extensible ADPCM", riff({ chunk("fmt ", fmtBody(2, 1, 44100, 16, true)), chunk("data", data) }), "neither" },
        { "data claims 4 GiB", riff({ chunk("fmt ", fmt16), chunk("data", data, 0xFFFFFFFEu) }), "cut short" },
        { "format claims 4 GiB", riff({ chunk("fmt ", fmt16, 0xFFFFFFF0u) }), "runs past" },
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(parseWav(c.file.data(), c.file.size(), error), nullptr) << c.what;
        // Each reason is matched as a substring, so the wording around it may change. A null
        // result whose error lacks the fragment still fails.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": \"" << error << "\"";
    }
}

TEST(WavReader, EveryCutOfAFileIsRefusedOrReadAsAPrefix)
{
    // A stereo 24-bit file with a chunk before the format, an odd-sized one
    // (with its pad byte) between, and a trailing one after the audio.
    const Bytes file = riff({ chunk("JUNK", Bytes(6, 0xEE)), chunk("fmt ", fmtBody(pcm, 2, 48000, 24)),
                              chunk("LIST", Bytes(5, 'x')), chunk("data", dataOf(pcm, 2, 24, 9)),
                              chunk("id3 ", Bytes(10, 0)) });
    std::string error;
    const auto whole = parseWav(file.data(), file.size(), error);
    ASSERT_NE(whole, nullptr) << error;
    ASSERT_EQ(whole->frames(), 9);
    // The trailing id3 chunk is 8 header bytes plus 10 of body. The file is 144 bytes, so every
    // cut of 126 or more loses only id3 bytes, and every shorter cut loses audio or headers and
    // must be refused.
    const std::size_t dataEnd = file.size() - 18;
    // n stops below the full size, because the whole file was checked above.
    for (std::size_t n = 0; n < file.size(); ++n)
    {
        // Each cut in its own allocation, so a read past it is a read past
        // the end of the block.
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        error.clear();
        const auto wave = parseWav(cut.data(), cut.size(), error);
        if (n < dataEnd)
        {
            EXPECT_EQ(wave, nullptr) << "cut at " << n;
            EXPECT_FALSE(error.empty()) << "cut at " << n;
            continue;
        }
        // Only the trailing chunk is cut: the audio is all there.
        ASSERT_NE(wave, nullptr) << "cut at " << n << ": " << error;
        EXPECT_EQ(wave->frames(), 9);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(wave->channel(1)[k], whole->channel(1)[k]);
    }
}

TEST(WavReader, ToleratesWhatCommonWritersGetWrong)
{
    Bytes wrongSize = riff({ chunk("fmt ", fmtBody(pcm, 1, 44100, 16)), chunk("data", dataOf(pcm, 1, 16, 6)) });
    // Offset 4 is the RIFF size field.
    std::memset(wrongSize.data() + 4, 0, 4);  // RIFF size left at 0 by a streaming writer
    Bytes partial = dataOf(pcm, 2, 16, 5);
    // Two bytes are one 16-bit sample, so of 5 stereo frames only 4 are whole, as the case below
    // expects.
    partial.resize(partial.size() - 2);  // the last frame lacks its right sample
    Bytes nan = dataOf(ieee, 1, 32, 4);
    const float bad[2] = { std::nanf(""), INFINITY };
    // Bytes 4 to 11 hold frames 1 and 2 of the mono float data, which the loop below expects to
    // read as 0.
    std::memcpy(nan.data() + 4, &bad[0], 4);
    std::memcpy(nan.data() + 8, &bad[1], 4);

    struct Case { const char* what; Bytes file; int frames; bool nonFinite = false; };
    const Case cases[] = {
        { "RIFF size 0", wrongSize, 6 },
        { "incomplete last frame", riff({ chunk("fmt ", fmtBody(pcm, 2, 44100, 16)), chunk("data", partial) }), 4 },
        { "empty data", riff({ chunk("fmt ", fmtBody(pcm, 1, 44100, 16)), chunk("data", {}) }), 0 },
        { "data before format", riff({ chunk("data", dataOf(pcm, 1, 16, 6)), chunk("fmt ", fmtBody(pcm, 1, 44100, 16)) }), 6 },
        { "non-finite floats", riff({ chunk("fmt ", fmtBody(ieee, 1, 44100, 32)), chunk("data", nan) }), 4, true },
    };
    for (const Case& c : cases)
    {
        std::string error;
        const auto wave = parseWav(c.file.data(), c.file.size(), error);
        ASSERT_NE(wave, nullptr) << c.what << ": " << error;
        EXPECT_EQ(wave->frames(), c.frames) << c.what;
        for (int k = 0; k < c.frames; ++k)
        {
            const bool zeroed = c.nonFinite && (k == 1 || k == 2);
            // 1/32768 is one 16-bit step. The float case is held to the same bound.
            EXPECT_NEAR(wave->channel(0)[k], zeroed ? 0.0 : value(0, k), 1.0 / 32768) << c.what << ", frame " << k;
        }
    }
}

TEST(WavReader, ReadsFilesAndNamesWhatWentWrong)
{
    const Bytes file = riff({ chunk("fmt ", fmtBody(pcm, 1, 96000, 16)), chunk("data", dataOf(pcm, 1, 16, 7)) });
    const std::string path = ::testing::TempDir() + "kov3_wav_reader.wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
    std::string error;
    const auto wave = readWavFile(path.c_str(), error);
    ASSERT_NE(wave, nullptr) << error;
    EXPECT_EQ(wave->frames(), 7);
    EXPECT_EQ(wave->sampleRate(), 96000.0);
    EXPECT_EQ(wave->channel(0)[2], 0.5f);
    std::remove(path.c_str());
    // The removed file must fail with exactly this message, not with just any error.
    EXPECT_EQ(readWavFile(path.c_str(), error), nullptr);
    EXPECT_EQ(error, "cannot open the file");
}


TEST(WavReader, SixtyFourBitValuesBeyondTheFloatRangeReadAsZero)
{
    Bytes data;
    // 3.5e38 lies just above the largest finite float, about 3.40e38, so it is out of range just
    // as ±1e300 are. 0.5 and 0.25 convert exactly.
    for (double v : { 0.5, 1e300, -1e300, 3.5e38, 0.25 })
        putSample(data, v, ieee, 64);
    const Bytes file = riff({ chunk("fmt ", fmtBody(ieee, 1, 44100, 64)), chunk("data", data) });
    std::string error;
    const auto wave = parseWav(file.data(), file.size(), error);
    ASSERT_NE(wave, nullptr) << error;
    const float want[] = { 0.5f, 0.0f, 0.0f, 0.0f, 0.25f };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(wave->channel(0)[k], want[k]) << "frame " << k;
}

std::string writeTemp(const Bytes& file, const char* name)
{
    // The process id keeps concurrent test processes apart in a shared temp directory. If fopen
    // fails, the path is still returned, and the later open of it fails the test.
    const std::string path = ::testing::TempDir() + "kov3_wav_" + std::to_string(::getpid()) + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr)
    {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    return path;
}

// The piecewise reader gives any span of any channel exactly as the whole
// file read at once does.
TEST(WavFileReader, AnySpanOfOneChannelIsWhatTheWholeReadGives)
{
    struct Case { std::uint16_t code; int bits, channels; bool extensible; };
    const Case cases[] = { { pcm, 16, 2, false }, { pcm, 24, 3, true }, { pcm, 8, 1, false }, { ieee, 64, 2, false } };
    for (const Case& c : cases)
    {
        const int frames = 50;
        // A LIST chunk before the audio, as many writers put one.
        const Bytes file = riff({ chunk("fmt ", fmtBody(c.code, c.channels, 48000, c.bits, c.extensible)),
                                  chunk("LIST", Bytes(5, 'x')), chunk("data", dataOf(c.code, c.channels, c.bits, frames)) });
        const std::string path = writeTemp(file, "span.wav");
        std::string error;
        const auto whole = parseWav(file.data(), file.size(), error);
        ASSERT_NE(whole, nullptr) << error;
        WavFileReader reader;
        ASSERT_TRUE(reader.open(path.c_str(), error)) << error;
        EXPECT_EQ(reader.channels(), c.channels);
        EXPECT_EQ(reader.frames(), static_cast<std::uint64_t>(frames));
        EXPECT_EQ(reader.sampleRate(), 48000.0);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int first : { 0, 1, 17 })
            {
                // Spans start at frames 0, 1 and 17 and each runs to the last frame, so the final
                // sample of every channel is always read.
                std::vector<float> span(static_cast<std::size_t>(frames - first));
                ASSERT_TRUE(reader.readChannel(ch, first, span.size(), span.data(), error)) << error;
                for (std::size_t k = 0; k < span.size(); ++k)
                    ASSERT_EQ(span[k], whole->channel(ch)[first + static_cast<int>(k)]) << c.bits << " bits, channel " << ch;
            }
        float one = 0.0f;
        // A span starting at frames is past the end even for one sample, and a channel index equal
        // to channels is the first one out of range.
        EXPECT_FALSE(reader.readChannel(0, frames, 1, &one, error)) << "past the end";
        EXPECT_FALSE(reader.readChannel(c.channels, 0, 1, &one, error)) << "no such channel";
        std::remove(path.c_str());
    }
}

// Headers that promise more than the file holds are refused from the
// header alone, before any sample is read or any memory is taken for them.
TEST(WavFileReader, RefusesCraftedHeadersAtOnce)
{
    const Bytes fmt = fmtBody(pcm, 1, 44100, 16);
    // 65535 channels of 8 bits give a block align of 65535, the largest the 16-bit field holds. A
    // data chunk of 2 * 65535 bytes is exactly 2 frames, so this file must open.
    const Bytes many = fmtBody(pcm, 65535, 44100, 8);
    // At 16 bits, 65535 channels would need 131070 bytes per frame, more than the field holds. The
    // align is written as 0, which makes the byte rate 0 too.
    Bytes tooManyBits = fmtBody(pcm, 65535, 44100, 16, false, 0);
    struct Case
    {
        const char* what;
        Bytes file;
        bool opens;
        std::uint64_t frames;
    } cases[] = {
        { "data longer than the file", riff({ chunk("fmt ", fmt), chunk("data", Bytes(100, 0), 0xFFFFFFF0u) }), false, 0 },
        { "format chunk past the end", riff({ chunk("fmt ", fmt, 0x7FFFFFFFu) }), false, 0 },
        { "65535 channels of 16 bits", riff({ chunk("fmt ", tooManyBits), chunk("data", Bytes(64, 0)) }), false, 0 },
        { "65535 channels of 8 bits", riff({ chunk("fmt ", many), chunk("data", Bytes(65535 * 2, 0)) }), true, 2 },
        { "no data chunk", riff({ chunk("fmt ", fmt) }), false, 0 },
        { "not RIFF", Bytes(64, 'R'), false, 0 },
    };
    for (const Case& c : cases)
    {
        const std::string path = writeTemp(c.file, "crafted.wav");
        WavFileReader reader;
        std::string error;
        EXPECT_EQ(reader.open(path.c_str(), error), c.opens) << c.what << ": " << error;
        if (c.opens)
            EXPECT_EQ(reader.frames(), c.frames) << c.what;
        else
            EXPECT_FALSE(error.empty()) << c.what;
        std::remove(path.c_str());
    }
}

}
}

