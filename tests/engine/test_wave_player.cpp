#include "sequencer/WavePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

// Allocations and frees made by a thread while it plays the audio role.
namespace {
thread_local bool auditing = false;
std::atomic<int> auditedNews { 0 }, auditedDeletes { 0 };
}

void* operator new(std::size_t size)
{
    if (auditing)
        ++auditedNews;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    if (auditing && p != nullptr)
        ++auditedDeletes;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace kov3 {
namespace {

constexpr double rate = 44100.0;
// Long enough for the smoothing to open fully (time constant 100 samples).
constexpr int settle = 2000;

struct Channels
{
    std::vector<std::vector<float>> data;
    std::vector<const float*> pointers;
    Channels(int count, int frames, float (*value)(int channel, int k))
        : data(static_cast<std::size_t>(count), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (int c = 0; c < count; ++c)
        {
            for (int k = 0; k < frames; ++k)
                data[c][k] = value(c, k);
            pointers.push_back(data[c].data());
        }
    }
};

float levels(int channel, int) { return channel == 0 ? 0.5f : (channel == 1 ? -0.25f : 0.75f); }
float ramp(int, int k) { return static_cast<float>(k) * 1e-4f; }

void loadInto(WavePlayer& player, int channels, int frames, float (*value)(int, int), double fileRate = rate)
{
    Channels c(channels, frames, value);
    player.load(c.pointers.data(), channels, frames, fileRate);
}

struct Block
{
    std::vector<float> left, right;
};

Block play(WavePlayer& player, int n, float prefill = 0.0f)
{
    Block b { std::vector<float>(static_cast<std::size_t>(n), prefill), std::vector<float>(static_cast<std::size_t>(n), prefill) };
    player.render(b.left.data(), b.right.data(), n);
    return b;
}

WavePlayer& playing(WavePlayer& player)
{
    player.setHostSampleRate(rate);
    player.PlayWaveBuffer = 1;
    return player;
}

TEST(WavePlayer, ChannelLayoutsReachTheOutputs)
{
    struct Case { int channels; float left, right; };
    const Case cases[] = {
        { 1, 0.5f, 0.5f },     // mono on both outputs
        { 2, 0.5f, -0.25f },   // stereo as recorded
        { 3, 0.0f, 0.0f },     // no rule for more channels: silent
        { 6, 0.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        WavePlayer player;
        loadInto(playing(player), c.channels, 10 * settle, levels);
        const Block b = play(player, settle, 0.125f);
        EXPECT_NEAR(b.left.back(), 0.125f + c.left, 1e-4) << c.channels << " channels";
        EXPECT_NEAR(b.right.back(), 0.125f + c.right, 1e-4) << c.channels << " channels";
        // and the analyzer still sees every channel of the file
        EXPECT_EQ(player.wave().channels(), c.channels);
    }
}

TEST(WavePlayer, ReadsTheSampleAtTheTruncatedPositionOnceSmoothed)
{
    // A note restarts at the left marker and steps through the file at the
    // note's ratio times the file's rate over the host's.
    struct Case { int note; double fileRate; double left; double step; };
    const Case cases[] = {
        { 48, 44100.0, 0.0, 1.0 },
        { 60, 44100.0, 0.25, 2.0 },
        { 36, 44100.0, 0.5, 0.5 },
        { 55, 44100.0, 0.1, std::pow(2.0, static_cast<double>(7.0f / 12.0f)) },  // exponent in single precision
        { 48, 22050.0, 0.0, 0.5 },
        { 60, 96000.0, 0.0, 2.0 * 96000.0 / 44100.0 },
    };
    const int frames = 40000;
    for (const Case& c : cases)
    {
        WavePlayer player;
        loadInto(playing(player), 1, frames, ramp, c.fileRate);
        player.WaveLeftMarkerPos = c.left;
        play(player, 100);  // somewhere else first, so the note is a jump
        player.startAt(c.note);
        const double start = frames * c.left;
        EXPECT_DOUBLE_EQ(player.playPosition, start) << "note " << c.note;
        const Block b = play(player, settle);
        EXPECT_NEAR(player.playPosition, start + settle * c.step, 1e-6) << "note " << c.note;
        for (int i = settle - 50; i < settle; ++i)
            ASSERT_NEAR(b.left[i], ramp(0, static_cast<int>(start + i * c.step)), 2e-5f) << "note " << c.note << " sample " << i;
    }
}

TEST(WavePlayer, ARestartClosesTheSmoothingAndHoldsTheOutput)
{
    WavePlayer player;
    loadInto(playing(player), 1, 40000, ramp);
    play(player, settle);
    player.WaveLeftMarkerPos = 0.5;
    const float before = play(player, 1).left[0];
    player.startAt(48);
    const Block b = play(player, 200);
    // the first sample after the jump repeats the held value, then the
    // output glides over the 1.8 jump in steps of at most a sixteenth of it
    EXPECT_NEAR(b.left[0], before, 1e-4f);
    for (int i = 1; i < 200; ++i)
        EXPECT_LT(std::fabs(b.left[i] - b.left[i - 1]), 1.8f / 16) << i;
    EXPECT_GT(b.left[199], 1.9f);  // near the samples around 20000
}

TEST(WavePlayer, OneShotFallsSilentAtTheRightMarker)
{
    for (double right : { 1.0, 0.5, 0.0 })
    {
        WavePlayer player;
        loadInto(playing(player), 2, 4000, levels);
        player.WaveRightMarkerPos = right;
        const Block b = play(player, 8000);
        const int end = static_cast<int>(4000 * right);
        if (end > 1000)
            EXPECT_NEAR(b.left[end - 1], 0.5f, 1e-3f) << right;
        // the level the file ends on is not held as an offset
        EXPECT_NEAR(b.left.back(), 0.0f, 1e-4f) << right;
        EXPECT_NEAR(b.right.back(), 0.0f, 1e-4f) << right;
        EXPECT_NEAR(player.playPosition, end + 1.0, 1e-9) << "the position stops one step past the marker";
    }
}

TEST(WavePlayer, StrayMarkersAndPositionsNeverReadOutsideTheWave)
{
    // Restored states and stray values: everything must stay inside the
    // 64 samples (the address sanitizer build would flag a read past them).
    struct Case { double left, right; int note; double seekTo; };
    const double nan = std::nan("");
    const Case cases[] = {
        { 2.0, 5.0, 48, -1 },
        { -3.0, 1.0, 127, -1 },
        { nan, nan, 0, -1 },
        { 0.0, 1.0, 48, 1e12 },
        { 0.0, 1.0, 48, nan },
        { 0.9, 0.1, 48, -1 },  // swapped: nothing between them
    };
    for (const Case& c : cases)
    {
        WavePlayer player;
        loadInto(playing(player), 2, 64, levels);
        player.WaveLeftMarkerPos = c.left;
        player.WaveRightMarkerPos = c.right;
        player.startAt(c.note);
        if (c.seekTo != -1)
            player.seek(c.seekTo);
        const Block b = play(player, 4096);
        for (int i = 0; i < 4096; ++i)
        {
            ASSERT_TRUE(std::isfinite(b.left[i]) && std::isfinite(b.right[i])) << i;
            ASSERT_LE(std::fabs(b.left[i]), 0.5001f) << i;
        }
    }
}

TEST(WavePlayer, OffOrEmptyAddsNothingAndSeekMovesThePosition)
{
    WavePlayer player;
    player.setHostSampleRate(rate);
    // nothing loaded yet: one channel of no samples
    EXPECT_EQ(player.wave().frames(), 0);
    player.PlayWaveBuffer = 1;
    EXPECT_EQ(play(player, 64, 0.25f).left, std::vector<float>(64, 0.25f));

    loadInto(player, 2, 1000, levels);
    player.PlayWaveBuffer = 0;
    EXPECT_EQ(play(player, 64, 0.25f).right, std::vector<float>(64, 0.25f));

    player.seek(300.0);
    play(player, 16);
    EXPECT_DOUBLE_EQ(player.playPosition, 300.0) << "a stopped player takes the seek but does not move";
    player.PlayWaveBuffer = 1;
    play(player, 16);
    EXPECT_DOUBLE_EQ(player.playPosition, 316.0);

    // a file nobody could read: nothing to play or analyse, markers kept
    player.WaveLeftMarkerPos = 0.25;
    player.clear();
    EXPECT_EQ(player.wave().frames(), 0);
    EXPECT_EQ(play(player, 64, 0.25f).left, std::vector<float>(64, 0.25f));
    EXPECT_EQ(player.WaveLeftMarkerPos, 0.25);
}

TEST(WavePlayer, HandOverInTheOrderTheThreadsCallIt)
{
    WavePlayer player;
    loadInto(playing(player), 2, 8000, levels);
    player.WaveLeftMarkerPos = 0.5;
    player.WaveRightMarkerPos = 0.75;
    EXPECT_EQ(player.playing().frames(), 0) << "the audio thread has not started a block yet";
    play(player, 100);
    EXPECT_EQ(player.playing().frames(), 8000);

    // The message thread fills a back buffer in pieces while blocks run:
    // the audio thread keeps playing the old wave untouched.
    WaveBuffer& next = player.prepareLoad(1, 12000, rate);
    std::fill(next.channel(0), next.channel(0) + 6000, -0.5f);
    Block b = play(player, settle);
    EXPECT_EQ(player.playing().frames(), 8000);
    EXPECT_NEAR(b.left.back(), 0.5f, 1e-4f);
    std::fill(next.channel(0) + 6000, next.channel(0) + 12000, -0.5f);
    EXPECT_EQ(player.wave().frames(), 8000) << "not handed over yet";
    player.handOver();
    EXPECT_EQ(player.wave().frames(), 12000) << "the analyzer sees the new wave at once";
    EXPECT_EQ(player.WaveLeftMarkerPos, 0.0);
    EXPECT_EQ(player.WaveRightMarkerPos, 1.0);

    // The audio thread adopts it at its next call, from position 0, and
    // neither allocates nor frees while doing so.
    b = Block { std::vector<float>(settle), std::vector<float>(settle) };
    auditedNews = auditedDeletes = 0;
    auditing = true;
    player.startAt(60);
    player.render(b.left.data(), b.right.data(), settle);
    auditing = false;
    EXPECT_EQ(auditedNews.load(), 0);
    EXPECT_EQ(auditedDeletes.load(), 0);
    EXPECT_EQ(player.playing().frames(), 12000);
    EXPECT_NEAR(b.left.back(), -0.5f, 1e-4f);
    EXPECT_NEAR(b.right.back(), -0.5f, 1e-4f);

    // Two loads before the audio thread looks: the first is dropped on the
    // message thread, the second plays.
    loadInto(player, 1, 3000, levels);
    loadInto(player, 2, 5000, levels);
    play(player, 10);
    EXPECT_EQ(player.playing().frames(), 5000);
    EXPECT_EQ(player.playing().channels(), 2);

    // The wave the audio thread let go is freed by the message thread.
    auditing = true;
    auditedDeletes = 0;
    player.collectGarbage();
    auditing = false;
    EXPECT_GE(auditedDeletes.load(), 1);
}

TEST(WavePlayer, LoadsWhileAnotherThreadRendersNeverShowAHalfWrittenWave)
{
    // Every wave holds the same levels but a different length, so any sample
    // from an unfilled or released buffer pulls the output off those levels.
    WavePlayer player;
    loadInto(playing(player), 2, 256, levels);
    std::atomic<bool> stop { false };
    std::atomic<int> badSamples { 0 }, audioNews { 0 }, audioDeletes { 0 }, adoptions { 0 };
    auditedNews = auditedDeletes = 0;
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        const WaveBuffer* last = nullptr;
        auditing = true;
        for (int block = 0; !stop.load(); ++block)
        {
            player.startAt(48 + block % 3);
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            player.render(l.data(), r.data(), 64);
            if (&player.playing() != last)
            {
                last = &player.playing();
                ++adoptions;
            }
            if (block < 40)
                continue;  // the smoothing opens from silence first
            for (int i = 0; i < 64; ++i)
                if (std::fabs(l[i] - 0.5f) > 1e-3f || std::fabs(r[i] + 0.25f) > 1e-3f)
                    ++badSamples;
        }
        audioNews = auditedNews.load();
        audioDeletes = auditedDeletes.load();
        auditing = false;
    });
    // Loads go on until the renders have taken up many of them (the two
    // threads share busy cores, so no fixed count of loads is enough).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int load = 0; adoptions.load() < 200 && std::chrono::steady_clock::now() < giveUp; ++load)
    {
        const int frames = 256 + 37 * (load % 50);
        WaveBuffer& b = player.prepareLoad(2, frames, load % 2 ? 48000.0 : rate);
        for (int k = 0; k < frames; ++k)
        {
            b.channel(0)[k] = 0.5f;
            b.channel(1)[k] = -0.25f;
        }
        player.handOver();
        if (load % 7 == 0)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    player.collectGarbage();
    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_EQ(audioNews.load(), 0) << "the audio thread allocated";
    EXPECT_EQ(audioDeletes.load(), 0) << "the audio thread freed";
    EXPECT_GE(adoptions.load(), 200) << "the renders must have met many loads";
}

}
}
