#include "files/FactoryPatterns.h"
#include "files/ReadableFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kov3 {

namespace {

// The marker names the factory files once offered: a line each.
constexpr std::size_t markerMaxBytes = 1u << 20;

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// mkdir -p: every missing component is created; one that exists must be a
// folder (or a link to one).
bool makeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at)
    {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (isFolder(part))
            continue;
        if (::mkdir(part.c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(part)))
            return false;
    }
    return true;
}

// Reads the marker into `offered` (one flag per factory file). A missing
// marker offers nothing; an unreadable one is a failure, since installing
// without it could bring back files the user deleted. Unknown names (from
// another version's set) and overlong lines are ignored; the line count is
// capped so a damaged file cannot keep the start-up busy.
bool readMarker(const std::string& path, const FactoryFile* files, std::vector<bool>& offered)
{
    // A pipe or device planted under the marker's name must not block the
    // panel's first opening: regular files of a marker's size only.
    if (!exists(path))
        return true;
    std::FILE* f = openReadableFile(path.c_str(), markerMaxBytes);
    if (f == nullptr)
        return false;
    char line[256];
    bool overlong = false;
    for (int n = 0; n < 4096 && std::fgets(line, sizeof(line), f) != nullptr; ++n)
    {
        std::size_t len = std::strlen(line);
        const bool complete = len > 0 && line[len - 1] == '\n';
        const bool skip = overlong;
        overlong = !complete && len + 1 == sizeof(line);
        if (skip || overlong)
            continue;
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            line[--len] = '\0';
        for (std::size_t i = 0; files[i].name != nullptr; ++i)
            if (std::strcmp(files[i].name, line) == 0)
                offered[i] = true;
    }
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// A fresh file holding exactly these bytes, or false with nothing left
// behind. Every write, the flush to disk and the close are checked.
bool writeNewFile(const std::string& path, const void* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0)
    {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
        {
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

// Temporary names are hidden (the pattern menu lists no dot files) and
// unique to this process and call, so two instances starting together never
// write into each other's file.
std::string tempNameFor(const std::string& folder, const char* name)
{
    static std::atomic<unsigned> counter { 0 };
    return folder + "/." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
}

enum class Placed { moved, targetExists, failed };

// Renames without ever replacing: a file that appeared under the target name
// meanwhile (the user's, or another instance's copy) wins. Filesystems that
// lack the no-replace rename get a check just before a plain rename.
Placed moveIntoPlace(const std::string& temp, const std::string& target)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return Placed::moved;
    if (errno == EEXIST)
        return Placed::targetExists;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return Placed::failed;
    if (exists(target))
        return Placed::targetExists;
    return std::rename(temp.c_str(), target.c_str()) == 0 ? Placed::moved : Placed::failed;
}

bool writeMarker(const std::string& folder, const FactoryFile* files, const std::vector<bool>& offered)
{
    std::string text = "; Factory patterns once installed here; a name listed is never written again.\n";
    for (std::size_t i = 0; files[i].name != nullptr; ++i)
        if (offered[i])
            text.append(files[i].name).append("\n");
    const std::string temp = tempNameFor(folder, factoryMarkerName + 1);
    if (!writeNewFile(temp, text.data(), text.size()))
        return false;
    if (std::rename(temp.c_str(), (folder + "/" + factoryMarkerName).c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

}

int installFactoryPatterns(const std::string& patternFolder)
{
    if (patternFolder.empty())
        return -1;
    std::string folder = patternFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!makeFolders(folder))
        return -1;

    const FactoryFile* files = factoryPatternFiles();
    std::size_t count = 0;
    while (files[count].name != nullptr)
        ++count;
    std::vector<bool> offered(count, false);
    const std::string marker = folder + "/" + factoryMarkerName;
    const bool hadMarker = exists(marker);
    if (!readMarker(marker, files, offered))
        return -1;

    int written = 0;
    bool failed = false;
    bool changed = !hadMarker;
    for (std::size_t i = 0; i < count && !failed; ++i)
    {
        if (offered[i])
            continue;
        const std::string target = folder + "/" + files[i].name;
        if (exists(target))
        {
            offered[i] = changed = true;
            continue;
        }
        const std::string temp = tempNameFor(folder, files[i].name);
        const auto size = static_cast<std::size_t>(files[i].end - files[i].begin);
        if (!writeNewFile(temp, files[i].begin, size))
        {
            failed = true;
            break;
        }
        switch (moveIntoPlace(temp, target))
        {
            case Placed::moved:
                ++written;
                offered[i] = changed = true;
                break;
            case Placed::targetExists:
                ::unlink(temp.c_str());
                offered[i] = changed = true;
                break;
            case Placed::failed:
                ::unlink(temp.c_str());
                failed = true;
                break;
        }
    }
    // Recorded even after a failure, so what did arrive is not written twice.
    if (changed && !writeMarker(folder, files, offered))
        failed = true;
    return failed ? -1 : written;
}

}
