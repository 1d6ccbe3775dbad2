/*
 * Checks paths and finds the running executable through /proc.
 */
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Runtime.h"

bool FileExists(const AnsiString& fileName)
{
    struct stat status {};
    // stat follows links, so a dangling one counts as missing.
    return !fileName.empty() && ::stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool IsFullPath(const AnsiString& path) { return path.starts_with('/'); }

AnsiString RunningProgramFile()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink truncates silently, so a full buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return {};
    return AnsiString(path, static_cast<std::size_t>(length));
}
