#include "platform/qt/VideoSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "platform/MediaPlayer.h"
#include "platform/qt/Native.h"

VideoSurface* VideoSurface::EmbedInto(TPanel& display)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != "xcb")
        throw EMCIDeviceError("the picture cannot be shown on the '" + platform.toStdString() + "' window system");
    return new VideoSurface(NativeWidget(display));
}

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->rect());
    show();
}

VideoSurface::~VideoSurface()
{
    if (beforeDestroy)
        beforeDestroy();
}

std::int64_t VideoSurface::WindowId() { return static_cast<std::int64_t>(winId()); }

void VideoSurface::StartWhenShown(std::function<void()> start)
{
    QWindow* screenWindow = window()->windowHandle();
    if (screenWindow == nullptr || screenWindow->isExposed()) {
        start();
        return;
    }
    pendingStart = std::move(start);
    screenWindow->installEventFilter(this);
    QTimer::singleShot(StartWithoutExposure, this, [this] { StartNow(); });
}

void VideoSurface::CancelPendingStart() { pendingStart = nullptr; }

bool VideoSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        StartNow();
    }
    return false;
}

void VideoSurface::StartNow()
{
    if (auto start = std::exchange(pendingStart, nullptr))
        start();
}
