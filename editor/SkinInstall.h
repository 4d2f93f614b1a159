#pragma once
#include <string>

namespace kov3ui {

struct EmbeddedFile
{
    const char* path;  // relative to the skin data, e.g. "KOV3-SilverBox-2/background.png"
    const unsigned char* begin;
    const unsigned char* end;
};

// The default skin carried in the program; ends with a null path.
const EmbeddedFile* embeddedSkinFiles();

// The file of that relative path, or null.
const EmbeddedFile* findEmbeddedSkinFile(const char* path);

// Writes the default skin into the data folder where its files are missing.
// A file that exists is never replaced, so a user's edits stay. Returns the
// number of files written.
int installDefaultSkin(const std::string& dataFolder);

// The picture kept in the program rather than in the skin folder.
constexpr const char* builtinImageName = "builtin_sprite.png";

}
