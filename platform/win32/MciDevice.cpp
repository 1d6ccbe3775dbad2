#include "platform/win32/MediaDevice.h"

#include "platform/win32/Mci.h"
#include "platform/win32/WideText.h"

#include <algorithm>
#include <vector>

// After mmsystem.h (from Mci.h), whose types it builds on.
#include <digitalv.h>

namespace {

// Windows' DirectShow-based device: it plays whatever the system's DirectShow decoders play, where
// the device chosen from the file's extension (the old AVI device, say) knows only a few codecs.
constexpr wchar_t DirectShowDevice[] = L"MPEGVideo";

AnsiString ErrorText(MCIERROR error)
{
    wchar_t text[256] = {};
    if (!LoadMci().getErrorString(error, text, 256))
        return "MCI error " + std::to_string(error);
    return FromWide(text);
}

template <class Parameters>
MCIERROR Send(MCIDEVICEID device, UINT command, DWORD flags, Parameters& parameters)
{
    return LoadMci().sendCommand(device, command, flags, reinterpret_cast<DWORD_PTR>(&parameters));
}

void Check(MCIERROR error)
{
    if (error != 0)
        throw EMCIDeviceError(ErrorText(error));
}

std::vector<HWND> TopLevelWindowsOfThisProcess()
{
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM list) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId())
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

static_assert(MCI_MODE_OPEN - MCI_MODE_NOT_READY == mpOpen - mpNotReady && MCI_MODE_PLAY - MCI_MODE_NOT_READY == mpPlaying);

class MciDevice final : public MediaDevice {
public:
    // Commands go through the parameter blocks, never through the string interface, so no part of
    // a film's name is ever read as a command, a device or an alias.
    MciDevice(const std::wstring& path, HWND display)
    {
        ownWindows = TopLevelWindowsOfThisProcess();
        MCI_OPEN_PARMSW open{};
        open.lpstrElementName = path.c_str();
        // The device type chosen from the file, unshared.
        MCIERROR error = Send(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, open);
        if (error != 0) {
            const AnsiString chosenDeviceError = ErrorText(error);
            open.lpstrDeviceType = DirectShowDevice;
            error = Send(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_TYPE | MCI_WAIT, open);
            if (error != 0) {
                const AnsiString directShowError = ErrorText(error);
                throw EMCIDeviceError(chosenDeviceError == directShowError
                                          ? chosenDeviceError
                                          : chosenDeviceError + "; MPEGVideo: " + directShowError);
            }
        }
        id = open.wDeviceID;
        MCI_DGV_RECT_PARMS source{};
        hasVideo = Send(id, MCI_WHERE, MCI_DGV_WHERE_SOURCE | MCI_WAIT, source) == 0 && source.rc.right > 0 &&
                   source.rc.bottom > 0;
        if (hasVideo && display != nullptr) {
            MCI_DGV_WINDOW_PARMSW bind{};
            bind.hWnd = display;
            this->display = display;
            try {
                Check(Send(id, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_WAIT, bind));
            } catch (...) {
                Close();
                throw;
            }
        }
        KeepWindowsOfItsOwnHidden();
    }

    ~MciDevice() override { Close(); }

    bool HasVideo() const override { return hasVideo; }

    void Play(bool rewindAtEnd) override
    {
        if (rewindAtEnd) {
            bool positionOk = false;
            bool lengthOk = false;
            const DWORD_PTR position = Status(MCI_STATUS_POSITION, positionOk);
            const DWORD_PTR length = Status(MCI_STATUS_LENGTH, lengthOk);
            if (positionOk && lengthOk && length > 0 && position >= length) {
                MCI_SEEK_PARMS seek{};
                Check(Send(id, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, seek));
            }
        }
        // No notice is asked for: nobody would receive it.
        MCI_PLAY_PARMS play{};
        Check(Send(id, MCI_PLAY, 0, play));
    }

    void Stop() override
    {
        MCI_GENERIC_PARMS stop{};
        Check(Send(id, MCI_STOP, MCI_WAIT, stop));
    }

    TMPModes Mode() override
    {
        bool ok = false;
        const DWORD_PTR mode = Status(MCI_STATUS_MODE, ok);
        // The system's modes come in the same order as the player's, from "not ready" on.
        if (!ok || mode < MCI_MODE_NOT_READY || mode > MCI_MODE_OPEN)
            return mpNotReady;
        return static_cast<TMPModes>(mode - MCI_MODE_NOT_READY);
    }

    void SetDestination(const TRect& rect) override
    {
        // The device's own form: left and top, then the width and the height.
        MCI_DGV_PUT_PARMS put{};
        put.rc = RECT{rect.Left, rect.Top, rect.Right, rect.Bottom};
        Check(Send(id, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT | MCI_WAIT, put));
        // A stopped film (its end, with its last picture kept) is drawn again only when its
        // window is painted: placed anew, it would otherwise keep its old size.
        if (display != nullptr)
            RedrawWindow(display, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }

    std::optional<TRect> Destination() override
    {
        MCI_DGV_RECT_PARMS where{};
        if (Send(id, MCI_WHERE, MCI_DGV_WHERE_DESTINATION | MCI_WAIT, where) != 0)
            return std::nullopt;
        return TRect{where.rc.left, where.rc.top, where.rc.right, where.rc.bottom};
    }

private:
    DWORD_PTR Status(DWORD_PTR item, bool& ok) const
    {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        ok = Send(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, status) == 0;
        return status.dwReturn;
    }

    // The picture goes only into the display: a film with more than one video stream (a damaged
    // MPEG stream may seem to have several) gets a video window of the device's own for every
    // further one, over the whole screen, shown as the film starts. Each top-level window that
    // the open made is kept from ever being shown.
    void KeepWindowsOfItsOwnHidden() const
    {
        for (const HWND window : TopLevelWindowsOfThisProcess())
            if (std::find(ownWindows.begin(), ownWindows.end(), window) == ownWindows.end() &&
                GetPropW(window, HiddenProcedure) == nullptr) {
                ShowWindow(window, SW_HIDE);
                SetPropW(window, HiddenProcedure, reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeptHidden));
            }
    }

    static LRESULT CALLBACK KeptHidden(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        const auto procedure = reinterpret_cast<WNDPROC>(GetPropW(window, HiddenProcedure));
        if (message == WM_WINDOWPOSCHANGING)
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
            RemovePropW(window, HiddenProcedure);
        }
        return CallWindowProcW(procedure, window, message, wParam, lParam);
    }

    static constexpr wchar_t HiddenProcedure[] = L"KinoloHiddenProcedure";

    void Close()
    {
        if (id == 0)
            return;
        // The device takes its video window back as a top-level one on closing: hidden first,
        // it never shows over the desktop (Wine even waits for the window system to unmap it).
        if (display != nullptr)
            EnumChildWindows(
                display, [](HWND child, LPARAM) { return ShowWindow(child, SW_HIDE), TRUE; }, 0);
        MCI_GENERIC_PARMS close{};
        Send(id, MCI_CLOSE, MCI_WAIT, close);
        id = 0;
    }

    MCIDEVICEID id = 0;
    bool hasVideo = false;
    HWND display = nullptr;
    // The program's own top-level windows, there before the device was opened.
    std::vector<HWND> ownWindows;
};

} // namespace

std::unique_ptr<MediaDevice> OpenWithMci(const std::wstring& path, HWND display)
{
    if (LoadMci().sendCommand == nullptr)
        throw EMCIDeviceError("the multimedia control interface (winmm.dll) is not in the system's folder");
    return std::make_unique<MciDevice>(path, display);
}
