#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kov3ui {

// What the skin file and Gui.ini may set. Colours are R, G, B, A.
struct SkinSettings
{
    int textColour[4] { 255, 255, 0, 255 };
    int litColour[4] { 255, 255, 255, 255 };
    int unlitColour[4] { 140, 140, 140, 255 };
    float skinScale = 1.0f;
    bool haveSkin = false;        // a "Skin" entry was read
    std::string skin;             // its value
    bool haveBackground = false;  // a "Background" entry was read
    std::string background;
    bool overlongValue = false;   // a value too long to keep was refused

    static uint32_t pack(const int c[4])
    {
        return (uint32_t) c[3] << 24 | (uint32_t) (c[0] & 255) << 16 | (uint32_t) (c[1] & 255) << 8
             | (uint32_t) (c[2] & 255);
    }
};

// Longest value kept (the editor's path buffers hold 1023 characters).
constexpr std::size_t maxSkinValueLength = 1023;

// Reads "key = value" entries: blanks between tokens are skipped, a line
// starting with ';' is a comment, an unknown key is skipped. Values are kept
// whole; one longer than maxSkinValueLength is refused (never cut) and
// noted in overlongValue, so the caller can leave the file as it is.
void parseSkinConfig(const std::string& text, SkinSettings& into);

// Reads a file into the settings; false when it cannot be opened. Files of
// a megabyte or more are not skin files and are read only that far.
bool readSkinConfigFile(const std::string& path, SkinSettings& into);

// The three lines Gui.ini holds; the colours belong to the skin, not to it.
std::string guiConfigText(const char* skin, const char* background, float scale);

// The text after the last '.', with the dot ("" when there is none).
std::string extensionOf(const char* name);

}
