#include "platform/Runtime.h"

#include <sys/stat.h>

#include "platform/Application.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

#ifndef S_ISDIR
#define S_ISDIR(mode) (((mode) & S_IFMT) == S_IFDIR)
#endif

int ParamCount()
{
    if (Application == nullptr)
        return 0;
    return static_cast<int>(Application->CommandLine().size()) - 1;
}

AnsiString ParamStr(int index)
{
    if (Application == nullptr || index < 0)
        return {};
    const auto& arguments = Application->CommandLine();
    if (static_cast<std::size_t>(index) >= arguments.size())
        return {};
    return arguments[static_cast<std::size_t>(index)];
}

AnsiString ExtractFilePath(const AnsiString& fileName)
{
    const std::size_t last = fileName.find_last_of(FolderDelimiters);
    if (last == AnsiString::npos)
        return {};
    return fileName.substr(0, last + 1);
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path)
{
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

bool FileExists(const AnsiString& fileName)
{
    struct stat status {};
    return !fileName.empty() && ::stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

AnsiString RunningProgramFile()
{
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return AnsiString(path, length < MAX_PATH ? length : 0);
#else
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path)
        return {};
    return AnsiString(path, static_cast<std::size_t>(length));
#endif
}
