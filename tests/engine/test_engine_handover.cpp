// The one path by which the message thread changes many engine values at
// once, on its own: no JUCE, plain threads.
#include "processor/EngineHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A thread that would never come back fails the run instead of hanging it.
template <typename Future>
void mustFinish(Future& f, const char* what)
{
    if (f.wait_for(5s) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not finish: the hand-over deadlocked\n", what);
        std::_Exit(1);
    }
}

}

TEST(EngineHandOver, WithoutAudioTheChangeRunsOnTheCaller)
{
    kov3::EngineHandOver h;
    std::thread::id ranOn;
    h.apply([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(EngineHandOver, WhileAudioRunsTheChangeLandsAtABlockStart)
{
    kov3::EngineHandOver h;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> changedInBlock { -1 };
    int value = 0;  // written only by the change, read only in blocks
    std::thread::id audioId;
    std::thread audio([&] {
        audioId = std::this_thread::get_id();
        for (int b = 0; !stop; ++b)
        {
            if (h.beginBlock(0.001))
            {
                if (value == 1 && changedInBlock < 0)
                    changedInBlock = b;
                h.endBlock();
            }
            ++blocks;
            std::this_thread::sleep_for(500us);
        }
    });
    while (blocks < 10)
        std::this_thread::sleep_for(1ms);
    std::thread::id ranOn;
    h.apply([&] {
        value = 1;
        ranOn = std::this_thread::get_id();
    });
    const int blocksAfter = blocks;
    stop = true;
    audio.join();
    EXPECT_EQ(ranOn, audioId) << "a running audio thread applies the change itself";
    EXPECT_GE(changedInBlock.load(), 10);
    EXPECT_LE(changedInBlock.load(), blocksAfter);
}

TEST(EngineHandOver, AChangeInsideABlockRunsAtOnceWhileAnotherWaits)
{
    kov3::EngineHandOver h;
    std::atomic<bool> messageRan { false };
    bool nestedRan = false, messageRanInBlock = true;
    std::future<void> message;
    auto audio = std::async(std::launch::async, [&] {
        if (!h.beginBlock(0.001))
            return;
        // The message thread starts a change and waits for this block to end.
        message = std::async(std::launch::async, [&] { h.apply([&] { messageRan = true; }); });
        std::this_thread::sleep_for(20ms);
        // An event handler in this block changes something too: it must not
        // wait for the message thread, which waits for it.
        h.apply([&] { nestedRan = true; });
        messageRanInBlock = messageRan;
        h.endBlock();
        if (h.beginBlock(0.001))  // the next block runs the waiting change
            h.endBlock();
    });
    mustFinish(audio, "the audio thread's block");
    mustFinish(message, "the message thread's change");
    EXPECT_TRUE(nestedRan);
    EXPECT_FALSE(messageRanInBlock) << "the waiting change lands only at a block boundary";
    EXPECT_TRUE(messageRan);
}
