// Pattern files and their companion parameter files: a load either fills the
// slot with a playable length or, when the file cannot be opened, leaves it
// alone; the parameter reader only writes the values it reports.
#include "files/PatternFile.h"
#include "tests/fuzz/FuzzTempFile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kov3;
    using kov3fuzz::require;

    static const std::string patPath = kov3fuzz::tempPath("pattern", ".pat");
    static const std::string paramPath = kov3fuzz::tempPath("pattern", ".param");
    kov3fuzz::writeFile(patPath, data, size);
    kov3fuzz::writeFile(paramPath, data, size);

    Ver303Pattern slot;
    for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        slot.steps[i] = static_cast<std::uint16_t>(0xC000 | i);
    const Ver303Pattern before = slot;
    Ver303PatternMetaData meta;
    if (loadPatternFile(slot, patPath.c_str(), meta))
        require(slot.length() >= 1 && slot.length() <= Ver303Pattern::maxSteps);
    else
        require(std::memcmp(&slot, &before, sizeof(slot)) == 0);

    static const char* const names[22] = {
        "Tuning", "Cutoff", "Resonance", "Envmod", "Decay", "Accent", "Volume", "Waveform",
        "P8", "P9", "P10", "P11", "P12", "P13", "P14", "P15", "P16", "P17", "P18", "P19", "P20", "P21",
    };
    float values[22];
    bool assigned[22];
    for (int i = 0; i < 22; ++i)
    {
        values[i] = -7.0f - i;
        assigned[i] = false;
    }
    const int applied = readParamFile(patPath.c_str(), names, 22, values, assigned);
    require(applied >= -1 && applied <= 22);
    int assignedCount = 0;
    for (int i = 0; i < 22; ++i)
    {
        if (assigned[i])
            ++assignedCount;
        else
            require(values[i] == -7.0f - i);
    }
    require(!assigned[6]); // "Volume" is never taken from a companion file
    require(applied >= assignedCount);
    if (applied <= 0)
        require(assignedCount == 0);
    return 0;
}
