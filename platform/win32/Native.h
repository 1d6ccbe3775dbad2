#pragma once

// Inside the Windows side only: the windows behind the components, and the text conversion at
// the system's wide-character calls.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The application object's own MessageBox, not the system's macro of that name.
#undef MessageBox

#include <functional>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/Types.h"

class TForm;
class TPanel;

struct NativeAccess {
    static HWND Handle(const TForm& form);
    static HWND Handle(const TPanel& panel);
    // The form behind a top-level window of ours, or null.
    static TForm* FormOf(HWND window);
    // A character key for the form of the window it was typed into; true when the form used it.
    static bool PreviewKey(HWND target, wchar_t character);
    static LRESULT FormMessage(TForm& form, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Runs what a window procedure of ours does for a message. An error raised there goes to the
// program's report through the window's form (to standard error where it has none), and never
// unwinds into the system's code that called the procedure; the message then gets the fallback.
LRESULT Guarded(HWND window, const std::function<LRESULT()>& handle, LRESULT fallback = 0);

// The diagnostic lines without taking memory: for the end after a fault, when the heap may be what
// faulted.
void ReportDiagnosticText(TDiagnosticArea area, const char* line);
void ReportDetailText(TDiagnosticArea area, const char* line);

// Registers a window class of the program's own once (with the program's icon and the arrow).
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure);

inline HWND NativeHandle(const TForm& form) { return NativeAccess::Handle(form); }
inline HWND NativeHandle(const TPanel& panel) { return NativeAccess::Handle(panel); }
