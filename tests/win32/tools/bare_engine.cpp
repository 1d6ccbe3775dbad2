// The least a Windows program does to play a film over the whole screen with Media Foundation's
// Media Engine, for the benchmark to set the program against: a black borderless window over the
// screen, a Direct3D 11 device and a swap chain of the film's size on the window, the engine in
// frame-server mode, each new frame copied into the swap chain and presented, Esc ends it. No
// thread of its own, no bounds, no fallback. engine-child draws in a child window over the whole
// window, as the program's panel does.
// Usage: bare_engine.exe engine|engine-child FILM
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "platform/win32/MediaEngineApi.h"
#include "BareWindow.h"

#include <d3d11.h>
#include <dxgi.h>
#include <mfapi.h>

#include <string>

using namespace MediaEngineApi;

namespace {

class Notify final : public IMFMediaEngineNotify {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        *object = id == __uuidof(IUnknown) || id == NotifyInterface ? this : nullptr;
        return *object != nullptr ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE EventNotify(DWORD event, DWORD_PTR, DWORD) override
    {
        if (event == EventLoadedMetadata)
            metadata = true;
        if (event == EventError)
            failed = true;
        return S_OK;
    }
    volatile bool metadata = false;
    volatile bool failed = false;
};

int Play(const std::wstring& film, HWND target)
{
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                 D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr, 0,
                                 D3D11_SDK_VERSION, &device, nullptr, &context)))
        return 1;
    MFStartup(MF_VERSION, MFSTARTUP_FULL);
    UINT token = 0;
    IMFDXGIDeviceManager* manager = nullptr;
    MFCreateDXGIDeviceManager(&token, &manager);
    manager->ResetDevice(device, token);
    Notify notify;
    IMFAttributes* attributes = nullptr;
    MFCreateAttributes(&attributes, 3);
    attributes->SetUnknown(CallbackAttribute, &notify);
    attributes->SetUnknown(DxgiManagerAttribute, manager);
    attributes->SetUINT32(VideoOutputFormatAttribute, DXGI_FORMAT_B8G8R8A8_UNORM);
    IMFMediaEngineClassFactory* factory = nullptr;
    IMFMediaEngine* engine = nullptr;
    if (FAILED(CoCreateInstance(ClassFactoryClass, nullptr, CLSCTX_INPROC_SERVER, ClassFactoryInterface,
                                reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(0, attributes, &engine)))
        return 1;
    BSTR source = SysAllocString(film.c_str());
    engine->SetSource(source);
    engine->Play();
    IDXGISwapChain* chain = nullptr;
    ID3D11Texture2D* buffer = nullptr;
    RECT whole{};
    LONGLONG last = -1;
    MSG message{};
    for (;;) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return 0;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (notify.failed)
            return 1;
        if (chain == nullptr && notify.metadata) {
            DWORD width = 0, height = 0;
            engine->GetNativeVideoSize(&width, &height);
            IDXGIDevice* dxgi = nullptr;
            IDXGIAdapter* adapter = nullptr;
            IDXGIFactory* dxgiFactory = nullptr;
            device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi));
            dxgi->GetAdapter(&adapter);
            adapter->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&dxgiFactory));
            DXGI_SWAP_CHAIN_DESC desc{};
            desc.BufferDesc.Width = width;
            desc.BufferDesc.Height = height;
            desc.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
            desc.SampleDesc.Count = 1;
            desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            desc.BufferCount = 1;
            desc.OutputWindow = target;
            desc.Windowed = TRUE;
            desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
            if (FAILED(dxgiFactory->CreateSwapChain(device, &desc, &chain)))
                return 1;
            chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer));
            whole = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        }
        LONGLONG time = 0;
        if (chain != nullptr && engine->OnVideoStreamTick(&time) == S_OK && time != last) {
            last = time;
            const MFARGB black{0, 0, 0, 255};
            if (SUCCEEDED(engine->TransferVideoFrame(buffer, nullptr, &whole, &black)))
                chain->Present(0, 0);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 4, QS_ALLINPUT);
    }
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 3)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HWND window = BlackScreenWindow(L"BareEngine", BareWindowProcedure, WS_POPUP | WS_CLIPCHILDREN, nullptr);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    wchar_t full[MAX_PATH];
    GetFullPathNameW(argv[2], MAX_PATH, full, nullptr);
    const std::wstring how = argv[1];
    HWND target = window;
    if (how == L"engine-child")
        target = BlackScreenWindow(L"BareEnginePanel", DefWindowProcW, WS_CHILD | WS_VISIBLE, window);
    else if (how != L"engine")
        return 2;
    const int status = Play(full, target);
    // Ended as the program ends itself, so that both pay the same for the process's end.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
