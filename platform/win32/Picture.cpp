#include "platform/win32/Picture.h"

#include "platform/MediaPlayer.h"
#include "platform/win32/Foundation.h"

#include <future>

#include <d3d10.h>

namespace {

void Check(HRESULT result, const char* doing)
{
    if (FAILED(result))
        throw EMCIDeviceError(AnsiString(doing) + ": " + FoundationErrorText(result));
}

// Direct3D, loaded from the system's folder when the first film opens: the program imports only
// the system's known libraries.
PFN_D3D11_CREATE_DEVICE LoadCreateDevice()
{
    static const PFN_D3D11_CREATE_DEVICE create = [] {
        const HMODULE library = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return library == nullptr ? nullptr
                                  : reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(
                                        reinterpret_cast<void*>(GetProcAddress(library, "D3D11CreateDevice")));
    }();
    return create;
}

std::future<std::shared_ptr<Picture>>& Prepared()
{
    static std::future<std::shared_ptr<Picture>> prepared;
    return prepared;
}

} // namespace

// Where the Media Engine is missing (an N edition) nothing would draw on the device: none is made.
void Picture::Prepare()
{
    if (!Prepared().valid())
        Prepared() = std::async(std::launch::async, [] {
            return LoadFoundation().Complete() ? std::shared_ptr<Picture>(Create()) : nullptr;
        });
}

std::shared_ptr<Picture> Picture::Take()
{
    std::shared_ptr<Picture> prepared = Prepared().valid() ? Prepared().get() : nullptr;
    return prepared ? prepared : std::shared_ptr<Picture>(Create());
}

std::unique_ptr<Picture> Picture::Create()
{
    const PFN_D3D11_CREATE_DEVICE create = LoadCreateDevice();
    if (create == nullptr)
        throw EMCIDeviceError("Direct3D 11 is not installed");
    std::unique_ptr<Picture> picture(new Picture);
    // Video support lets the engine decode on the graphics hardware; a driver without it still
    // shows the picture, decoded by the processor.
    const UINT withVideo = D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT;
    HRESULT result = E_FAIL;
    for (const D3D_DRIVER_TYPE driver : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
        for (const UINT flags : {withVideo, UINT{D3D11_CREATE_DEVICE_BGRA_SUPPORT}}) {
            result = create(nullptr, driver, nullptr, flags, nullptr, 0, D3D11_SDK_VERSION, picture->device.Out(),
                            nullptr, picture->context.Out());
            if (SUCCEEDED(result))
                break;
        }
        if (SUCCEEDED(result))
            break;
    }
    Check(result, "make the Direct3D device");
    // The engine draws on the device from threads of its own.
    ComPointer<ID3D10Multithread> multithread;
    if (SUCCEEDED(picture->device->QueryInterface(__uuidof(ID3D10Multithread), multithread.OutVoid())))
        multithread->SetMultithreadProtected(TRUE);
    return picture;
}

void Picture::Attach(HWND window, UINT filmWidth, UINT filmHeight)
{
    width = filmWidth;
    height = filmHeight;
    ComPointer<IDXGIDevice> dxgiDevice;
    ComPointer<IDXGIAdapter> adapter;
    ComPointer<IDXGIFactory> factory;
    Check(device->QueryInterface(__uuidof(IDXGIDevice), dxgiDevice.OutVoid()), "find the graphics adapter");
    Check(dxgiDevice->GetAdapter(adapter.Out()), "find the graphics adapter");
    Check(adapter->GetParent(__uuidof(IDXGIFactory), factory.OutVoid()), "find the graphics adapter");

    DXGI_SWAP_CHAIN_DESC chain{};
    chain.BufferDesc.Width = width;
    chain.BufferDesc.Height = height;
    chain.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    chain.SampleDesc.Count = 1;
    chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chain.BufferCount = 1;
    chain.OutputWindow = window;
    chain.Windowed = TRUE;
    // The copy model stretches the buffer over the window's client area.
    chain.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    Check(factory->CreateSwapChain(device.Get(), &chain, swapChain.Out()), "make the swap chain");
    // The window is the program's: the system's Alt+Enter toggle must not take it over.
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_WINDOW_CHANGES);
    // One buffer of a fixed size, never resized: the same one for the whole film.
    Check(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), backBuffer.OutVoid()), "find the swap chain's buffer");

    D3D11_TEXTURE2D_DESC texture{};
    texture.Width = width;
    texture.Height = height;
    texture.MipLevels = 1;
    texture.ArraySize = 1;
    texture.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    texture.SampleDesc.Count = 1;
    texture.Usage = D3D11_USAGE_DEFAULT;
    texture.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    Check(device->CreateTexture2D(&texture, nullptr, frame.Out()), "make the frame");
}

bool Picture::Present()
{
    context->CopyResource(backBuffer.Get(), frame.Get());
    const HRESULT result = swapChain->Present(0, 0);
    // An occluded window (a locked screen) is not a fault.
    if (SUCCEEDED(result) || result == DXGI_STATUS_OCCLUDED)
        return true;
    if (!refusalSaid)
        ReportDiagnostic(TDiagnosticArea::Media, "the picture could not be shown: " + FoundationErrorText(result));
    refusalSaid = true;
    return false;
}
