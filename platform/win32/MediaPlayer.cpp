#include "platform/MediaPlayer.h"

#include "platform/Diagnostics.h"
#include "platform/Form.h"
#include "platform/Panel.h"
#include "platform/win32/DeviceThread.h"
#include "platform/win32/MediaDevice.h"
#include "platform/win32/Native.h"
#include "platform/win32/WideText.h"

#include <commctrl.h>

namespace {

// How long a device may take to answer before it is given up for lost. The start's calls come
// right after the open, while the film's decoders start up: on a loaded two-core machine under
// Wine they took up to 21 ms here, and one took over 2 s in CI. Esc's calls (up to 30 ms here) and
// the close at the end come between the key and the program's end, which must stay within 1 s
// even when the device hangs in both.
constexpr DWORD StartBoundMs = 10000;
constexpr DWORD EscBoundMs = 300;
constexpr DWORD CloseBoundMs = 2000;
constexpr DWORD CloseAtTheEndBoundMs = 300;
constexpr wchar_t VideoClass[] = L"KinoloVideo";

// The system keeps the display on (no power saving) while a film plays.
void KeepDisplayOn(bool on)
{
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

AnsiString Milliseconds(DWORD bound) { return std::to_string(bound) + " ms"; }

// How long each device call took, for the bounds' margins (a detail line).
class Stopwatch {
public:
    explicit Stopwatch(const char* doing) : doing(doing), start(GetTickCount64()) {}
    ~Stopwatch()
    {
        ReportDetail(TDiagnosticArea::Media, AnsiString(doing) + " took " + std::to_string(GetTickCount64() - start) + " ms");
    }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

private:
    const char* doing;
    ULONGLONG start;
};

} // namespace

// The film's device lives on a thread of its own; what it uses is shared with the work handed to
// that thread, so that a device given up for lost keeps it.
struct TMediaPlayer::Device {
    struct Slot {
        std::unique_ptr<MediaDevice> device;
    };

    Device(HWND panelWindow, const TFormHost* program) : panel(panelWindow), host(program)
    {
        if (panel == nullptr)
            return;
        // The display may go before the player is closed (its form takes it along): the device is
        // closed first, while the window it draws in is still there.
        SetWindowSubclass(panel, &Device::PanelMessage, reinterpret_cast<UINT_PTR>(this),
                          reinterpret_cast<DWORD_PTR>(this));
        // The Media Engine's picture is presented over the whole of a window of its own, placed at
        // the display rectangle; it is black until the first picture.
        RegisterWindowClass(VideoClass, &Device::VideoMessage);
        RECT client;
        GetClientRect(panel, &client);
        video = CreateWindowExW(0, VideoClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, client.right,
                                client.bottom, panel, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(video, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~Device() { Close(); }

    // Media Foundation first; the multimedia control interface where it is missing or refuses the
    // film. The reason names what every device said.
    void Open(const AnsiString& fileName, DWORD boundMs)
    {
        auto refusals = std::make_shared<AnsiString>();
        auto hasVideo = std::make_shared<bool>(false);
        auto usesVideoWindow = std::make_shared<bool>(false);
        const std::wstring path = LocalFilePath(fileName);
        const ULONGLONG start = GetTickCount64();
        const Stopwatch timing("open");
        const bool answered = thread.Run(
            [slot = slot, path, video = video, panel = panel, boundMs, start, refusals, hasVideo, usesVideoWindow] {
                try {
                    slot->device = OpenWithMediaFoundation(path, video, boundMs);
                    *usesVideoWindow = true;
                } catch (const EMCIDeviceError& refused) {
                    *refusals = "Media Foundation: " + refused.Message;
                }
                const ULONGLONG spent = GetTickCount64() - start;
                if (!slot->device && spent < boundMs) {
                    try {
                        slot->device = OpenWithMci(path, panel);
                    } catch (const EMCIDeviceError& refused) {
                        *refusals += "; MCI: " + refused.Message;
                    }
                }
                if (slot->device)
                    *hasVideo = slot->device->HasVideo();
            },
            boundMs);
        if (!answered)
            throw EMCIDeviceError("the film did not open within " + Milliseconds(boundMs) +
                                  (refusals->empty() ? "" : " (" + *refusals + ")"));
        if (!slot->device)
            throw EMCIDeviceError(*refusals);
        ReportDetail(TDiagnosticArea::Media, "'" + fileName + "' opened with " +
                                                 (refusals->empty() ? AnsiString("Media Foundation")
                                                                    : "MCI (" + *refusals + ")"));
        showsVideo = *hasVideo;
        if (!(*usesVideoWindow && showsVideo))
            ForgetVideoWindow();
    }

    // Runs the work on the device's thread; raises EMCIDeviceError with the device's reason, or
    // when it did not answer within the bound (it is then given up for lost).
    template <class Work>
    void Call(const char* doing, DWORD boundMs, Work work)
    {
        if (thread.Lost())
            throw EMCIDeviceError("the device stopped answering");
        auto failure = std::make_shared<AnsiString>();
        const Stopwatch timing(doing);
        const bool answered = thread.Run(
            [slot = slot, failure, work] {
                try {
                    if (slot->device)
                        work(*slot->device);
                } catch (const EMCIDeviceError& error) {
                    *failure = error.Message.empty() ? AnsiString("failed") : error.Message;
                }
            },
            boundMs);
        if (!answered)
            throw EMCIDeviceError("the device did not answer within " + Milliseconds(boundMs));
        if (!failure->empty())
            throw EMCIDeviceError(*failure);
    }

    void Close()
    {
        if (panel != nullptr) {
            RemoveWindowSubclass(panel, &Device::PanelMessage, reinterpret_cast<UINT_PTR>(this));
            panel = nullptr;
        }
        // A device that stopped answering is left to itself, with what it uses.
        const bool programEnds = host != nullptr && host->Ending();
        if (!closed && !thread.Lost()) {
            const Stopwatch timing("close");
            const DWORD bound = programEnds ? CloseAtTheEndBoundMs : CloseBoundMs;
            if (!thread.Run([slot = slot] { slot->device.reset(); }, bound))
                ReportDiagnostic(TDiagnosticArea::Media,
                                 "the device did not close within " + Milliseconds(bound) + "; it is left behind");
        }
        if (programEnds)
            thread.LeaveToTheProcess();
        if (!closed)
            KeepDisplayOn(false);
        closed = true;
        ForgetVideoWindow();
    }

    bool showsVideo = false;

private:
    void ForgetVideoWindow()
    {
        if (video != nullptr)
            DestroyWindow(video);
        video = nullptr;
    }

    static LRESULT CALLBACK PanelMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR self)
    {
        return Guarded(window, [&] {
            if (message == WM_DESTROY)
                reinterpret_cast<Device*>(self)->Close();
            return DefSubclassProc(window, message, wParam, lParam);
        });
    }

    // The device presents its picture again when asked to; it is asked without waiting for it.
    static LRESULT CALLBACK VideoMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return Guarded(window, [&] { return VideoWindowMessage(window, message, wParam, lParam); });
    }

    static LRESULT VideoWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_ERASEBKGND)
            return 1;
        if (message == WM_PAINT) {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            auto* self = reinterpret_cast<Device*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            // Known on this thread: whether the open has given the window a picture.
            if (self == nullptr || !self->showsVideo)
                FillRect(paint.hdc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            EndPaint(window, &paint);
            if (self != nullptr)
                self->thread.Post([slot = self->slot] {
                    if (slot->device)
                        slot->device->Repaint();
                });
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND panel;
    const TFormHost* host;
    HWND video = nullptr;
    bool closed = false;
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();
    // Last, so that it is gone first: its thread ends before the rest is.
    DeviceThread thread;
};

TMediaPlayer::TMediaPlayer(TForm* owner, const TMediaPlayerLayout& layout)
    : TComponent(owner, layout.Name), displayName(layout.Display), autoRewind(layout.AutoRewind)
{
}

TMediaPlayer::~TMediaPlayer() { Close(); }

// The system's devices always play to its own picture and sound outputs: Outputs has no effect
// here.
void TMediaPlayer::OpenDevice()
{
    const TPanel* display = DisplayPanel();
    const auto* form = dynamic_cast<const TForm*>(Owner());
    auto opening = std::make_unique<Device>(display != nullptr ? NativeHandle(*display) : nullptr,
                                            form != nullptr ? &form->Host() : nullptr);
    opening->Open(FileName, static_cast<DWORD>(OpenTimeout.count()));
    device = std::move(opening);
}

void TMediaPlayer::PlayDevice()
{
    device->Call("play", StartBoundMs, [rewind = autoRewind](MediaDevice& media) { media.Play(rewind); });
    KeepDisplayOn(true);
}

// A device that does not stop within its bound is given up: the film counts as stopped, so that
// Esc always ends the program.
void TMediaPlayer::StopDevice()
{
    KeepDisplayOn(false);
    try {
        device->Call("stop", EscBoundMs, [](MediaDevice& media) { media.Stop(); });
    } catch (const EMCIDeviceError& error) {
        ReportDiagnostic(TDiagnosticArea::Media, "'" + FileName + "' did not stop: " + error.Message);
    }
}

void TMediaPlayer::Close() { device.reset(); }

TMPModes TMediaPlayer::Mode() const
{
    if (!device)
        return mpNotReady;
    auto mode = std::make_shared<TMPModes>(mpNotReady);
    try {
        device->Call("mode", EscBoundMs, [mode](MediaDevice& media) { *mode = media.Mode(); });
    } catch (const EMCIDeviceError&) {
        return mpNotReady;
    }
    return *mode;
}

void TMediaPlayer::SetDisplayRect(const TRect& rect)
{
    if (!device || !device->showsVideo)
        return;
    device->Call("place the picture", StartBoundMs, [rect](MediaDevice& media) { media.SetDestination(rect); });
}

std::optional<TRect> TMediaPlayer::DisplayRect() const
{
    if (!device || !device->showsVideo)
        return std::nullopt;
    auto rect = std::make_shared<std::optional<TRect>>();
    try {
        device->Call("read the picture's place", StartBoundMs, [rect](MediaDevice& media) { *rect = media.Destination(); });
    } catch (const EMCIDeviceError&) {
        return std::nullopt;
    }
    return *rect;
}
