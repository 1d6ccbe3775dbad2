/*
 * Reads the primary screen's size afresh on each call and turns a counted cursor visibility into
 * blanking requests to the desktop.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/Desktop.h"

TScreen* Screen = nullptr;

namespace {

QSize PrimarySize()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The default QSize is -1 by -1, so callers get -1 when there is no screen.
    return primary != nullptr ? primary->geometry().size() : QSize();
}

} // namespace

int TScreen::Width() const { return PrimarySize().width(); }
int TScreen::Height() const { return PrimarySize().height(); }

int TScreen::ChangeCursorCount(int step)
{
    const bool wasBlank = cursorCount < 0;
    cursorCount += step;
    const bool blank = cursorCount < 0;
    // Only crossing zero reaches the desktop: 0 to -1 blanks, -1 to -2 just counts.
    if (blank != wasBlank)
        desktop.SetPointerBlank(blank);
    return cursorCount;
}
