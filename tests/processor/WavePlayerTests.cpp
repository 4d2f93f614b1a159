// The analyzer's recording in the processor: loaded from a file, saved and
// restored with the project, played by notes at the end of each block.
#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

using kov3test::writeTone;

// The serialized state, compared byte for byte to show that name, markers and switch come back.
juce::MemoryBlock stateOf(PluginProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

// One Note-mode note with the voice turned down: what remains is the wave.
std::vector<float> playNote(PluginProcessor& p, int note)
{
    // MidiMode 1 is Note mode, and with the voice at volume 0 only the recording is left in the
    // output.
    p.MidiMode = 1;
    p.getParameters()[kov3::kVolume]->setValueNotifyingHost(0.0f);
    // 8192 samples in 256-sample blocks, with the note-on at sample 0 and never released.
    return kov3test::renderLeft(p, 8192, 256, { { 0, juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)) } });
}

}

TEST(WavePlayer, ARestoredProjectPlaysItsRecordingOnANote)
{
    const juce::File file = writeTone(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kov3x-tone.wav"));
    auto saved = kov3test::makeProcessor();
    saved->loadFileIntoTransport(file);
    saved->wavePlayer.PlayWaveBuffer = 1;
    // The left marker at 0.25 of the 44100-frame file starts playback at frame 0.25 * 44100 =
    // 11025.
    saved->wavePlayer.WaveLeftMarkerPos = 0.25;
    const auto blob = stateOf(*saved);

    auto restored = kov3test::makeProcessor();
    restored->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(restored->AudioFilename, file.getFullPathName());
    EXPECT_EQ(restored->wavePlayer.wave().frames(), 44100);
    EXPECT_DOUBLE_EQ(restored->wavePlayer.WaveLeftMarkerPos, 0.25);
    EXPECT_EQ(stateOf(*restored), blob) << "name, markers and switch come back as saved";

    // Note 48 plays the file as recorded from the left marker, once the
    // player's smoothing has opened (about 100 samples).
    const auto out = playNote(*restored, 48);
    // From sample 1000 on, past the smoothing, every 97th sample has to match the file at frame
    // 11025 + i within 0.01.
    for (int i = 1000; i < 8192; i += 97)
    {
        const double expected = 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 441.0 * (11025 + i) / 44100.0);
        EXPECT_NEAR(out[static_cast<size_t>(i)], expected, 0.01) << "sample " << i;
    }
    file.deleteFile();
}

TEST(WavePlayer, AMissingRecordingLeavesThePlayerEmptyAndTheRestRestored)
{
    const juce::File file = writeTone(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kov3x-gone.wav"));
    auto saved = kov3test::makeProcessor();
    saved->loadFileIntoTransport(file);
    saved->wavePlayer.PlayWaveBuffer = 1;
    saved->synth->patterns[3].setLength(5);
    saved->getParameters()[kov3::kCutoff]->setValueNotifyingHost(0.7f);
    const auto blob = stateOf(*saved);
    // The file is deleted after saving, so the restore finds the name but no file.
    file.deleteFile();

    auto restored = kov3test::makeProcessor();
    restored->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(restored->AudioFilename, file.getFullPathName()) << "the name stays for when the file is back";
    EXPECT_EQ(restored->wavePlayer.wave().frames(), 0);
    // No frames are loaded, yet the pattern length and cutoff from the same blob are still
    // restored.
    EXPECT_EQ(restored->synth->patterns[3].length(), 5);
    EXPECT_NEAR(restored->getParameters()[kov3::kCutoff]->getValue(), 0.7f, 1e-6f);
    const auto out = playNote(*restored, 48);
    // With the voice at volume 0 and nothing loaded, every sample has to stay below 1e-3.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v) < 1e-3f; }));
}

TEST(WavePlayer, AFileNoFormatReadsIsNamedButNotPlayed)
{
    const juce::File junk = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kov3x-junk.wav");
    // Plain text under a .wav name; the test expects no frames to come from it.
    junk.replaceWithText("not audio at all");
    auto p = kov3test::makeProcessor();
    p->wavePlayer.PlayWaveBuffer = 1;
    p->loadFileIntoTransport(junk);
    EXPECT_EQ(p->AudioFilename, junk.getFullPathName());
    EXPECT_EQ(p->wavePlayer.wave().frames(), 0);
    junk.deleteFile();
}

namespace {

// A PCM WAV header that says what the caller wants, followed by `payload`
// bytes of real data.
juce::File craftedWav(const char* name, int channels, juce::uint32 dataBytesClaimed, int payload)
{
    // A 44-byte header: the RIFF size, a 16-byte fmt chunk with format tag 1 for 16-bit PCM, then
    // a data chunk whose size field holds the claim rather than the payload size.
    juce::MemoryOutputStream out;
    const int bits = 16;
    out.write("RIFF", 4);
    out.writeInt((int) (36 + dataBytesClaimed));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort((short) channels);
    out.writeInt(44100);
    out.writeInt(44100 * channels * bits / 8);
    out.writeShort((short) (channels * bits / 8));
    out.writeShort((short) bits);
    out.write("data", 4);
    out.writeInt((int) dataBytesClaimed);
    for (int i = 0; i < payload; ++i)
        out.writeByte((char) (i * 37));
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

}

TEST(WavePlayer, CraftedRecordingsInARestoredProjectAreHeldToWhatTheFileHolds)
{
    // Whether a reader takes the file at all is the format library's call;
    // what is loaded never exceeds what the file's bytes can hold.
    struct Case { const char* what; juce::File file; int channels; };
    const Case cases[] = {
        { "64 bytes claiming 2^31 frames", craftedWav("kov3x-huge.wav", 2, 0xFFFFFFF0u, 64), 2 },
        { "65535 channels", craftedWav("kov3x-wide.wav", 65535, 4000000, 1000), 65535 },
        { "data chunk longer than the file", craftedWav("kov3x-long.wav", 1, 10000000, 2000), 1 },
        { "a WAV named as a broadcast wave", craftedWav("kov3x-huge.bwf", 2, 0xFFFFFFF0u, 64), 2 },
        { "a WAV with a name no format claims", craftedWav("kov3x-huge.take", 2, 0xFFFFFFF0u, 64), 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The frames the file's bytes could hold at 2 bytes per sample per channel, plus one. 108
        // bytes in 2 channels give 108 / 4 + 1 = 28, and 1044 bytes in 65535 channels give 1044 /
        // 131070 + 1 = 1.
        const juce::int64 bound = c.file.getSize() / (2 * c.channels) + 1;
        auto saved = kov3test::makeProcessor();
        saved->loadFileIntoTransport(c.file);
        const auto blob = stateOf(*saved);
        auto restored = kov3test::makeProcessor();
        // The restore reads the recording again from the file named in the blob, so the limits
        // have to hold on restore as well as on the first load.
        restored->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(restored->AudioFilename, c.file.getFullPathName());
        EXPECT_LE(restored->wavePlayer.wave().frames(), bound);
        // Frames times channels is also held to maxRecordingSamples.
        EXPECT_LE((juce::int64) restored->wavePlayer.wave().frames() * restored->wavePlayer.wave().channels(),
                  PluginProcessor::maxRecordingSamples);
        c.file.deleteFile();
    }
    // The long one still plays what it has.
    const auto partial = craftedWav("kov3x-partial.wav", 1, 10000000, 2000);
    auto p = kov3test::makeProcessor();
    // 2000 payload bytes of mono 16-bit audio hold 1000 frames, and more than 900 have to load
    // even though the header claims 10000000 bytes.
    EXPECT_TRUE(p->loadFileIntoTransport(partial));
    EXPECT_GT(p->wavePlayer.wave().frames(), 900);
    partial.deleteFile();
}

TEST(WavePlayer, APipeOrAFolderNamedAsTheRecordingIsRefusedAtOnce)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kov3x-pipe-test");
    dir.deleteRecursively();
    dir.createDirectory();
    const auto pipe = dir.getChildFile("line.wav");
    // A named pipe with no writer; opening it for reading would wait for one.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    auto p = kov3test::makeProcessor();
    EXPECT_FALSE(p->loadFileIntoTransport(pipe)) << "a pipe without a writer would block";
    // A directory has to be refused as well.
    EXPECT_FALSE(p->loadFileIntoTransport(dir));
    EXPECT_EQ(p->wavePlayer.wave().frames(), 0);
    dir.deleteRecursively();
}

namespace {

// A 32-bit float WAV of these samples, mono, 44.1 kHz.
juce::File floatWav(const char* name, const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;
    // Four bytes per mono float sample.
    const int bytes = (int) samples.size() * 4;
    out.write("RIFF", 4);
    out.writeInt(36 + bytes);
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    // Format tag 3 is IEEE float in the WAV format; one channel follows.
    out.writeShort(3);
    out.writeShort(1);
    out.writeInt(44100);
    // The byte rate is 44100 * 4 and the block align 4, for one 32-bit channel.
    out.writeInt(44100 * 4);
    out.writeShort(4);
    out.writeShort(32);
    out.write("data", 4);
    out.writeInt(bytes);
    for (float v : samples)
        out.writeFloat(v);
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

}

// The player adds the recording after the limiter: a recording of
// infinities, NaN or 3e38 named in a project must reach the output as
// silence or a bounded level, never as what the file holds.
TEST(WavePlayer, ARecordingOfWildSamplesPlaysBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> fills[] = {
        std::vector<float>(20000, inf), std::vector<float>(20000, -inf), std::vector<float>(20000, nan),
        std::vector<float>(20000, 3e38f), std::vector<float>(20000, -3e38f),
    };
    for (const auto& fill : fills)
    {
        std::vector<float> samples = fill;
        // Every 7th sample, starting at 0, is set to 0.25, which leaves 2858 ordinary samples
        // among the 20000.
        for (std::size_t i = 0; i < samples.size(); i += 7)
            samples[i] = 0.25f;  // some ordinary samples among them
        // The same file name is rewritten for each fill and deleted at the end of each pass.
        const auto file = floatWav("kov3x-wild.wav", samples);
        auto saved = kov3test::makeProcessor();
        // The load has to succeed, so that the restored project names a file that can be read.
        ASSERT_TRUE(saved->loadFileIntoTransport(file));
        saved->wavePlayer.PlayWaveBuffer = 1;
        const auto blob = stateOf(*saved);
        auto restored = kov3test::makeProcessor();
        restored->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        const auto out = playNote(*restored, 48);
        float peak = 0.0f;
        for (float v : out)
        {
            // ASSERT ends this pass at the first non-finite sample.
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        // The bound allows 0.1 % above maxLevel for float rounding.
        EXPECT_LE(peak, kov3::WaveBuffer::maxLevel * 1.001f) << "the level the player holds recordings to";
        EXPECT_GT(peak, 0.1f) << "the ordinary samples still play";
        file.deleteFile();
    }
}
