/*
 * Looks up two functions on the first call and hands every caller the same pair, kept in a static
 * whose initialisation C++ runs once even when threads race.
 */
#include "platform/win32/Mci.h"

const Mci& LoadMci()
{
    static const Mci mci = [] {
        Mci loaded;
        const HMODULE library = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr)
            return loaded;
        loaded.sendCommand = reinterpret_cast<MciSendCommandFunction>(
            reinterpret_cast<void*>(GetProcAddress(library, "mciSendCommandW")));
        loaded.getErrorString = reinterpret_cast<MciGetErrorStringFunction>(
            reinterpret_cast<void*>(GetProcAddress(library, "mciGetErrorStringW")));
        // Both or neither: OpenWithMci tests sendCommand alone, while ErrorText calls
        // getErrorString unchecked.
        if (loaded.sendCommand == nullptr || loaded.getErrorString == nullptr)
            return Mci{};
        return loaded;
    }();
    return mci;
}
