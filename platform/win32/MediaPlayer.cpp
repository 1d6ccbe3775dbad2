#include "platform/MediaPlayer.h"


#include "platform/Form.h"
#include "platform/Panel.h"
#include "platform/win32/Native.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>
#include <mmsystem.h>
// After mmsystem.h, whose types it builds on.
#include <digitalv.h>

namespace {

// Wine's and Windows' DirectShow-based device: it plays whatever the system's decoders play, where
// the device chosen from the file's extension (the old AVI device, say) knows only a few codecs.
constexpr wchar_t DirectShowDevice[] = L"MPEGVideo";

AnsiString ErrorText(MCIERROR error)
{
    wchar_t text[256] = {};
    if (!mciGetErrorStringW(error, text, 256))
        return "MCI error " + std::to_string(error);
    return FromWide(text);
}

template <class Parameters>
MCIERROR Send(MCIDEVICEID device, UINT command, DWORD flags, Parameters& parameters)
{
    return mciSendCommandW(device, command, flags, reinterpret_cast<DWORD_PTR>(&parameters));
}

// The system keeps the display on (no power saving) while a film plays.
void KeepDisplayOn(bool on)
{
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

} // namespace

struct TMediaPlayer::Device {
    ~Device() { Close(); }

    // Commands go through the parameter blocks, never through the string interface, so no part of
    // a film's name is ever read as a command, a device or an alias.
    void Open(const AnsiString& fileName, HWND window)
    {
        const std::wstring path = LocalFilePath(fileName);
        MCI_OPEN_PARMSW open{};
        open.lpstrElementName = path.c_str();
        // The device type chosen from the file, unshared.
        MCIERROR error = Send(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_WAIT, open);
        if (error != 0) {
            const AnsiString chosenDeviceError = ErrorText(error);
            open.lpstrDeviceType = DirectShowDevice;
            if (Send(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_OPEN_TYPE | MCI_WAIT, open) != 0)
                throw EMCIDeviceError(chosenDeviceError);
        }
        id = open.wDeviceID;
        MCI_DGV_RECT_PARMS source{};
        hasVideo = Send(id, MCI_WHERE, MCI_DGV_WHERE_SOURCE | MCI_WAIT, source) == 0 && source.rc.right > 0 &&
                   source.rc.bottom > 0;
        if (hasVideo && window != nullptr)
            ShowIn(window);
    }

    void Close()
    {
        if (display != nullptr) {
            RemoveWindowSubclass(display, &Device::DisplayMessage, reinterpret_cast<UINT_PTR>(this));
            display = nullptr;
        }
        if (id != 0) {
            MCI_GENERIC_PARMS close{};
            Send(id, MCI_CLOSE, MCI_WAIT, close);
            id = 0;
            KeepDisplayOn(false);
        }
    }

    DWORD_PTR Status(DWORD_PTR item, bool& ok) const
    {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        ok = Send(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, status) == 0;
        return status.dwReturn;
    }

    void Check(MCIERROR error) const
    {
        if (error != 0)
            throw EMCIDeviceError(ErrorText(error));
    }

    MCIDEVICEID id = 0;
    bool hasVideo = false;

private:
    void ShowIn(HWND window)
    {
        MCI_DGV_WINDOW_PARMSW bind{};
        bind.hWnd = window;
        Check(Send(id, MCI_WINDOW, MCI_DGV_WINDOW_HWND | MCI_WAIT, bind));
        // The display may go before the player is closed (its form takes it along): the device is
        // closed first, while the window it draws in is still there.
        display = window;
        SetWindowSubclass(display, &Device::DisplayMessage, reinterpret_cast<UINT_PTR>(this),
                          reinterpret_cast<DWORD_PTR>(this));
    }

    static LRESULT CALLBACK DisplayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self)
    {
        if (message == WM_DESTROY)
            reinterpret_cast<Device*>(self)->Close();
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND display = nullptr;
};

TMediaPlayer::TMediaPlayer(TForm* owner, const TMediaPlayerLayout& layout)
    : TComponent(owner, layout.Name), displayName(layout.Display), autoRewind(layout.AutoRewind)
{
}

TMediaPlayer::~TMediaPlayer() { Close(); }

// The media devices of the system always play to its own picture and sound outputs, and open
// synchronously: Outputs and OpenTimeout have no effect here.
void TMediaPlayer::OpenDevice()
{
    auto opening = std::make_unique<Device>();
    const TPanel* display = DisplayPanel();
    opening->Open(FileName, display != nullptr ? NativeHandle(*display) : nullptr);
    device = std::move(opening);
}

void TMediaPlayer::PlayDevice()
{
    bool ok = false;
    if (autoRewind) {
        const DWORD_PTR position = device->Status(MCI_STATUS_POSITION, ok);
        bool lengthOk = false;
        const DWORD_PTR length = device->Status(MCI_STATUS_LENGTH, lengthOk);
        if (ok && lengthOk && length > 0 && position >= length) {
            MCI_SEEK_PARMS seek{};
            device->Check(Send(device->id, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, seek));
        }
    }
    MCI_PLAY_PARMS play{};
    device->Check(Send(device->id, MCI_PLAY, Notify ? MCI_NOTIFY : 0, play));
    KeepDisplayOn(true);
}

void TMediaPlayer::StopDevice()
{
    MCI_GENERIC_PARMS stop{};
    device->Check(Send(device->id, MCI_STOP, MCI_WAIT, stop));
    KeepDisplayOn(false);
}

void TMediaPlayer::Close() { device.reset(); }

static_assert(MCI_MODE_OPEN - MCI_MODE_NOT_READY == mpOpen - mpNotReady && MCI_MODE_PLAY - MCI_MODE_NOT_READY == mpPlaying);

TMPModes TMediaPlayer::Mode() const
{
    if (!device)
        return mpNotReady;
    bool ok = false;
    const DWORD_PTR mode = device->Status(MCI_STATUS_MODE, ok);
    // The system's modes come in the same order as the player's, from "not ready" on.
    if (!ok || mode < MCI_MODE_NOT_READY || mode > MCI_MODE_OPEN)
        return mpNotReady;
    return static_cast<TMPModes>(mode - MCI_MODE_NOT_READY);
}

void TMediaPlayer::SetDisplayRect(const TRect& rect)
{
    if (!device || !device->hasVideo)
        return;
    // The device's own form: left and top, then the width and the height.
    MCI_DGV_PUT_PARMS put{};
    put.rc = RECT{rect.Left, rect.Top, rect.Right, rect.Bottom};
    device->Check(Send(device->id, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT | MCI_WAIT, put));
}

std::optional<TRect> TMediaPlayer::DisplayRect() const
{
    if (!device || !device->hasVideo)
        return std::nullopt;
    MCI_DGV_RECT_PARMS where{};
    if (Send(device->id, MCI_WHERE, MCI_DGV_WHERE_DESTINATION | MCI_WAIT, where) != 0)
        return std::nullopt;
    return TRect{where.rc.left, where.rc.top, where.rc.right, where.rc.bottom};
}
