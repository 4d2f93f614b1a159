#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <algorithm>

namespace kov3 {

// ---------------------------------------------------------------------------
// How the message thread changes many engine values at once.
//
// Two threads touch the engine: the audio thread (processBlock) and the
// message thread (host calls, editor, timers). Single words that one side
// writes and the other reads (settings, pattern step words and headers, map
// entries, flags, the engine selection) are relaxed atomics (engine/Relaxed.h)
// and need nothing more. Every change of many values that must land as one —
// a restored state, a loaded pattern file, an engine model change with its
// reset, a whole-pattern operation (randomize, clear, paste, shift,
// transpose, import), a new pattern chain, a pattern selected over a
// playing chain — goes through EngineHandOver::apply and nowhere else:
//
//   1. The message thread prepares everything the change needs (parses the
//      file or state into plain records, allocates, does its I/O) and then
//      calls apply() with a callable that only copies those records into the
//      engine and the processor. The callable must not allocate, free, lock
//      or do I/O: it may run on the audio thread.
//   2. While audio runs, the audio thread runs the callable at the start of
//      its next block (EngineHandOver::beginBlock), so no block ever renders
//      from a half-written bank or a half-reset engine. apply() waits for
//      that on the message thread; the audio thread never waits for anything.
//   3. When audio does not run (no block for a while, or the caller is the
//      thread that calls processBlock, as offline renderers and tests do),
//      apply() takes the engine itself and runs the callable at once. Should
//      the audio thread start a block in those few microseconds, beginBlock
//      says so and the block is rendered silent instead of waiting; its
//      MIDI events wait for the next block (DeferredMidi.h).
//
// apply() returns only after the change is in place, so what the message
// thread reads afterwards (getStateInformation, the editor) is the new state.
// Callers on the message side are serialised among themselves.
// ---------------------------------------------------------------------------
class EngineHandOver
{
public:
    template <typename Change>
    void apply(Change&& change)
    {
        const ChangeRef ref { &change, [](void* c) { (*static_cast<std::remove_reference_t<Change>*>(c))(); } };

        // Inside a block on the audio thread (a MIDI event handler) the
        // engine is already this thread's. Checked before the producers'
        // lock: the audio thread must never wait on it, and a message thread
        // holding it waits for this very block to end.
        if (blockOnThisThread() == this)
        {
            ref();
            return;
        }

        std::lock_guard<std::mutex> serialised(producers);

        pending.store(&ref, std::memory_order_release);
        for (;;)
        {
            if (pending.load(std::memory_order_acquire) == nullptr)
                return;  // the audio thread ran it
            // The thread that renders, between its blocks, needs no wait.
            const bool renderingThread = std::this_thread::get_id() == audioThread.load(std::memory_order_acquire);
            if (renderingThread || !audioRunning())
            {
                int expected = free;
                if (owner.compare_exchange_strong(expected, message, std::memory_order_acquire))
                {
                    if (pending.load(std::memory_order_relaxed) != nullptr)
                    {
                        ref();
                        pending.store(nullptr, std::memory_order_relaxed);
                    }
                    owner.store(free, std::memory_order_release);
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Audio thread, first thing in a block. Runs a pending change; returns
    // false when the message thread holds the engine this instant, in which
    // case the block must not touch the engine.
    bool beginBlock(double blockSeconds) noexcept
    {
        int expected = free;
        if (!owner.compare_exchange_strong(expected, audio, std::memory_order_acquire))
            return false;
        audioThread.store(std::this_thread::get_id(), std::memory_order_release);
        blockOnThisThread() = this;
        blockNanos.store(static_cast<std::int64_t>(blockSeconds * 1e9), std::memory_order_relaxed);
        if (const ChangeRef* change = pending.load(std::memory_order_acquire))
        {
            (*change)();
            pending.store(nullptr, std::memory_order_release);
        }
        return true;
    }

    void endBlock() noexcept
    {
        blockOnThisThread() = nullptr;
        lastBlockEnd.store(nowNanos(), std::memory_order_relaxed);
        owner.store(free, std::memory_order_release);
    }

private:
    struct ChangeRef
    {
        void* object;
        void (*invoke)(void*);
        void operator()() const { invoke(object); }
    };

    enum { free = 0, audio = 1, message = 2 };

    // The hand-over whose block this thread is inside, if any.
    static const EngineHandOver*& blockOnThisThread() noexcept
    {
        static thread_local const EngineHandOver* inside = nullptr;
        return inside;
    }

    static std::int64_t nowNanos() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Audio counts as running while a block is under way or the last one
    // ended less than four block lengths (at least 50 ms) ago.
    bool audioRunning() const noexcept
    {
        if (owner.load(std::memory_order_acquire) == audio)
            return true;
        const std::int64_t last = lastBlockEnd.load(std::memory_order_relaxed);
        if (last == 0)
            return false;
        const std::int64_t patience = std::max<std::int64_t>(50'000'000, 4 * blockNanos.load(std::memory_order_relaxed));
        return nowNanos() - last < patience;
    }

    std::atomic<int> owner { free };
    std::atomic<const ChangeRef*> pending { nullptr };
    std::atomic<std::thread::id> audioThread {};
    std::atomic<std::int64_t> lastBlockEnd { 0 };
    std::atomic<std::int64_t> blockNanos { 0 };
    std::mutex producers;
};

}
