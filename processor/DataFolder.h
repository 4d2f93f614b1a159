#pragma once
#include <string>

namespace kov3 {

// Folder for the configuration file, skins, patterns and maps. On Linux it
// follows the XDG convention ($XDG_DATA_HOME, else ~/.local/share); macOS
// keeps the shared Application Support folder.
std::string defaultDataFolder();

}
