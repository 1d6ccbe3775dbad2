#pragma once

// The bare programs' window: black, borderless, over the whole screen; Esc ends the program.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

inline LRESULT CALLBACK BareWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && wParam == VK_ESCAPE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A black window of the class over the whole screen.
inline HWND BlackScreenWindow(const wchar_t* className, WNDPROC procedure, DWORD style, HWND parent)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"bare player", style, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), parent, nullptr, windowClass.hInstance, nullptr);
}
