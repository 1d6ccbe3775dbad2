#pragma once

// Inside the Qt side only: where the media core's picture goes on the screen.
#include <chrono>
#include <functional>

#include <QWidget>

class MpvCore;

// A black child of the display panel that shows the core's picture; which kind, the window
// system decides (NewVideoSurface). If the surface goes with its panel before the player is
// closed, beforeDestroy stops the core.
class VideoSurface : public QWidget {
public:
    ~VideoSurface() override;

    // Before the core starts: its video output, pointed at this surface.
    virtual void PrepareCore(MpvCore& core) = 0;
    // After the core has started and before a film is loaded.
    virtual void Attach(MpvCore& core);
    // Once the film is known to have a picture, before the window is first shown.
    virtual void PictureWillCover();

    // Calls start once the surface's top-level window is on the screen at the size it will play
    // at: a film started while its window is still being mapped, or made full screen, would lose
    // its first pictures and play its sound over a blank screen. A window the window system never
    // shows so starts it anyway after a moment.
    void StartWhenShown(std::function<void()> start);
    // Whether the film's first start goes back to its first picture: on a surface that the core
    // draws into itself it is the way to make it hold the sound until that picture is drawn at
    // the window's full size.
    virtual bool FirstStartRewinds() const { return true; }
    void CancelPendingStart();
    bool StartIsPending() const { return pendingStart != nullptr; }

    std::function<void()> beforeDestroy;

protected:
    explicit VideoSurface(QWidget* parent);

    // The window system shows the top-level window, full screen where it asked to be.
    bool WindowSettled() const;
    // Whether the film may start now; a surface that shows the picture itself adds its own terms
    // and calls StartIfReady when they change.
    virtual bool ReadyToStart() const { return WindowSettled(); }
    void StartIfReady();
    // A start has become pending; afterwards each event of the top-level window until it is done.
    virtual void StartWaiting() {}
    virtual void WindowEvent(QEvent* /*event*/) {}

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void WatchScreenWindow();
    void StartNow();

    std::function<void()> pendingStart;
    static constexpr std::chrono::milliseconds StartWithoutExposure{1000};
};
