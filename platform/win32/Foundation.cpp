/*
 * Finds Media Foundation's functions at run time and turns result codes into text. LoadFoundation
 * fills one table on its first call and hands out that same table afterwards; a missing library or
 * function shows as a null member, not as an error. FoundationErrorText uses the table too,
 * because the loaded library is also a source of message texts.
 */
#include "platform/win32/Foundation.h"

#include "platform/win32/WideText.h"

#include <cstdio>

namespace {

template <class Function>
Function Find(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

} // namespace

const Foundation& LoadFoundation()
{
    // Initialised once, even if several threads arrive together. A failed load is kept as well, so
    // later calls do not try again.
    static const Foundation foundation = [] {
        Foundation loaded;
        // Only from the system's own folder, never from the program's or the current one; the
        // engine first, so that a system without it loads nothing more.
        const HMODULE engine = LoadLibraryExW(L"mfmediaengine.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (engine == nullptr)
            return loaded;
        loaded.platform = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (loaded.platform == nullptr)
            return loaded;
        loaded.startup = Find<StartupFunction>(loaded.platform, "MFStartup");
        loaded.shutdown = Find<ShutdownFunction>(loaded.platform, "MFShutdown");
        loaded.createAttributes = Find<CreateAttributesFunction>(loaded.platform, "MFCreateAttributes");
        loaded.createDxgiManager = Find<CreateDxgiManagerFunction>(loaded.platform, "MFCreateDXGIDeviceManager");
        loaded.engineClassObject = Find<GetClassObjectFunction>(engine, "DllGetClassObject");
        return loaded;
    }();
    return foundation;
}

AnsiString FoundationErrorText(HRESULT result)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
    wchar_t* text = nullptr;
    // Without a library handle the module flag is left off, or the search would go to the
    // program's own file.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM |
                        (LoadFoundation().platform != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0);
    const DWORD length = FormatMessageW(flags, LoadFoundation().platform, static_cast<DWORD>(result), 0,
                                        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    AnsiString said = length > 0 ? FromWide(std::wstring(text, length)) : AnsiString();
    LocalFree(text);
    // System messages end in a full stop and a line break: 0x80004005 gives "Unspecified error
    // (0x80004005)" on one line.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    return said.empty() ? AnsiString(number) : said + " (" + number + ")";
}
