#include "platform/Rights.h"

#include "platform/Diagnostics.h"
#include "platform/win32/LibrarySearch.h"
#include "platform/win32/Native.h"

#include <string>

namespace {

// The policies' flags, as Microsoft documents the structures' bit fields.
constexpr DWORD NoRemoteImages = 1U << 0;
constexpr DWORD NoLowMandatoryLabelImages = 1U << 1;
constexpr DWORD PreferSystem32Images = 1U << 2;
constexpr DWORD RaiseExceptionOnInvalidHandleReference = 1U << 0;
constexpr DWORD HandleExceptionsPermanentlyEnabled = 1U << 1;
constexpr DWORD DisableExtensionPoints = 1U << 0;

struct Mitigation {
    PROCESS_MITIGATION_POLICY policy;
    DWORD flags;
    const char* name;
};

// What a running process may set on itself and the program's devices are documented to bear. Not
// set: the dynamic-code policy (Windows' software renderer compiles code as it runs), signed
// images only (a school's codecs for MCI are not Microsoft's), the child-process policy (only when
// a process is made) and a lower integrity level.
constexpr Mitigation Mitigations[] = {
    // No library from a network share or with a low mandatory label; the system's folder first.
    {ProcessImageLoadPolicy, NoRemoteImages | NoLowMandatoryLabelImages | PreferSystem32Images,
     "image loads from local disks only, the system's folder first"},
    // A handle used after it was closed ends the process instead of reaching another object.
    {ProcessStrictHandleCheckPolicy, RaiseExceptionOnInvalidHandleReference | HandleExceptionsPermanentlyEnabled,
     "strict handle checks"},
    // No AppInit libraries, global window hooks, Winsock layered providers or legacy input methods.
    {ProcessExtensionPointDisablePolicy, DisableExtensionPoints, "no extension points"},
};

using SetPolicy = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);

} // namespace

void GiveUpUnusedRights()
{
    // Before anything of the program's own loads a library.
    LimitLibrarySearchToTheSystem();
    // Windows 8 and later; loaded by name so that the program file imports only what every Windows has.
    const auto setPolicy = reinterpret_cast<SetPolicy>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessMitigationPolicy")));
    if (setPolicy == nullptr) {
        ReportDetail(TDiagnosticArea::Desktop, "no mitigation policies: this Windows has no SetProcessMitigationPolicy");
        return;
    }
    std::string set, refused;
    const auto add = [](std::string& list, const std::string& entry) { list += (list.empty() ? "" : "; ") + entry; };
    for (const Mitigation& mitigation : Mitigations) {
        DWORD flags = mitigation.flags;
        if (setPolicy(mitigation.policy, &flags, sizeof flags))
            add(set, mitigation.name);
        else
            add(refused, std::string(mitigation.name) + " (error " + std::to_string(GetLastError()) + ")");
    }
    ReportDetail(TDiagnosticArea::Desktop, "mitigation policies set: " + (set.empty() ? std::string("none") : set) +
                                               (refused.empty() ? "" : "; refused: " + refused));
}
