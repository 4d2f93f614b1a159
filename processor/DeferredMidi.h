#pragma once
#include <cstdint>
#include <cstring>

namespace kov3 {

// MIDI events of a block the audio thread could not render (the message
// thread held the engine for a hand-over at that instant), kept to be
// played at the start of the next block: a learned key or a note is late
// by one block instead of lost. Fixed storage, audio thread only.
//
// When the store is full, what may still change the sound later is kept
// in a second, fixed form: every note-off (per channel and key) and the
// newest value of each controller and of each channel's pitch bend. They
// play after the stored events, which all came earlier, controllers
// first and note-offs last, so no note is left hanging however many events
// a host sends into one silent block. Other events beyond the store (new
// notes, aftertouch, program changes, long system messages) are dropped.
class DeferredMidi
{
public:
    static constexpr int maxEvents = 256;
    static constexpr int maxBytes = 16384;

    void keep(const std::uint8_t* bytes, int size) noexcept
    {
        if (size <= 0)
            return;
        // Once one event did not fit, later ones are not stored either:
        // the kept ones must stay in the order they came.
        if (!full && count < maxEvents && size <= maxBytes - used)
        {
            std::memcpy(pool + used, bytes, static_cast<std::size_t>(size));
            events[count++] = { used, size };
            used += size;
            return;
        }
        full = true;
        keepOverflow(bytes, size);
    }

    // Hands every kept event, oldest first, to handle(bytes, size) and
    // forgets them.
    template <typename Handle>
    void playAll(Handle&& handle)
    {
        for (int i = 0; i < count; ++i)
            handle(pool + events[i].offset, events[i].size);
        count = used = 0;
        full = false;
        if (!overflowed)
            return;
        for (int channel = 0; channel < 16; ++channel)
        {
            for (int cc = 0; cc < 128; ++cc)
                if (controllers[channel][cc] >= 0)
                {
                    const std::uint8_t m[3] = { static_cast<std::uint8_t>(0xb0 | channel), static_cast<std::uint8_t>(cc),
                                                static_cast<std::uint8_t>(controllers[channel][cc]) };
                    controllers[channel][cc] = -1;
                    handle(m, 3);
                }
            if (bends[channel] >= 0)
            {
                const std::uint8_t m[3] = { static_cast<std::uint8_t>(0xe0 | channel),
                                            static_cast<std::uint8_t>(bends[channel] & 0x7f),
                                            static_cast<std::uint8_t>(bends[channel] >> 7) };
                bends[channel] = -1;
                handle(m, 3);
            }
        }
        for (int channel = 0; channel < 16; ++channel)
            for (int key = 0; key < 128; ++key)
                if (noteOffs[channel][key] >= 0)
                {
                    const std::uint8_t m[3] = { static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key),
                                                static_cast<std::uint8_t>(noteOffs[channel][key]) };
                    noteOffs[channel][key] = -1;
                    handle(m, 3);
                }
        overflowed = false;
    }

private:
    void keepOverflow(const std::uint8_t* bytes, int size) noexcept
    {
        if (size < 3)
            return;
        const int kind = bytes[0] & 0xf0, channel = bytes[0] & 0x0f;
        const int d1 = bytes[1] & 0x7f, d2 = bytes[2] & 0x7f;
        if (kind == 0x80 || (kind == 0x90 && d2 == 0))
            noteOffs[channel][d1] = static_cast<std::int8_t>(kind == 0x80 ? d2 : 64);
        else if (kind == 0xb0)
            controllers[channel][d1] = static_cast<std::int8_t>(d2);
        else if (kind == 0xe0)
            bends[channel] = static_cast<std::int16_t>(d1 | (d2 << 7));
        else
            return;
        overflowed = true;
    }

    struct Event { int offset, size; };
    Event events[maxEvents] {};
    std::uint8_t pool[maxBytes] {};
    int count = 0, used = 0;

    // -1: nothing kept; otherwise the release velocity, the controller value
    // or the 14-bit bend.
    bool full = false, overflowed = false;
    std::int8_t noteOffs[16][128];
    std::int8_t controllers[16][128];
    std::int16_t bends[16];

public:
    DeferredMidi() noexcept
    {
        std::memset(noteOffs, -1, sizeof noteOffs);
        std::memset(controllers, -1, sizeof controllers);
        for (auto& b : bends)
            b = -1;
    }
};

}
