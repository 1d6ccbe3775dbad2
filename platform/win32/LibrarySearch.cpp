#include "platform/win32/LibrarySearch.h"

#include "platform/win32/Native.h"

#include <cstddef>

namespace {

// The 64-bit load configuration's fields up to the table of exception handlers, as Microsoft's PE
// format documents them (Debian 12's mingw-w64 names no DependentLoadFlags).
struct LoadConfiguration {
    DWORD size;
    DWORD timeDateStamp;
    WORD majorVersion;
    WORD minorVersion;
    DWORD globalFlagsClear;
    DWORD globalFlagsSet;
    DWORD criticalSectionDefaultTimeout;
    ULONGLONG deCommitFreeBlockThreshold;
    ULONGLONG deCommitTotalFreeThreshold;
    ULONGLONG lockPrefixTable;
    ULONGLONG maximumAllocationSize;
    ULONGLONG virtualMemoryThreshold;
    ULONGLONG processAffinityMask;
    DWORD processHeapFlags;
    WORD csdVersion;
    WORD dependentLoadFlags;
    ULONGLONG editList;
    ULONGLONG securityCookie;
    ULONGLONG seHandlerTable;
    ULONGLONG seHandlerCount;
};
static_assert(sizeof(LoadConfiguration) == 0x70 && offsetof(LoadConfiguration, dependentLoadFlags) == 0x4E);

} // namespace

// The libraries that the program's imports need are loaded before its first instruction runs:
// Windows (10 1607 and later) takes those from the system's folder when the program file's load
// configuration asks so. The linker finds the configuration by this name; the build enters it in
// the program file's header (cmake/pe-load-configuration.py). It shares its unit with the function
// the program's first act calls, so the program file has it.
extern "C" const LoadConfiguration _load_config_used = {
    sizeof(LoadConfiguration), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, LOAD_LIBRARY_SEARCH_SYSTEM32, 0, 0, 0, 0};

void LimitLibrarySearchToTheSystem()
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Out of the older search order too, for a library loaded with a full search anyway.
    SetDllDirectoryW(L"");
}
