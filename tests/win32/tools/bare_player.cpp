// The least a Windows program does to play a film over the whole screen with one of the system's
// devices, for the benchmark to set the program against: a black borderless window over the
// screen, the film opened and played there, its picture stretched over the window, Esc ends it. No
// thread of its own, no bounds, no fallback. Steps towards the program's own way, to tell its costs
// apart: mci-panel has the device draw in a panel on the window, mci-thread does that from a thread
// of its own, mci-fitted and mfplay-fitted start the film before the window is fitted to the screen
// and shown.
// Usage: bare_player.exe mci|mci-panel|mci-thread|mci-fitted|mfplay|mfplay-fitted FILM
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "BareWindow.h"

#include <mmsystem.h>
// After mmsystem.h, whose types it builds on.
#include <digitalv.h>
#include <mfplay.h>

#include <string>

namespace {

void Reveal(HWND window)
{
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
}

// Hidden and small, as the program's window is while its film starts.
void Shrink(HWND window) { SetWindowPos(window, nullptr, 0, 0, 472, 311, SWP_NOZORDER | SWP_NOACTIVATE); }

void FitToTheScreenAndReveal(HWND window)
{
    SetWindowPos(window, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Reveal(window);
}

int RunLoop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

HWND BlackPanel(HWND window)
{
    return BlackScreenWindow(L"BarePanel", DefWindowProcW, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                             window);
}

// Opened on the device the type names, its picture drawn in the display and over the whole screen.
bool PlayIn(std::wstring film, HWND display)
{
    std::wstring device = L"MPEGVideo";
    MCI_OPEN_PARMSW open{};
    open.lpstrDeviceType = device.data();
    open.lpstrElementName = film.data();
    if (mciSendCommandW(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return false;
    MCI_DGV_WINDOW_PARMSW bind{};
    bind.hWnd = display;
    mciSendCommandW(open.wDeviceID, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&bind));
    MCI_DGV_PUT_PARMS put{};
    put.rc = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mciSendCommandW(open.wDeviceID, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT | MCI_WAIT,
                    reinterpret_cast<DWORD_PTR>(&put));
    MCI_PLAY_PARMS play{};
    return mciSendCommandW(open.wDeviceID, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play)) == 0;
}

struct DeviceStart {
    std::wstring film;
    HWND panel;
    HANDLE played;
};

DWORD WINAPI DeviceThread(void* parameter)
{
    auto* start = static_cast<DeviceStart*>(parameter);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PlayIn(start->film, start->panel);
    SetEvent(start->played);
    RunLoop();
    return 0;
}

// The film started in the window while it is hidden and small, the window then made as large as the
// screen and shown, as the program fits its window to the picture.
int PlayThenFit(const std::wstring& film, HWND window)
{
    Shrink(window);
    if (!PlayIn(film, window))
        return 1;
    FitToTheScreenAndReveal(window);
    return RunLoop();
}

int PlayOnAThread(const std::wstring& film, HWND window)
{
    DeviceStart start{film, BlackPanel(window), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const HANDLE thread = CreateThread(nullptr, 0, DeviceThread, &start, 0, nullptr);
    if (thread == nullptr)
        return 1;
    // The device's calls into the panel are answered meanwhile.
    while (MsgWaitForMultipleObjects(1, &start.played, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return RunLoop();
}

using CreatePlayer = HRESULT(WINAPI*)(LPCWSTR, BOOL, MFP_CREATION_OPTIONS, IMFPMediaPlayerCallback*, HWND,
                                      IMFPMediaPlayer**);

// With fitted, the film is started in the window while it is hidden and small, and the window is
// then made as large as the screen and shown, as in mci-fitted.
int PlayWithMfplay(const std::wstring& film, HWND window, bool fitted)
{
    const HMODULE library = LoadLibraryExW(L"mfplay.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto create = library == nullptr ? nullptr
                                           : reinterpret_cast<CreatePlayer>(reinterpret_cast<void*>(
                                                 GetProcAddress(library, "MFPCreateMediaPlayer")));
    if (fitted)
        Shrink(window);
    IMFPMediaPlayer* player = nullptr;
    // Unfitted, the player starts the film by itself once it is loaded.
    if (create == nullptr || FAILED(create(film.c_str(), !fitted, MFP_OPTION_NONE, nullptr, window, &player)))
        return 1;
    player->SetAspectRatioMode(0);
    if (fitted) {
        IMFPMediaItem* item = nullptr;
        while (FAILED(player->GetMediaItem(&item))) {
            MSG message;
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            else
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        item->Release();
        player->Play();
        FitToTheScreenAndReveal(window);
        player->UpdateVideo();
    }
    RunLoop();
    player->Shutdown();
    player->Release();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 3)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const HWND window = BlackScreenWindow(L"BarePlayer", BareWindowProcedure, WS_POPUP | WS_CLIPCHILDREN, nullptr);
    wchar_t full[MAX_PATH];
    GetFullPathNameW(argv[2], MAX_PATH, full, nullptr);
    const std::wstring how = argv[1];
    const bool fitted = how == L"mci-fitted" || how == L"mfplay-fitted";
    if (!fitted)
        Reveal(window);
    int status = 2;
    if (how == L"mci-fitted")
        status = PlayThenFit(full, window);
    else if (how == L"mci")
        status = PlayIn(full, window) ? RunLoop() : 1;
    else if (how == L"mci-panel")
        status = PlayIn(full, BlackPanel(window)) ? RunLoop() : 1;
    else if (how == L"mci-thread")
        status = PlayOnAThread(full, window);
    else if (how == L"mfplay" || how == L"mfplay-fitted")
        status = PlayWithMfplay(full, window, fitted);
    // Ended as the program ends itself, so that both pay the same for the process's end.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
