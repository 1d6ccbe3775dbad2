/*
 * Runs a thread that takes frames from the media engine and presents them in a window. The thread
 * wakes on a short timer tick, a repaint request or the stop event, copies a new frame into the
 * picture if there is one, and then decides whether to present. The pump and its thread each hold
 * the shared state, so it lasts until both have let go.
 */
#include "platform/win32/FramePump.h"

#include "platform/Diagnostics.h"
#include "platform/win32/ComPointer.h"

namespace {

// How often the engine is asked for a new frame: well within a frame of a 60 fps film.
constexpr LONG TickMs = 4;
constexpr DWORD EndBoundMs = 250;

// The high-resolution timer of Windows 10 (1803 and later); the plain one elsewhere.
HANDLE PeriodicTimer()
{
    constexpr DWORD HighResolution = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HighResolution, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    LARGE_INTEGER due;
    // Negative means relative to now, in 100-ns units: -10000 * 4 is 4 ms. The period passed below
    // is in milliseconds.
    due.QuadPart = -10000LL * TickMs;
    if (timer != nullptr)
        SetWaitableTimer(timer, &due, TickMs, nullptr, nullptr, FALSE);
    return timer;
}

} // namespace

struct FramePump::Shared {
    ComPointer<MediaEngineApi::IMFMediaEngine> engine;
    std::shared_ptr<Picture> picture;
    HWND window = nullptr;
    // Manual reset, so stop stays signalled once set; repaint resets itself, so requests made
    // during one pass merge into one.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE repaint = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Shared()
    {
        CloseHandle(stop);
        CloseHandle(repaint);
    }

    // The engine has a frame of a time not seen before (Wine's says so on every call).
    bool TakeNewFrame(LONGLONG& last)
    {
        LONGLONG time = 0;
        // S_FALSE, a success code, means no new frame, hence the test for S_OK itself.
        if (engine->OnVideoStreamTick(&time) != S_OK || time == last)
            return false;
        const RECT whole = picture->FrameRect();
        const MFARGB black{0, 0, 0, 255};
        const HRESULT result = engine->TransferVideoFrame(picture->Frame(), nullptr, &whole, &black);
        if (FAILED(result))
            return false;
        last = time;
        return true;
    }

    void Run()
    {
        const ULONGLONG startedAt = GetTickCount64();
        HANDLE timer = PeriodicTimer();
        const HANDLE events[] = {stop, repaint, timer};
        const DWORD count = timer != nullptr ? 3 : 2;
        LONGLONG last = -1;
        bool framed = false;
        bool shown = false;
        for (;;) {
            // When several are signalled the lowest index wins, so stop comes first. Without a
            // timer the 4 ms timeout serves as the tick.
            const DWORD woken = WaitForMultipleObjects(count, events, FALSE, timer != nullptr ? INFINITE : TickMs);
            if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
                break;
            const bool newFrame = TakeNewFrame(last);
            framed = framed || newFrame;
            const bool asked = woken == WAIT_OBJECT_0 + 1;
            // The first frame waits for the window, and is then the first one seen.
            const bool firstSight = framed && !shown && IsWindowVisible(window);
            // A frame that came while the window was hidden is presented on the first wake after
            // it shows, even with no newer one. If that fails, shown stays false and the next wake
            // tries again.
            if ((newFrame && shown) || firstSight || (asked && framed))
                shown = picture->Present() || shown;
            if (firstSight && shown)
                ReportDetail(TDiagnosticArea::Media, "the first picture was presented " +
                                                         std::to_string(GetTickCount64() - startedAt) + " ms after the film's picture was ready");
        }
        if (timer != nullptr)
            CloseHandle(timer);
    }
};

FramePump::FramePump(MediaEngineApi::IMFMediaEngine* engine, std::shared_ptr<Picture> picture, HWND window)
    : shared(std::make_shared<Shared>())
{
    engine->AddRef();
    *shared->engine.Out() = engine;
    shared->picture = std::move(picture);
    shared->window = window;
    // A counted copy on the heap carries ownership through the thread's untyped parameter; Main
    // frees it, or the branch below if no thread started.
    auto* own = new std::shared_ptr<Shared>(shared);
    thread = CreateThread(nullptr, 0, &FramePump::Main, own, 0, nullptr);
    if (thread == nullptr) {
        delete own;
        ReportDiagnostic(TDiagnosticArea::Media, "the picture's thread could not be started");
    }
}

FramePump::~FramePump()
{
    if (thread == nullptr)
        return;
    SetEvent(shared->stop);
    // After a timeout the thread still owns its copy of the state, so the events and engine it
    // uses stay valid.
    if (WaitForSingleObject(thread, EndBoundMs) != WAIT_OBJECT_0)
        ReportDiagnostic(TDiagnosticArea::Media, "the picture's thread did not end; it is left behind");
    CloseHandle(thread);
}

void FramePump::Repaint() { SetEvent(shared->repaint); }

DWORD WINAPI FramePump::Main(void* parameter)
{
    const std::unique_ptr<std::shared_ptr<Shared>> own(static_cast<std::shared_ptr<Shared>*>(parameter));
    (*own)->Run();
    return 0;
}
