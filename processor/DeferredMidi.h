#pragma once
#include <cstdint>
#include <cstring>

namespace kov3 {

// MIDI events of a block the audio thread could not render (the message
// thread held the engine for a hand-over at that instant), kept to be
// played at the start of the next block: a learned key or a note is late
// by one block instead of lost. Fixed storage, audio thread only; events
// beyond it are dropped.
class DeferredMidi
{
public:
    static constexpr int maxEvents = 256;
    static constexpr int maxBytes = 16384;

    void keep(const std::uint8_t* bytes, int size) noexcept
    {
        if (size <= 0 || count >= maxEvents || size > maxBytes - used)
            return;
        std::memcpy(pool + used, bytes, static_cast<std::size_t>(size));
        events[count++] = { used, size };
        used += size;
    }

    // Hands every kept event, oldest first, to handle(bytes, size) and
    // forgets them.
    template <typename Handle>
    void playAll(Handle&& handle)
    {
        for (int i = 0; i < count; ++i)
            handle(pool + events[i].offset, events[i].size);
        count = used = 0;
    }

private:
    struct Event { int offset, size; };
    Event events[maxEvents] {};
    std::uint8_t pool[maxBytes] {};
    int count = 0, used = 0;
};

}
