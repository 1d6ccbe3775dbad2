#include "platform/qt/SurfaceChoice.h"

#include <QGuiApplication>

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

VideoSurface* NewVideoSurface(TPanel& display)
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

