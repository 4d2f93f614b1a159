#pragma once
#include <cstddef>
#include <cstdio>

namespace kov3 {

// Why a file was not opened for reading.
enum class OpenRefusal
{
    none,        // opened
    cannotOpen,  // missing, unreadable, or no path
    notRegular,  // a folder, pipe, socket or device: reading could block or never end
    tooLarge     // larger than the reader's limit
};

// Opens `path` for binary reading only when it is a regular file of at most
// `maxBytes`. The open never blocks: a named pipe without a writer or a
// device is refused before anything is read from it. Returns null with the
// reason in `why` (when given) otherwise. The caller closes the stream.
std::FILE* openReadableFile(const char* path, std::size_t maxBytes, OpenRefusal* why = nullptr);

// One-line reason for a refusal, for tools and messages.
const char* refusalText(OpenRefusal why);

// Largest text settings file (Config.ini, MIDI maps, tuning files, the
// pattern file's companion) any reader takes; real ones are a few kilobytes.
constexpr std::size_t settingsFileMaxSize = 1u << 20;

}
