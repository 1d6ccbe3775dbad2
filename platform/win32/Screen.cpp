#include "platform/Screen.h"

#include "platform/win32/Native.h"

TScreen* Screen = nullptr;

// In real pixels: the program is declared DPI-aware in its manifest, so the system does not
// scale these down on a scaled display.
int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

// user32's own counter, one step per step; its count is the one that decides.
int TScreen::ChangeCursorCount(int step)
{
    for (; step > 0; --step)
        cursorCount = ::ShowCursor(TRUE);
    for (; step < 0; ++step)
        cursorCount = ::ShowCursor(FALSE);
    return cursorCount;
}
