#include "platform/qt/VideoSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "platform/qt/Native.h"

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent)
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

VideoSurface::~VideoSurface()
{
    if (beforeDestroy)
        beforeDestroy();
}

void VideoSurface::Attach(MpvCore& /*core*/) {}

void VideoSurface::PictureWillCover() {}

void VideoSurface::StartWhenShown(std::function<void()> start)
{
    pendingStart = std::move(start);
    // The form may not have shown its window yet, and a window without a native child of its own
    // gets its window-system window only when shown.
    window()->installEventFilter(this);
    WatchScreenWindow();
    QTimer::singleShot(StartWithoutExposure, this, [this] { StartNow(); });
    StartWaiting();
    StartIfReady();
}

void VideoSurface::WatchScreenWindow()
{
    if (QWindow* screenWindow = window()->windowHandle())
        screenWindow->installEventFilter(this);
}

void VideoSurface::CancelPendingStart() { pendingStart = nullptr; }

bool VideoSurface::WindowSettled() const
{
    const QWidget* top = window();
    const QWindow* screenWindow = top->windowHandle();
    if (screenWindow == nullptr || !screenWindow->isExposed())
        return false;
    // A window that asked for full screen is first mapped at its own size on some window systems
    // (sway, a late window manager) and only then given the screen.
    return !top->isFullScreen() || top->size() == PrimaryScreenGeometry().size();
}

void VideoSurface::StartIfReady()
{
    if (pendingStart && ReadyToStart())
        StartNow();
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (!pendingStart)
        return false;
    const QEvent::Type type = event->type();
    if (watched == window() && (type == QEvent::WinIdChange || type == QEvent::Show))
        WatchScreenWindow();
    else if (watched != window())
        WindowEvent(event);
    // Judged after the event has been handled: a window system window's new size reaches its
    // widget only after this filter.
    if (type == QEvent::Expose || type == QEvent::Resize || type == QEvent::WindowStateChange)
        QMetaObject::invokeMethod(this, [this] { StartIfReady(); }, Qt::QueuedConnection);
    return false;
}

void VideoSurface::StartNow()
{
    window()->removeEventFilter(this);
    if (QWindow* screenWindow = window()->windowHandle())
        screenWindow->removeEventFilter(this);
    if (auto start = std::exchange(pendingStart, nullptr))
        start();
}
