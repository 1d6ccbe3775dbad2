#include "platform/Runtime.h"
#include "platform/win32/Native.h"
#include "platform/win32/WideText.h"

bool FileExists(const AnsiString& fileName)
{
    if (fileName.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(LocalFilePath(fileName).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFullPath(const AnsiString& path)
{
    // Drive and network paths are the ones given to the system in their \\?\ form; after that
    // prefix only a drive or UNC names a file on a file system (GLOBALROOT, pipes and the like
    // name devices).
    constexpr std::wstring_view prefix = L"\\\\?\\";
    const std::wstring local = LocalFilePath(path);
    if (!local.starts_with(prefix))
        return false;
    const std::wstring_view rest = std::wstring_view(local).substr(prefix.size());
    const bool drive = rest.size() >= 3 && iswalpha(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
    const bool network = rest.size() > 4 && CompareStringOrdinal(rest.data(), 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL;
    return drive || network;
}

AnsiString RunningProgramFile()
{
    // Long enough for any path the system can start a program from.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    return FromWide(path);
}
