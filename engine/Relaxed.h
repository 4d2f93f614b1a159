#pragma once
#include <atomic>

namespace kov3 {

// A word that one thread writes whole while another reads it: settings,
// pattern step words and headers, map entries, flags. Every access is a
// relaxed atomic load or store, which on the targets compiles to the same
// plain move as an ordinary field, so there is no data race and no cost.
// Compound assignments are a load and a store, not one atomic step: each
// value has one writer at a time, and values that must change together go
// through the processor's hand-over (processor/EngineHandOver.h).
//
// Unlike std::atomic it copies, so records that hold such words (a pattern,
// a bank) keep their value semantics.
template <typename T>
class Relaxed
{
public:
    constexpr Relaxed() noexcept : value(T {}) {}
    constexpr Relaxed(T v) noexcept : value(v) {}
    Relaxed(const Relaxed& other) noexcept : value(other.load()) {}
    Relaxed& operator=(const Relaxed& other) noexcept { store(other.load()); return *this; }
    Relaxed& operator=(T v) noexcept { store(v); return *this; }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value.store(v, std::memory_order_relaxed); }

    Relaxed& operator+=(T v) noexcept { store(static_cast<T>(load() + v)); return *this; }
    Relaxed& operator-=(T v) noexcept { store(static_cast<T>(load() - v)); return *this; }
    Relaxed& operator|=(T v) noexcept { store(static_cast<T>(load() | v)); return *this; }
    Relaxed& operator&=(T v) noexcept { store(static_cast<T>(load() & v)); return *this; }
    Relaxed& operator^=(T v) noexcept { store(static_cast<T>(load() ^ v)); return *this; }
    T operator++() noexcept { const T v = static_cast<T>(load() + 1); store(v); return v; }
    T operator--() noexcept { const T v = static_cast<T>(load() - 1); store(v); return v; }
    T operator++(int) noexcept { const T v = load(); store(static_cast<T>(v + 1)); return v; }
    T operator--(int) noexcept { const T v = load(); store(static_cast<T>(v - 1)); return v; }

private:
    static_assert(std::atomic<T>::is_always_lock_free, "shared words must be lock-free");
    std::atomic<T> value;
};

}
