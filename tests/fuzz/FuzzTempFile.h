#pragma once
// Readers under fuzzing take paths, so each input is written to a file of
// this process's own; parallel fuzzing jobs never share one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace kov3fuzz {

// Every path handed out is removed when the fuzzer exits normally (a crash
// keeps its file next to the reproducer, which does no harm).
inline std::vector<std::string>& pathsToRemove()
{
    static std::vector<std::string> paths;
    return paths;
}

inline void removeTempFiles()
{
    for (const auto& p : pathsToRemove())
        std::remove(p.c_str());
}

inline std::string tempPath(const char* tag, const char* extension)
{
    // TMPDIR lets the runner pick a memory-backed folder: a disk-backed /tmp
    // costs milliseconds per input.
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/kov3_fuzz_" + tag + "_"
                       + std::to_string(::getpid()) + extension;
    if (pathsToRemove().empty())
        std::atexit(removeTempFiles);
    pathsToRemove().push_back(path);
    return path;
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// A broken invariant must stop the fuzzer with a reproducer, in any build.
inline void require(bool ok)
{
    if (!ok)
        std::abort();
}

}
