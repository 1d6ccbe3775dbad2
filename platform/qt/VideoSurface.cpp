#include "platform/qt/VideoSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include "platform/MediaPlayer.h"
#include "platform/qt/MpvCore.h"
#include "platform/qt/Native.h"
#include "platform/qt/RenderedSurface.h"

namespace {

// A native window of our own whose X11 id the core's video output draws into: the core's own
// drawing path, no copy through the toolkit.
class EmbeddedSurface : public VideoSurface {
public:
    explicit EmbeddedSurface(QWidget* parent) : VideoSurface(parent)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
    }

    void PrepareCore(MpvCore& core) override
    {
        core.UseScreenVideoOutput();
        core.DrawInto(static_cast<std::int64_t>(winId()));
    }

    // The core's own window inside ours covers it to the edges and is drawn on every exposure.
    // Filled by Qt it would cost a backing store of the screen's size (8 MB on 1920x1080, 33 MB
    // on 3840x2160) written once, flushed under that window and kept for the whole film; on a
    // large screen writing it held the first picture back by about 0.1 s. A film without a
    // picture keeps the black fill.
    void PictureWillCover() override
    {
        setAutoFillBackground(false);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
};

#ifdef KINOLO_RENDER_API_ON_X11
constexpr bool RenderApiOnX11 = true;
#else
constexpr bool RenderApiOnX11 = false;
#endif

} // namespace

VideoSurface* VideoSurface::For(TPanel& display)
{
    QWidget* panel = NativeWidget(display);
    const QString platform = QGuiApplication::platformName();
    VideoSurface* surface = nullptr;
    if (platform == "xcb" && !RenderApiOnX11)
        surface = new EmbeddedSurface(panel);
    else if (platform == "xcb" || OnWayland())
        surface = new RenderedSurface(panel);
    else
        throw EMCIDeviceError("the picture cannot be shown on the '" + platform.toStdString() + "' window system");
    surface->setGeometry(panel->rect());
    surface->show();
    return surface;
}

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
