#pragma once
// Small file helpers shared by the file-reader tests.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace kov3test {

// A path in the test temp folder, unique to this process.
inline std::string tempPath(const std::string& prefix, const std::string& name)
{
    return ::testing::TempDir() + prefix + std::to_string(::getpid()) + "_" + name;
}

inline bool writeText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
}

inline std::string readText(const std::string& path)
{
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

}
