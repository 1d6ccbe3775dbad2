#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/MediaPlayer.h"
#include "platform/win32/Native.h"

// Inside the Windows side only: one open film on one of the system's media devices. Made, used
// and destroyed on the device's own thread; every operation raises EMCIDeviceError with the
// device's reason when it fails. Destruction closes the device.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;
    // Whether the film has a picture that this device shows.
    virtual bool HasVideo() const = 0;
    // Starts playback (from the start again when it had reached the end and rewind is asked) and
    // returns at once.
    virtual void Play(bool rewindAtEnd) = 0;
    virtual void Stop() = 0;
    virtual TMPModes Mode() = 0;
    // Left, top, width and height of the picture inside the window it was opened for.
    virtual void SetDestination(const TRect& rect) = 0;
    virtual std::optional<TRect> Destination() = 0;
    // The window it draws in needs its picture again.
    virtual void Repaint() {}
};

// Media Foundation's Media Engine, its frames presented stretched over the whole of the given
// window (made for the picture). Raises EMCIDeviceError where Media Foundation or Direct3D 11 is
// not on the system (an N edition without its Media Feature Pack), where the engine refuses the
// film, or where the film has sound and the system no sound output; gives up after the bound.
std::unique_ptr<MediaDevice> OpenWithMediaFoundation(const std::wstring& path, HWND video, DWORD boundMs);

// The multimedia control interface: the device the film's type names, else the DirectShow one,
// its picture drawn inside the given window.
std::unique_ptr<MediaDevice> OpenWithMci(const std::wstring& path, HWND display);
