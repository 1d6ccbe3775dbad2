#pragma once

// Inside the Qt side only: the native window the media core draws the picture into.
#include <chrono>
#include <cstdint>
#include <functional>

#include <QWidget>

class TPanel;

// A black child of the display panel with a native window of its own, whose id the core draws
// into. If it goes with its panel before the player is closed, beforeDestroy stops the core first.
class VideoSurface : public QWidget {
public:
    // Raises EMCIDeviceError where the window system has no window ids to draw into (only X11
    // has them): there the film cannot be shown, which is a failed open, not a black screen.
    static VideoSurface* EmbedInto(TPanel& display);
    ~VideoSurface() override;

    std::int64_t WindowId();

    // Calls start once the surface's top-level window is on the screen: a film started while its
    // window is still being mapped would lose its first pictures and play its sound over a blank
    // screen. A window the window system never shows starts it anyway after a moment.
    void StartWhenShown(std::function<void()> start);
    void CancelPendingStart();
    bool StartIsPending() const { return pendingStart != nullptr; }

    std::function<void()> beforeDestroy;

private:
    explicit VideoSurface(QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void StartNow();

    std::function<void()> pendingStart;
    static constexpr std::chrono::milliseconds StartWithoutExposure{1000};
};
