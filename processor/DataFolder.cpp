/*
 * Builds the folder for per-user data: a fixed shared path on macOS; elsewhere an absolute
 * XDG_DATA_HOME, else HOME plus /.local/share, else /tmp, with the same vendor subfolder appended.
 */
#include "processor/DataFolder.h"
#include <cstdlib>

namespace kov3 {

std::string defaultDataFolder()
{
#if defined(__APPLE__)
    return "/Library/Application Support/Quorvane/KOV3x/";
#else
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        base = std::string(home) + "/.local/share";
    else
        base = "/tmp";
    // Every branch above leaves base non-empty, so back() has a character to read; the slash keeps
    // the subfolder from running into the last folder name.
    if (base.back() != '/')
        base += '/';
    return base + "Quorvane/KOV3x/";
#endif
}

}
