/*
 * Parses the "key = value" text of skin files and Gui.ini into SkinSettings, writes Gui.ini's text
 * and splits off file extensions. A Reader walks the text by position, skipping blanks and ';'
 * comments, and hands out bare tokens, a lone '=' or quoted values. parseSkinConfig takes a key,
 * checks for '=' and reads the kind of value that key expects. The Reader's overlong flag lasts
 * for the whole parse and is folded into the settings at the end.
 */
#include "editor/SkinConfig.h"
#include "files/ReadableFile.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kov3ui {

namespace {

struct Reader
{
    const std::string& s;
    std::size_t pos = 0;

    void skipBlanksAndComments()
    {
        for (;;) {
            while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\r' || s[pos] == '\n'))
                ++pos;
            // A ';' after any run of blanks, not only at a line's start, hides the rest of its
            // line.
            if (pos < s.size() && s[pos] == ';') {
                while (pos < s.size() && s[pos] != '\n') ++pos;
                continue;
            }
            return;
        }
    }

    bool atEnd() { skipBlanksAndComments(); return pos >= s.size(); }

    bool overlong = false;  // a value longer than the editor can hold was seen

    // One whitespace-delimited token, whole; one longer than a value may be
    // is dropped and noted.
    std::string token()
    {
        skipBlanksAndComments();
        std::string t;
        while (pos < s.size() && !std::isspace((unsigned char) s[pos]) && s[pos] != '=') {
            t += s[pos];
            ++pos;
        }
        if (t.size() > maxSkinValueLength) {
            overlong = true;
            return {};
        }
        // A '=' at the token's start comes back as the token "=", so the parse moves past it.
        if (t.empty() && pos < s.size() && s[pos] == '=') { ++pos; t = "="; }
        return t;
    }

    bool equals()
    {
        skipBlanksAndComments();
        if (pos < s.size() && s[pos] == '=') { ++pos; return true; }
        return false;
    }

    std::string quoted()
    {
        skipBlanksAndComments();
        std::string t;
        if (pos < s.size() && s[pos] == '"') {
            ++pos;
            // An unclosed quote ends at the line's end, so one stray quote cannot swallow the
            // entries that follow.
            while (pos < s.size() && s[pos] != '"' && s[pos] != '\n') {
                t += s[pos];
                ++pos;
            }
            if (pos < s.size() && s[pos] == '"') ++pos;
            if (t.size() > maxSkinValueLength) {
                overlong = true;
                t.clear();
            }
            return t;
        }
        // Unquoted values end at the first blank or '=', so a path with spaces must be quoted.
        return token();
    }
};

}

void parseSkinConfig(const std::string& text, SkinSettings& into)
{
    Reader r { text };
    struct Channel { const char* key; int* target; };
    const Channel channels[] = {
        { "TextColorR", &into.textColour[0] }, { "TextColorG", &into.textColour[1] },
        { "TextColorB", &into.textColour[2] }, { "TextColorA", &into.textColour[3] },
        { "LitColorR", &into.litColour[0] },   { "LitColorG", &into.litColour[1] },
        { "LitColorB", &into.litColour[2] },   { "LitColorA", &into.litColour[3] },
        { "UnlitColorR", &into.unlitColour[0] }, { "UnlitColorG", &into.unlitColour[1] },
        { "UnlitColorB", &into.unlitColour[2] }, { "UnlitColorA", &into.unlitColour[3] },
    };
    while (!r.atEnd()) {
        const std::string key = r.token();
        // An empty key is stepped over by one character so the loop cannot stall. It comes from a
        // refused overlong token, or from a blank the skipper does not know, such as a form feed.
        if (key.empty()) { ++r.pos; continue; }
        if (key == "Skin" || key == "Background") {
            if (!r.equals()) continue;
            const bool before = r.overlong;
            const std::string value = r.quoted();
            // quoted gives "" both for a written "" and for a refused value, and the flag tells
            // them apart. So Skin = "" records an empty skin, while a refused value leaves the
            // earlier one.
            if (r.overlong != before) continue;  // refused, not cut
            if (key == "Skin") { into.haveSkin = true; into.skin = value; }
            else { into.haveBackground = true; into.background = value; }
            continue;
        }
        if (key == "SKIN_SCALE") {
            if (!r.equals()) continue;
            // atof gives 0 for text that is not a number.
            into.skinScale = (float) std::atof(r.token().c_str());
            continue;
        }
        bool known = false;
        for (const auto& c : channels)
            if (key == c.key) {
                known = true;
                if (r.equals()) *c.target = std::atoi(r.token().c_str());
                break;
            }
        // An unknown key's value is read next as if it were a key.
        if (!known) r.equals();
    }
    // Or-ed in, so a refusal seen by an earlier parse into the same settings stays noted.
    into.overlongValue = into.overlongValue || r.overlong;
}

bool readSkinConfigFile(const std::string& path, SkinSettings& into)
{
    // Regular files only: a pipe named Gui.ini would hold the window back.
    FILE* f = kov3::openReadableFile(path.c_str(), kov3::settingsFileMaxSize);
    if (f == nullptr) return false;
    std::string text;
    char buffer[4096];
    std::size_t n;
    // Reading stops once the text reaches 1 MiB (1,048,576 bytes); the last 4096-byte read may
    // carry it just past that.
    while (text.size() < (1u << 20) && (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    parseSkinConfig(text, into);
    return true;
}

std::string guiConfigText(const char* skin, const char* background, float scale)
{
    char line[3300];
    std::snprintf(line, sizeof(line), "Skin = \"%s\"\nBackground = \"%s\"\nSKIN_SCALE = %f\n", skin, background,
                  (double) scale);
    return line;
}

// For example, "Skin.PNG" gives ".PNG" with its case kept, and "a.tar.gz" gives ".gz".
std::string extensionOf(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? std::string() : std::string(dot);
}

}
