#include "platform/qt/VideoSurface.h"

#include <QEvent>
#include <QGuiApplication>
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
    else if (platform == "xcb" || platform.startsWith("wayland"))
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
