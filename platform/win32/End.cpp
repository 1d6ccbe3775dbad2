#include "platform/win32/End.h"

#include <cstdio>
#include <string>

#include "platform/Diagnostics.h"

namespace {

[[noreturn]] void EndNow()
{
    // A detail line: from here on, how long the process takes to go is the system's own doing.
    ReportDetailText(TDiagnosticArea::Desktop, "the program ends with status 0");
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    ExitProcess(0);
}

DWORD WINAPI EndOnceTheBoundHasPassed(void* bound)
{
    const auto boundMs = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(bound));
    Sleep(boundMs);
    ReportDiagnostic(TDiagnosticArea::Desktop,
                     "the program's teardown did not finish within " + std::to_string(boundMs) + " ms; it ends without it");
    EndNow();
}

// Runs on the thread that raised the exception; takes no memory, in case the heap is what failed.
LONG WINAPI EndOnTheException(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    char line[160];
    std::snprintf(line, sizeof line, "exception 0x%08lX at %p in thread %lu, which nothing handled; the program ends",
                  static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress,
                  static_cast<unsigned long>(GetCurrentThreadId()));
    ReportDiagnosticText(TDiagnosticArea::Desktop, line);
    EndNow();
}

} // namespace

void EndOnAnUnhandledException() { SetUnhandledExceptionFilter(&EndOnTheException); }

void TearDownAndEnd(const std::function<void()>& teardown, DWORD boundMs)
{
    if (const HANDLE watch = CreateThread(nullptr, 0, &EndOnceTheBoundHasPassed,
                                          reinterpret_cast<void*>(static_cast<UINT_PTR>(boundMs)), 0, nullptr))
        CloseHandle(watch);
    teardown();
    EndNow();
}
