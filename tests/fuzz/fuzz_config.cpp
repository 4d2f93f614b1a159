// Config.ini: a readable file reports only the keys it names; everything it
// does not name keeps the caller's values.
#include "files/SettingsFiles.h"
#include "tests/fuzz/FuzzTempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kov3;
    using kov3fuzz::require;

    static const std::string path = kov3fuzz::tempPath("config", ".ini");
    kov3fuzz::writeFile(path, data, size);

    ConfigFileSettings s;
    s.lockToPresetLengths = s.emulationEngine = s.programmingMode = -12345;
    require(readConfigFile(path.c_str(), s));
    if (!s.hasLockToPresetLengths)
        require(s.lockToPresetLengths == -12345);
    if (!s.hasEmulationEngine)
        require(s.emulationEngine == -12345);
    if (!s.hasProgrammingMode)
        require(s.programmingMode == -12345);
    return 0;
}
