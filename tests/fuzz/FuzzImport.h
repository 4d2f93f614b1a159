#pragma once
// Shared checks of the foreign-format fuzz targets: a reader writes only the
// target or the slot range it reports, every written pattern is playable, a
// refused file changes nothing, and the panel always gets a terminated text.
#include "files/PatternImport.h"
#include "tests/fuzz/FuzzTempFile.h"

#include <cstring>
#include <vector>

namespace kov3fuzz {

inline kov3::Ver303Pattern marked(int slot)
{
    kov3::Ver303Pattern p;
    p.header = 0x00550000u | static_cast<std::uint32_t>(1 + slot % 64);
    for (int s = 0; s < kov3::Ver303Pattern::maxSteps; ++s)
        p.steps[s] = static_cast<std::uint16_t>(0xE000 | slot << 6 | s);
    return p;
}

inline bool same(const kov3::Ver303Pattern& a, const kov3::Ver303Pattern& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

inline void requirePlayable(const kov3::Ver303Pattern& p)
{
    require(p.length() >= 1 && p.length() <= kov3::Ver303Pattern::maxSteps);
}

inline void requireMessage(const kov3::ImportResult& r)
{
    require(std::memchr(r.message, '\0', sizeof(r.message)) != nullptr);
    require(r.message[0] != '\0');
}

// A bank reader on `data`: slots outside the reported range stay as they were.
template <typename Reader>
void checkBankReader(Reader reader, const std::uint8_t* data, std::size_t size)
{
    std::vector<kov3::Ver303Pattern> bank(kov3::importBankSize);
    for (int b = 0; b < kov3::importBankSize; ++b)
        bank[b] = marked(b);
    const kov3::ImportResult r = reader(data, size, bank.data());
    requireMessage(r);
    require(!r.targetWritten);
    require(r.firstSlot >= 0 && r.slotCount >= 0 && r.firstSlot + r.slotCount <= kov3::importBankSize);
    if (r.status == kov3::ImportStatus::failed)
        require(r.slotCount == 0);
    for (int b = 0; b < kov3::importBankSize; ++b)
    {
        if (b >= r.firstSlot && b < r.firstSlot + r.slotCount)
            requirePlayable(bank[b]);
        else
            require(same(bank[b], marked(b)));
    }
}

// A single-pattern reader: the target changes only when it says so.
template <typename Reader>
void checkTargetReader(Reader reader, const std::uint8_t* data, std::size_t size)
{
    kov3::Ver303Pattern target = marked(7);
    const kov3::ImportResult r = reader(data, size, target);
    requireMessage(r);
    require(r.slotCount == 0);
    require(r.targetWritten == (r.status == kov3::ImportStatus::imported));
    if (r.targetWritten)
        requirePlayable(target);
    else
        require(same(target, marked(7)));
}

}
