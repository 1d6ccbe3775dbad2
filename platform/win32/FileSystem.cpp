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
