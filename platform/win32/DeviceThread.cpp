#include "platform/win32/DeviceThread.h"

#include <exception>

#include <objbase.h>

#include "platform/Diagnostics.h"
#include "platform/Exception.h"

namespace {

constexpr UINT RunWork = WM_APP + 1;
constexpr DWORD EndBoundMs = 2000;

} // namespace

struct DeviceThread::Work {
    std::function<void()> function;
    // Whoever waits for the work takes its error; nobody waits for posted work.
    bool awaited = false;
    std::exception_ptr failure;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Work() { CloseHandle(done); }

    // Nothing leaves the thread's loop: an error that would end the thread (and the program) is
    // kept for the caller, or said on standard error for posted work.
    void Do()
    {
        try {
            function();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !awaited)
            ReportDiagnostic(TDiagnosticArea::Media, "the device's thread failed in its work: " + Reason(failure));
    }

    static AnsiString Reason(const std::exception_ptr& failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& error) {
            return error.Message;
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return "an error of no known kind";
        }
    }
};

namespace {


// Waits for the event while answering the messages other threads send to this one's windows, but
// dispatching none that were posted: no handler of the caller runs in the middle of its call.
bool WaitAnswering(HANDLE event, DWORD boundMs)
{
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        const DWORD woken = MsgWaitForMultipleObjects(1, &event, FALSE, left, QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0)
            return true;
        if (woken != WAIT_OBJECT_0 + 1)
            return false;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

struct DeviceThread::Shared {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Shared() { CloseHandle(ready); }
};

DeviceThread::DeviceThread() : shared(std::make_shared<Shared>())
{
    // The thread holds its own share: what it uses outlives a caller that stopped waiting.
    auto* own = new std::shared_ptr<Shared>(shared);
    thread = CreateThread(nullptr, 0, &DeviceThread::Main, own, 0, &threadId);
    if (thread == nullptr) {
        delete own;
        lost = true;
        return;
    }
    // Its message queue exists before the first work is posted to it.
    WaitForSingleObject(shared->ready, INFINITE);
}

DeviceThread::~DeviceThread()
{
    if (thread == nullptr)
        return;
    if (!lost && !leftToTheProcess) {
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, EndBoundMs);
    }
    CloseHandle(thread);
}

DWORD WINAPI DeviceThread::Main(void* parameter)
{
    const std::unique_ptr<std::shared_ptr<Shared>> own(static_cast<std::shared_ptr<Shared>*>(parameter));
    // Media Foundation's player and the MCI devices live in a single-threaded apartment, whose
    // calls and notices arrive as this thread's messages.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    SetEvent((*own)->ready);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == RunWork) {
            const std::unique_ptr<std::shared_ptr<Work>> work(reinterpret_cast<std::shared_ptr<Work>*>(message.lParam));
            (*work)->Do();
            SetEvent((*work)->done);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // COM stays initialised until the process ends: uninitialising unloads the devices' libraries
    // while threads of theirs may still be finishing.
    (void)com;
    return 0;
}

// The thread takes a share of the work with the message; null when it could not be handed over.
std::shared_ptr<DeviceThread::Work> DeviceThread::Hand(std::function<void()> work, bool awaited) const
{
    if (lost)
        return nullptr;
    auto handed = std::make_shared<Work>();
    handed->function = std::move(work);
    handed->awaited = awaited;
    auto* posted = new std::shared_ptr<Work>(handed);
    if (PostThreadMessageW(threadId, RunWork, 0, reinterpret_cast<LPARAM>(posted)))
        return handed;
    delete posted;
    return nullptr;
}

bool DeviceThread::Run(std::function<void()> work, DWORD boundMs)
{
    const std::shared_ptr<Work> running = Hand(std::move(work), true);
    lost = running == nullptr || !WaitAnswering(running->done, boundMs);
    if (!lost && running->failure)
        std::rethrow_exception(running->failure);
    return !lost;
}

void DeviceThread::Post(std::function<void()> work) { Hand(std::move(work), false); }

bool DeviceThread::HandleMessagesUntil(const std::function<bool()>& condition, DWORD boundMs)
{
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    // Every message but further work, which waits until this work is done.
    const auto next = [](MSG& message) {
        return PeekMessageW(&message, nullptr, 0, RunWork - 1, PM_REMOVE) ||
               PeekMessageW(&message, nullptr, RunWork + 1, 0xFFFFFFFF, PM_REMOVE);
    };
    MSG message;
    while (!condition()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        while (!condition() && next(message)) {
            if (message.message == WM_QUIT) {
                // Left for the thread's own loop.
                PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}
