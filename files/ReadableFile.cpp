/*
 * Opens a path for reading only after fstat on the already-open descriptor shows a regular file
 * within `maxBytes`, so the file that was checked is the one that is read. Every early return
 * closes the descriptor and leaves the matching reason in `why`.
 */
#include "files/ReadableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kov3 {

std::FILE* openReadableFile(const char* path, std::size_t maxBytes, OpenRefusal* why)
{
    OpenRefusal dummy;
    OpenRefusal& reason = why != nullptr ? *why : dummy;
    // cannotOpen is the default, so the generic failures below return without setting it.
    reason = OpenRefusal::cannotOpen;
    if (path == nullptr || *path == '\0')
        return nullptr;
    // O_NONBLOCK keeps open() of a pipe without a writer from waiting for
    // one; regular files ignore the flag, and it is cleared before reading.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(fd);
        reason = OpenRefusal::notRegular;
        return nullptr;
    }
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
    {
        ::close(fd);
        reason = OpenRefusal::tooLarge;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    // Once fdopen succeeds the stream owns the descriptor; only on failure is it closed here.
    std::FILE* f = ::fdopen(fd, "rb");
    if (f == nullptr)
    {
        ::close(fd);
        return nullptr;
    }
    reason = OpenRefusal::none;
    return f;
}

const char* refusalText(OpenRefusal why)
{
    switch (why)
    {
        case OpenRefusal::none: return "opened";
        case OpenRefusal::cannotOpen: return "cannot open the file";
        case OpenRefusal::notRegular: return "not a regular file";
        case OpenRefusal::tooLarge: return "the file is too large";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "cannot open the file";
}

}
