#pragma once

#include <memory>

#include "platform/win32/ComPointer.h"
#include "platform/win32/Native.h"

#include <d3d11.h>
#include <dxgi.h>

// Inside the Windows side only: the film's picture on a Direct3D 11 device. The swap chain on the
// film's window has buffers of the film's own size, and presenting stretches them over the whole
// window, whatever its size and the film's proportions. The newest frame is kept apart from the
// swap chain, so that the window can get it again when it is uncovered or resized.
class Picture {
public:
    // On the graphics hardware, else on Windows' software renderer (a virtual machine or a remote
    // desktop has no hardware of its own); raises EMCIDeviceError when neither is there. Takes
    // long on some systems (a quarter of a second under Wine), so it is prepared.
    static std::unique_ptr<Picture> Create();
    // Starts making one in the background, once, where the Media Engine is there to draw on it:
    // from the application's start, so that the first film does not wait for it.
    static void Prepare();
    // The one made in advance, the first time it is asked for; a new one afterwards.
    static std::shared_ptr<Picture> Take();

    ID3D11Device* Device() const { return device.Get(); }

    // The swap chain on the window and the frame, for a film of this size.
    void Attach(HWND window, UINT width, UINT height);
    // Where a new frame is drawn, and its rectangle (the film's size).
    ID3D11Texture2D* Frame() const { return frame.Get(); }
    RECT FrameRect() const { return RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)}; }
    // Puts the frame on the window; false when the system refused it (the reason is said).
    bool Present();

private:
    Picture() = default;
    ComPointer<ID3D11Device> device;
    ComPointer<ID3D11DeviceContext> context;
    ComPointer<IDXGISwapChain> swapChain;
    ComPointer<ID3D11Texture2D> backBuffer;
    ComPointer<ID3D11Texture2D> frame;
    UINT width = 0;
    UINT height = 0;
    bool refusalSaid = false;
};
