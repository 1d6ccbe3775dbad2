#pragma once

class TDesktop;

// The screen object: the primary display's size, and the pointer display counter behind
// ShowCursor. Created by the application object's Initialize, reached through the global Screen.
class TScreen {
public:
    explicit TScreen(TDesktop& desktop) : desktop(desktop) {}

    // The primary display's size in pixels.
    int Width() const;
    int Height() const;

    // The pointer is blank over every window of the program while the counter is below zero.
    int CursorCount() const { return cursorCount; }
    int ChangeCursorCount(int step);

private:
    TDesktop& desktop;
    int cursorCount = 0;
};

extern TScreen* Screen;
