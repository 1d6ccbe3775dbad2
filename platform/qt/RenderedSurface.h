#pragma once

// Inside the Qt side only: the picture rendered into memory by the core and painted by Qt.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/qt/VideoSurface.h"

struct mpv_handle;
struct mpv_render_context;

// For window systems without window ids to draw into (Wayland). The core's software renderer
// scales and converts each picture into a buffer of the surface's size in device pixels, on a
// render thread of our own (the render API must not wait on the thread that drives the core);
// the GUI thread paints the last finished buffer. No OpenGL: without a GPU, software OpenGL
// costs about ten times the CPU of this path.
class RenderedSurface : public VideoSurface {
public:
    explicit RenderedSurface(QWidget* parent);
    ~RenderedSurface() override;

    void PrepareCore(MpvCore& core) override;
    void Attach(MpvCore& core) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Also a picture of the surface's size on the screen: the first pictures rendered at the
    // screen's size take longest, and the window system shows the first painted ones late. The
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
    void AskForNextPicture();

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
    // The GUI thread's own: a picture of the surface's size was painted, and how many times the
    // window system has since asked for the next one (it took the painted one). Sway asks once
    // before it shows a window made full screen (after one the first 3-5 pictures of a film were
    // lost, after three 0-3, as many as mpv's own Wayland output loses).
    static constexpr int PicturesTakenBeforeStart = 3;
    bool paintedAtSize = false;
    int picturesTaken = 0;
};
