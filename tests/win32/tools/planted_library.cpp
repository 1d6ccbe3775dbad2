// A library a test puts where a program should never load one from (beside the program, or in the
// current folder), under a system library's name. As it is loaded it leaves a marker file in the
// folder KINOLO_PLANTED_MARKERS names: where it was loaded from, and whether as part of the
// process's start, before the program's first instruction ("start"), or later ("later"). Built
// without the C runtime, so that it needs nothing but kernel32, whatever name it has.
#include <windows.h>

extern "C" BOOL WINAPI PlantedLibraryMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"KINOLO_PLANTED_MARKERS", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    wchar_t marker[MAX_PATH];
    if (GetTempFileNameW(folder, L"pl", 0, marker) == 0)
        return TRUE;
    // Windows passes a non-null reserved argument to the libraries it loads as the process starts.
    wchar_t text[MAX_PATH + 8] = L"later ";
    if (reserved != nullptr)
        lstrcpyW(text, L"start ");
    GetModuleFileNameW(instance, text + lstrlenW(text), MAX_PATH);
    char utf8[4 * (MAX_PATH + 8)];
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    const HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, utf8, size > 0 ? static_cast<DWORD>(size - 1) : 0, &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
