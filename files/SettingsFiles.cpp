#include "files/SettingsFiles.h"
#include "files/ReadableFile.h"
#include "engine/NoteFrequency.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kov3 {

namespace {

// Matches the widths in the scanf formats below; a word never outgrows it.
constexpr int wordSize = 80;
#define KOV3_WORD "%79s"

int clampToInt(long v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// scanf's %d has undefined behaviour on overflow, so integers are taken as
// whole words and converted with strtol.
bool parseWholeInt(const char* word, int& out)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Shared loop of the configuration and controller map readers: comment
// lines and blank space are skipped, every other entry is "key = value".
// `onEntry` may read further from the stream (map blocks, skin names).
template <typename OnEntry>
void readKeyValues(std::FILE* f, OnEntry onEntry)
{
    char key[wordSize];
    char value[wordSize];
    for (;;)
    {
        const int c = std::fgetc(f);
        if (c == EOF)
            return;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ';')
        {
            int d;
            while ((d = std::fgetc(f)) != EOF && d != '\n')
            {
            }
            continue;
        }
        std::ungetc(c, f);
        key[0] = value[0] = '\0';
        if (std::fscanf(f, " " KOV3_WORD " =", key) < 1)
            return;
        // A key at the very end of the file has nothing to assign.
        if (std::fscanf(f, " " KOV3_WORD, value) < 1)
            return;
        errno = 0;
        const long v = std::strtol(value, nullptr, 0);
        onEntry(key, value, clampToInt(v));
    }
}

// Drops a quoted skin name so that its words are not taken for keys. The
// quote may open inside the value word (a name with spaces) or right after
// it; the drop stops at the closing quote or the end of the line, so a
// stray quote cannot swallow the rest of the file.
void skipQuotedSkinName(std::FILE* f, const char* valueWord)
{
    const std::size_t n = std::strlen(valueWord);
    bool open = false;
    if (n > 0 && valueWord[0] == '"')
        open = n == 1 || valueWord[n - 1] != '"';
    if (!open)
    {
        const int c = std::fgetc(f);
        if (c == '"')
            open = true;
        else if (c != EOF)
            std::ungetc(c, f);
    }
    if (!open)
        return;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '"' && c != '\n')
    {
    }
}

void writeToStandardError(const char* title, const char* message)
{
    std::fprintf(stderr, "%s: %s\n", title, message);
}

MessageBoxHook messageHook = nullptr;

// The tuning reader's line buffer: 143 characters and the terminator.
constexpr int tuningLineSize = 144;

}

bool readConfigFile(const char* path, ConfigFileSettings& out)
{
    if (path == nullptr)
        return false;
    std::FILE* f = openReadableFile(path, settingsFileMaxSize);
    if (f == nullptr)
        return false;
    ConfigFileSettings read = out;
    readKeyValues(f, [&](const char* key, const char* valueWord, int value) {
        if (std::strcmp(key, "LockToPresetLengths") == 0)
        {
            read.hasLockToPresetLengths = true;
            read.lockToPresetLengths = value;
        }
        else if (std::strcmp(key, "EmulationEngine") == 0)
        {
            read.hasEmulationEngine = true;
            read.emulationEngine = value;
        }
        else if (std::strcmp(key, "ProgrammingMode") == 0)
        {
            read.hasProgrammingMode = true;
            read.programmingMode = value;
        }
        else if (std::strcmp(key, "Skin") == 0)
        {
            skipQuotedSkinName(f, valueWord);
        }
    });
    std::fclose(f);
    out = read;
    return true;
}

bool writeMidiMapFile(const char* path, const int cc[midiMapSize], const int key[midiMapSize])
{
    if (path == nullptr)
        return false;
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr)
        return false;
    std::fprintf(f, "MidiMapSize = %d\n", midiMapSize);
    for (int i = 0; i < midiMapSize; ++i)
        std::fprintf(f, "%d\n", cc[i]);
    for (int i = 0; i < midiMapSize; ++i)
        std::fprintf(f, "%d\n", key[i]);
    const bool failed = std::ferror(f) != 0;
    return std::fclose(f) == 0 && !failed;
}

bool readMidiMapFile(const char* path, int cc[midiMapSize], int key[midiMapSize])
{
    if (path == nullptr)
        return false;
    std::FILE* f = openReadableFile(path, settingsFileMaxSize);
    if (f == nullptr)
        return false;
    for (int i = 0; i < midiMapSize; ++i)
        cc[i] = key[i] = -1;

    readKeyValues(f, [&](const char* k, const char*, int n) {
        if (std::strcmp(k, "MidiMapSize") != 0 || n < 1 || n > midiMapSize)
            return;
        char word[wordSize];
        int* const maps[2] = { cc, key };
        for (int* map : maps)
        {
            for (int i = 0; i < n; ++i)
            {
                if (std::fscanf(f, " " KOV3_WORD, word) < 1)
                    return;
                int v;
                if (parseWholeInt(word, v))
                    map[i] = v;
            }
        }
    });
    std::fclose(f);
    return true;
}

void setMessageBoxHook(MessageBoxHook hook)
{
    messageHook = hook;
}

MessageBoxHook getMessageBoxHook()
{
    return messageHook;
}

bool readTuningFile(const char* path, double frequencies[128])
{
    std::FILE* f = openReadableFile(path, settingsFileMaxSize);
    if (f == nullptr)
    {
        (messageHook != nullptr ? messageHook : writeToStandardError)(messageBoxTitle, tuningLoadFailedMessage);
        return false;
    }

    char line[tuningLineSize];
    bool atEnd = false;
    while (!atEnd)
    {
        int len = 0;
        bool overlong = false;
        for (;;)
        {
            const int c = std::fgetc(f);
            if (c == EOF)
            {
                atEnd = true;
                break;
            }
            if (c == '\n' || c == '\r' || c == '\0')
                break;
            if (len < tuningLineSize - 1)
                line[len++] = static_cast<char>(c);
            else
                overlong = true;
        }
        line[len] = '\0';
        // A cut line could turn "note 69 = 4321.5" into a wrong frequency, so
        // an overlong line is dropped whole.
        if (len == 0 || overlong || line[0] == ';')
            continue;

        // Split in place at spaces and "="; runs of separators make no empty
        // words, and tabs stay inside words.
        const char* words[3] = {};
        int count = 0;
        for (int i = 0; i < len && count < 3;)
        {
            while (i < len && (line[i] == ' ' || line[i] == '='))
                line[i++] = '\0';
            if (i == len)
                break;
            words[count++] = line + i;
            while (i < len && line[i] != ' ' && line[i] != '=')
                ++i;
        }
        if (count < 3 || std::strcmp(words[0], "note") != 0)
            continue;

        errno = 0;
        const long note = std::strtol(words[1], nullptr, 10);
        if (errno == ERANGE || note < 0 || note > 127)
            continue;
        const double hz = std::strtod(words[2], nullptr);
        // NaN, infinity or 1e300 would poison every state it reaches.
        if (!isPlayableFrequency(hz))
            continue;
        frequencies[note] = hz;
    }
    std::fclose(f);
    return true;
}

}
