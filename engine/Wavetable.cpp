/*
 * Builds read-only wavetable sets from four embedded blobs per set, rejects any set where a map
 * entry names no cycle or a cycle leaves the data, and hands each new set out with one reference.
 * cycleFor clamps a period to a map index and returns the cycle stored there. read and
 * CycleChoice::choose both go through it, so a cached choice reads the same cycle as a direct
 * read. choose also records the run of periods around that index which keep the cycle, so later
 * reads can skip the map.
 */
#include "engine/Wavetable.h"

#include "engine/EmbeddedData.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace kov3 {

int WavetableSet::cycleFor(double period) const
{
    int index;
    // NaN also lands here, so it is never cast to int.
    if (!std::isfinite(period))
        index = mapSize - 1; // a frequency of 0 gives an infinite period
    else if (period < 0.0)
        index = 0;
    else if (period >= static_cast<double>(mapSize))
        index = mapSize - 1;
    else
        index = static_cast<int>(period);
    return map[index];
}

float WavetableSet::read(double period, float phase) const
{
    const int t = cycleFor(period);
    return readCycle(data + offsets[t], lengths[t], phase);
}

void CycleChoice::choose(const WavetableSet& s, double period)
{
    const int t = s.cycleFor(period);
    set = &s;
    cycle = s.data + s.offsets[t];
    length = s.lengths[t];
    if (!std::isfinite(period))
    {
        lo = 1.0; // non-finite periods are never cached
        hi = 0.0;
        return;
    }
    // cycleFor takes the whole part of the period as the map index, clamped
    // to the map; the range covers the neighbouring indices with the same
    // cycle (a bounded walk, so a choice never costs more than a few dozen
    // steps) and the clamped ends.
    constexpr int kWalk = 32;
    const int last = s.mapSize - 1;
    const int at = period < 0.0 ? 0 : (period >= static_cast<double>(s.mapSize) ? last : static_cast<int>(period));
    int low = at, high = at;
    // With map entries 100 to 110 naming the same cycle and a period of 105.4, low walks to 100
    // and high to 110, giving [100, 111). The walk stops after 32 steps each way, so a longer run
    // only means an earlier new choice.
    while (low > 0 && at - low < kWalk && s.map[low - 1] == s.map[at])
        --low;
    while (high < last && high - at < kWalk && s.map[high + 1] == s.map[at])
        ++high;
    // Index 0 stands for every negative period, so the range reaches down to them all.
    lo = low == 0 ? -std::numeric_limits<double>::max() : static_cast<double>(low);
    // Infinity is excluded by period < hi, which keeps non-finite periods uncached.
    hi = high == last ? std::numeric_limits<double>::infinity() : static_cast<double>(high + 1);
}

namespace {

template <typename T>
std::unique_ptr<T[]> copyBlob(const char* name, std::size_t expectedCount, bool exact, std::size_t& count)
{
    const EmbeddedBlob blob = findEmbeddedData(name);
    if (blob.data == nullptr || blob.size == 0 || blob.size % sizeof(T) != 0)
        return nullptr;
    count = blob.size / sizeof(T);
    // Map and data have fixed sizes. Lengths and offsets may have any count, which the caller
    // checks against each other.
    if (exact && count != expectedCount)
        return nullptr;
    std::unique_ptr<T[]> out(new T[count]);
    std::memcpy(out.get(), blob.data, count * sizeof(T)); // files are little-endian like the targets
    return out;
}

} // namespace

WavetableSet* createWavetableSet(const char* name)
{
    const std::string base(name);
    std::size_t mapCount = 0, lengthCount = 0, offsetCount = 0, dataCount = 0;
    auto map = copyBlob<uint8_t>((base + "_map").c_str(), WavetableSet::kMapSize, true, mapCount);
    auto lengths = copyBlob<int32_t>((base + "_lengths").c_str(), 0, false, lengthCount);
    auto offsets = copyBlob<int32_t>((base + "_offsets").c_str(), 0, false, offsetCount);
    auto data = copyBlob<float>((base + "_data").c_str(), WavetableSet::kDataSize, true, dataCount);
    // Map entries are uint8_t, so no more than 256 cycles can be addressed.
    if (!map || !lengths || !offsets || !data || lengthCount != offsetCount || lengthCount == 0 || lengthCount > 256)
        return nullptr;

    const int cycles = static_cast<int>(lengthCount);
    for (int t = 0; t < cycles; ++t)
    {
        // Added in long long so a large offset plus length cannot overflow int32.
        const long long end = static_cast<long long>(offsets[t]) + lengths[t];
        if (lengths[t] <= 0 || offsets[t] < 0 || end > WavetableSet::kDataSize)
            return nullptr;
    }
    for (std::size_t p = 0; p < mapCount; ++p)
        if (map[p] >= cycles)
            return nullptr;

    auto* set = new WavetableSet();
    set->ownedMap = std::move(map);
    set->ownedLengths = std::move(lengths);
    set->ownedOffsets = std::move(offsets);
    set->ownedData = std::move(data);
    // The read-only views alias the owned copies and live exactly as long as the set.
    set->map = set->ownedMap.get();
    set->lengths = set->ownedLengths.get();
    set->offsets = set->ownedOffsets.get();
    set->data = set->ownedData.get();
    set->mapSize = WavetableSet::kMapSize;
    set->numCycles = cycles;
    set->refCount = 1;
    return set;
}

void retainWavetableSet(WavetableSet* set)
{
    if (set != nullptr)
        ++set->refCount;
}

void releaseWavetableSet(WavetableSet* set)
{
    if (set != nullptr && --set->refCount <= 0)
        delete set;
}

Wavetables createWavetables()
{
    Wavetables t;
    // A set that fails to load stays null; complete() reports whether all four loaded.
    t.saw = createWavetableSet("wtsaw");
    t.square = createWavetableSet("wtsquare");
    t.xsaw = createWavetableSet("wtxsaw");
    t.xsqu = createWavetableSet("wtxsqu");
    return t;
}

void releaseWavetables(Wavetables& tables)
{
    releaseWavetableSet(tables.saw);
    releaseWavetableSet(tables.square);
    releaseWavetableSet(tables.xsaw);
    releaseWavetableSet(tables.xsqu);
    // Cleared pointers make a second release do nothing.
    tables = Wavetables{};
}

} // namespace kov3
