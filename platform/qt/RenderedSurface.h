#pragma once

// Inside the Qt side only: the picture rendered into memory by the core and painted by Qt.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/qt/TrackList.h"
#include "platform/qt/VideoSurface.h"

struct mpv_handle;
struct mpv_render_context;

// For window systems without window ids to draw into (Wayland). The core's software renderer
// converts each picture into a buffer, at the film's own size where that is smaller than the
// surface in device pixels and at the surface's otherwise (RenderSizeFor), on a render thread of
// our own (the render API must not wait on the thread that drives the core); the GUI thread
// paints the last finished buffer stretched over the surface. No OpenGL: without a GPU,
// software OpenGL costs about ten times the CPU of this path.
class RenderedSurface : public VideoSurface {
public:
    explicit RenderedSurface(QWidget* parent);
    ~RenderedSurface() override;

    void PrepareCore(MpvCore& core) override;
    void Attach(MpvCore& core) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Also a picture rendered at the size wanted on the screen: the first pictures rendered at
    // a new size take longest, and the window system shows the first painted ones late. The
    // picture waiting there is the film's first, so the start needs no rewind.
    bool ReadyToStart() const override;
    bool FirstStartRewinds() const override { return false; }
    void StartWaiting() override;
    void WindowEvent(QEvent* event) override;

private:
    // A picture buffer aligned for the renderer's fast path (64 bytes, rows too).
    struct Picture {
        QSize size;
        std::size_t stride = 0;
        std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, &std::free};
        void Resize(QSize wanted);
        // The core leaves each pixel's fourth byte undefined (often 0); Qt takes RGB32 pixels
        // as opaque without looking and copies that byte into its window's alpha.
        void MakeOpaque();
    };

    // Stops the render thread and frees the render context; the core plays on without output.
    void Detach();
    void RenderLoop();
    static void PictureWaiting(void* context);
    QSize DeviceSize() const;
    QSize RenderSize() const;
    // The last picture again at the size now wanted, and a new wait for the window system to
    // take it.
    void RenderAnew();
    void AskForNextPicture();
    bool FullScreenWhereAsked() const;

    MpvCore* core = nullptr;
    mpv_handle* handle = nullptr;
    mpv_render_context* renderContext = nullptr;
    std::thread renderer;
    std::mutex lock;
    std::condition_variable wake;
    // Under the lock:
    bool pictureWaiting = false;
    bool stopping = false;
    QSize targetSize;
    Picture shown;
    bool haveShown = false;
    // The render thread's own:
    Picture drawing;
    // The GUI thread's own: a picture rendered at the size wanted was painted, and how many times the
    // window system has since asked for the next one (it took the painted one). Sway asks once
    // before it shows a window made full screen (started after one, a 1080p film lost its first
    // picture and often its third; after three none).
    static constexpr int PicturesTakenBeforeStart = 3;
    bool paintedAtSize = false;
    int picturesTaken = 0;
    // A picture was taken before the window was full screen where it asked to be; the next is
    // painted once it is.
    bool heldForFullScreen = false;
    // The film's tracks, once the core has read them; until then pictures fill the surface.
    std::vector<MediaTrack> filmTracks;
};
