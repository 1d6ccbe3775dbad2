#include "platform/qt/RenderedSurface.h"

#include <cstdint>
#include <cstdlib>

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QWindow>
#include <mpv/render.h>

#include "platform/qt/MpvCore.h"
#include "platform/qt/Native.h"

void RenderedSurface::Picture::Resize(QSize wanted)
{
    if (wanted == size)
        return;
    size = wanted;
    stride = (static_cast<std::size_t>(wanted.width()) * 4 + 63) / 64 * 64;
    pixels.reset(static_cast<unsigned char*>(std::aligned_alloc(64, stride * static_cast<std::size_t>(wanted.height()))));
}

void RenderedSurface::Picture::MakeOpaque()
{
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.get() + stride * static_cast<std::size_t>(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] |= 0xFF000000U;
    }
}

RenderedSurface::RenderedSurface(QWidget* parent) : VideoSurface(parent)
{
    // Every pixel is painted from the picture (or black before the first one).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

RenderedSurface::~RenderedSurface() { Detach(); }

void RenderedSurface::PrepareCore(MpvCore& core) { core.UseRenderApi(); }

void RenderedSurface::Attach(MpvCore& attached)
{
    char api[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param parameters[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    MpvCore::Check(mpv_render_context_create(&renderContext, attached.Handle(), parameters));
    core = &attached;
    handle = attached.Handle();
    core->BeforeDestroy([this] { Detach(); });
    core->WhenTracksKnown([this](const std::vector<MediaTrack>& tracks) {
        filmTracks = tracks;
        RenderAnew();
    });
    {
        const std::lock_guard held(lock);
        targetSize = RenderSize();
    }
    mpv_render_context_set_update_callback(renderContext, &RenderedSurface::PictureWaiting, this);
    renderer = std::thread(&RenderedSurface::RenderLoop, this);
}

void RenderedSurface::Detach()
{
    if (renderContext == nullptr)
        return;
    // A picture handed over and never rendered holds the core's video output for 200 ms when
    // the render context goes (Esc took 270 ms instead of 60): the picture leaves playback
    // while the render thread still renders, and that thread renders what is still waiting
    // before it ends. The handle itself, not the holder's: during the core's shutdown the
    // holder has already let go of it.
    mpv_set_property_string(handle, "vid", "no");
    {
        const std::lock_guard held(lock);
        stopping = true;
    }
    wake.notify_one();
    renderer.join();
    mpv_render_context_set_update_callback(renderContext, nullptr, nullptr);
    mpv_render_context_free(std::exchange(renderContext, nullptr));
    core->BeforeDestroy(nullptr);
    core->WhenTracksKnown(nullptr);
    core = nullptr;
    handle = nullptr;
}

// Runs on one of the core's threads: only wakes the render thread.
void RenderedSurface::PictureWaiting(void* context)
{
    auto* surface = static_cast<RenderedSurface*>(context);
    {
        const std::lock_guard held(surface->lock);
        surface->pictureWaiting = true;
    }
    surface->wake.notify_one();
}

void RenderedSurface::RenderLoop()
{
    for (;;) {
        QSize size;
        bool last = false;
        {
            std::unique_lock held(lock);
            wake.wait(held, [this] { return pictureWaiting || stopping; });
            last = stopping;
            pictureWaiting = false;
            size = targetSize;
        }
        // A new picture, or the last one again at a new size.
        const bool newPicture = (mpv_render_context_update(renderContext) & MPV_RENDER_UPDATE_FRAME) != 0;
        if (last && !newPicture)
            return;
        if (last && size.isEmpty())
            size = QSize(1, 1);
        if (size.isEmpty() || (!newPicture && size == drawing.size))
            continue;
        drawing.Resize(size);
        int pixelSize[2] = {size.width(), size.height()};
        char format[] = "bgr0"; // QImage::Format_RGB32 in memory order on a little-endian machine
        mpv_render_param parameters[] = {
            {MPV_RENDER_PARAM_SW_SIZE, pixelSize},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &drawing.stride},
            {MPV_RENDER_PARAM_SW_POINTER, drawing.pixels.get()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(renderContext, parameters) < 0)
            continue;
        // A window system that composes with alpha (GNOME's, KDE's) showed the desktop through
        // every pixel left at 0: a film without a picture left the whole panel see-through.
        drawing.MakeOpaque();
        {
            const std::lock_guard held(lock);
            std::swap(shown, drawing);
            haveShown = true;
        }
        if (last)
            return;
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    }
}

void RenderedSurface::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const std::lock_guard held(lock);
    if (!haveShown) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QImage picture(shown.pixels.get(), shown.size.width(), shown.size.height(),
                         static_cast<qsizetype>(shown.stride), QImage::Format_RGB32);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, shown.size != DeviceSize());
    painter.drawImage(rect(), picture);
    if (!paintedAtSize && shown.size == targetSize) {
        paintedAtSize = true;
        AskForNextPicture();
    }
}

// Answered once the window system is ready for the next picture (Wayland's frame callback), so
// after it has taken the one painted.
void RenderedSurface::AskForNextPicture()
{
    if (QWindow* screenWindow = window()->windowHandle(); screenWindow != nullptr && StartIsPending())
        screenWindow->requestUpdate();
}

void RenderedSurface::StartWaiting()
{
    if (paintedAtSize)
        AskForNextPicture();
}

QSize RenderedSurface::DeviceSize() const { return size() * devicePixelRatioF(); }

QSize RenderedSurface::RenderSize() const
{
    const QSize device = DeviceSize();
    const PictureSize rendered = RenderSizeFor(filmTracks, {device.width(), device.height()});
    return {rendered.width, rendered.height};
}

bool RenderedSurface::ReadyToStart() const { return picturesTaken >= PicturesTakenBeforeStart && WindowSettled(); }

bool RenderedSurface::FullScreenWhereAsked() const
{
    const QWindow* screenWindow = window()->windowHandle();
    return !AsksForFullScreen(*window()) || (screenWindow != nullptr && screenWindow->windowStates().testFlag(Qt::WindowFullScreen));
}

void RenderedSurface::WindowEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && heldForFullScreen && FullScreenWhereAsked()) {
        heldForFullScreen = false;
        paintedAtSize = false;
        update();
        return;
    }
    if (event->type() != QEvent::UpdateRequest || !paintedAtSize || picturesTaken >= PicturesTakenBeforeStart)
        return;
    // Sway configures a new window first with no state and only then full screen, and holds the
    // picture committed in between beside the one before until the window answers the second:
    // painted again then, Qt drew a third screen-size buffer and kept it for the whole film.
    if (!FullScreenWhereAsked()) {
        heldForFullScreen = true;
        return;
    }
    ++picturesTaken;
    if (picturesTaken < PicturesTakenBeforeStart) {
        // The same picture again, for the window system to take once more.
        paintedAtSize = false;
        update();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { StartIfReady(); }, Qt::QueuedConnection);
}

void RenderedSurface::resizeEvent(QResizeEvent* event)
{
    VideoSurface::resizeEvent(event);
    RenderAnew();
}

void RenderedSurface::RenderAnew()
{
    {
        const std::lock_guard held(lock);
        targetSize = RenderSize();
        pictureWaiting = true;
    }
    paintedAtSize = false;
    picturesTaken = 0;
    heldForFullScreen = false;
    wake.notify_one();
}
