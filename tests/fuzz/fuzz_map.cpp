// MIDI CC maps: whatever a file loads must survive a save and a reload
// unchanged, and a file without a size line leaves both maps unbound.
#include "files/SettingsFiles.h"
#include "tests/fuzz/FuzzTempFile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kov3;
    using kov3fuzz::require;

    static const std::string path = kov3fuzz::tempPath("map", ".map");
    static const std::string copyPath = kov3fuzz::tempPath("map_copy", ".map");
    kov3fuzz::writeFile(path, data, size);

    int cc[128], key[128];
    for (int i = 0; i < 128; ++i)
        cc[i] = key[i] = 1000 + i;
    require(readMidiMapFile(path.c_str(), cc, key));

    bool named = false;
    for (std::size_t i = 0; i + 11 <= size && !named; ++i)
        named = std::memcmp(data + i, "MidiMapSize", 11) == 0;
    if (!named)
        for (int i = 0; i < 128; ++i)
            require(cc[i] == -1 && key[i] == -1);

    require(writeMidiMapFile(copyPath.c_str(), cc, key));
    int cc2[128], key2[128];
    require(readMidiMapFile(copyPath.c_str(), cc2, key2));
    require(std::memcmp(cc, cc2, sizeof(cc)) == 0 && std::memcmp(key, key2, sizeof(key)) == 0);
    return 0;
}
