// Tuning files: a readable file never reports a failure and leaves every
// entry either as it was or at a finite frequency.
#include "files/SettingsFiles.h"
#include "tests/fuzz/FuzzTempFile.h"

#include <cmath>

namespace {
void noMessageExpected(const char*, const char*)
{
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kov3;
    using kov3fuzz::require;

    static const std::string path = kov3fuzz::tempPath("tun", ".tun");
    kov3fuzz::writeFile(path, data, size);
    setMessageBoxHook(noMessageExpected);

    double table[128], before[128];
    for (int n = 0; n < 128; ++n)
        table[n] = before[n] = 440.0 * std::pow(2.0, (n - 69) / 12.0);
    require(readTuningFile(path.c_str(), table));
    for (int n = 0; n < 128; ++n)
        require(table[n] == before[n] || std::isfinite(table[n]));
    return 0;
}
