#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Form.h"
#include "platform/MediaPlayer.h"
#include "platform/win32/DeviceThread.h"
#include "platform/win32/Native.h"
#include "RecordingDesktop.h"

namespace {

// A window of the thread that makes it, as the panel is the GUI thread's: it answers WM_APP with
// 42 and counts the WM_APP messages it was given.
struct CallerWindow {
    CallerWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_APP) {
                ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
                return 42;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        };
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KinoloDeviceThreadTest";
        RegisterClassW(&windowClass);
        handle = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
    }
    ~CallerWindow() { DestroyWindow(handle); }
    HWND handle;
    int received = 0;
};

} // namespace

TEST(DeviceThread, RunsWorkOnItsOwnThreadAndWaitsForIt)
{
    DeviceThread device;
    DWORD ranOn = 0;
    EXPECT_TRUE(device.Run([&ranOn] { ranOn = GetCurrentThreadId(); }, 2000));
    EXPECT_NE(ranOn, 0u);
    EXPECT_NE(ranOn, GetCurrentThreadId());
    DWORD again = 0;
    EXPECT_TRUE(device.Run([&again] { again = GetCurrentThreadId(); }, 2000));
    EXPECT_EQ(again, ranOn) << "every call reaches the same thread, which owns the device";
}

// A device calls into the windows it draws in while the caller waits for it.
TEST(DeviceThread, AnswersWhatTheWorkSendsToTheCallersWindowsWhileWaiting)
{
    CallerWindow window;
    DeviceThread device;
    LRESULT answer = 0;
    const HWND target = window.handle;
    EXPECT_TRUE(device.Run([&answer, target] { answer = SendMessageW(target, WM_APP, 0, 0); }, 2000));
    EXPECT_EQ(answer, 42);
}

TEST(DeviceThread, WorkThatMissesItsBoundLeavesTheThreadLostAndLaterCallsReturnAtOnce)
{
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto ranLater = std::make_shared<std::atomic<bool>>(false);
    ULONGLONG ending = 0;
    {
        DeviceThread device;
        const ULONGLONG started = GetTickCount64();
        EXPECT_FALSE(device.Run([release] { WaitForSingleObject(release, INFINITE); }, 200));
        const ULONGLONG waited = GetTickCount64() - started;
        EXPECT_GE(waited, 190u);
        EXPECT_LT(waited, 2000u);
        EXPECT_TRUE(device.Lost());

        const ULONGLONG again = GetTickCount64();
        EXPECT_FALSE(device.Run([ranLater] { *ranLater = true; }, 5000));
        EXPECT_LT(GetTickCount64() - again, 100u);
        ending = GetTickCount64();
    }
    EXPECT_LT(GetTickCount64() - ending, 100u) << "the end does not wait for the hung work";
    SetEvent(release);
    Sleep(100);
    EXPECT_FALSE(*ranLater) << "a lost thread is handed nothing more";
    CloseHandle(release);
}

TEST(DeviceThread, NoticesArriveWhileWorkWaitsForThem)
{
    DeviceThread device;
    bool arrivedInTime = false;
    bool boundEnds = true;
    EXPECT_TRUE(device.Run(
        [&] {
            // A device posts its notices to a window of the thread that made it.
            CallerWindow own;
            PostMessageW(own.handle, WM_APP, 0, 0);
            arrivedInTime = DeviceThread::HandleMessagesUntil([&own] { return own.received > 0; }, 2000);
            boundEnds = DeviceThread::HandleMessagesUntil([] { return false; }, 50);
        },
        3000));
    EXPECT_TRUE(arrivedInTime);
    EXPECT_FALSE(boundEnds) << "the bound ends the wait";
}

// An error the work raises reaches the caller on its own thread, whatever its kind, and the
// thread goes on with the next work; posted work that raises leaves the thread working too.
TEST(DeviceThread, AnErrorOfTheWorkIsRaisedToTheCallerAndTheThreadGoesOn)
{
    const std::vector<std::pair<const char*, std::function<void()>>> failures = {
        {"a device error", [] { throw EMCIDeviceError("the device did not answer"); }},
        {"a standard error", [] { throw std::runtime_error("out of handles"); }},
        {"anything at all", [] { throw 42; }},
    };
    DeviceThread device;
    for (const auto& [kind, failure] : failures) {
        SCOPED_TRACE(kind);
        DWORD raisedOn = 0;
        try {
            device.Run(failure, 2000);
        } catch (...) {
            raisedOn = GetCurrentThreadId();
        }
        EXPECT_EQ(raisedOn, GetCurrentThreadId());
        device.Post(failure);
        bool ranAfter = false;
        EXPECT_TRUE(device.Run([&ranAfter] { ranAfter = true; }, 2000));
        EXPECT_TRUE(ranAfter);
        EXPECT_FALSE(device.Lost());
    }
}

// The program's windows are called by the system, also while the GUI thread waits for the device
// (a device's own calls into the panel): an error raised while one of them handles a message
// goes to the program's report, and the wait goes on. Both a handler of the form's (its close
// query) and a child window's own work.
TEST(DeviceThread, AnErrorInAWindowWhileACallWaitsGoesToTheProgramsReport)
{
    RecordingProgram program;
    RecordingDesktop& seen = program.Seen();
    TForm form(&program.application, TFormLayout{.Name = "fTest", .BorderStyle = bsNone, .ClientWidth = 64, .ClientHeight = 48});
    form.OnCloseQuery = [](TObject*, bool&) { throw EMCIDeviceError("the device did not answer within 2000 ms"); };
    WNDCLASSW childClass{};
    childClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_APP)
            return DefWindowProcW(window, message, wParam, lParam);
        return Guarded(window, []() -> LRESULT { throw EMCIDeviceError("the picture could not be placed"); }, 7);
    };
    childClass.hInstance = GetModuleHandleW(nullptr);
    childClass.lpszClassName = L"KinoloFailingChild";
    RegisterClassW(&childClass);
    const HWND child = CreateWindowExW(0, childClass.lpszClassName, L"", WS_CHILD, 0, 0, 8, 8, NativeHandle(form),
                                       nullptr, childClass.hInstance, nullptr);

    const struct {
        const char* where;
        HWND window;
        UINT message;
        LRESULT answer;
        const char* report;
    } cases[] = {
        {"the form's close query", NativeHandle(form), WM_CLOSE, 0, "the device did not answer within 2000 ms."},
        {"a child window's work", child, WM_APP, 7, "the picture could not be placed."},
    };
    DeviceThread device;
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.where);
        seen.boxes.clear();
        LRESULT answer = -1;
        bool returned = false;
        try {
            returned = device.Run([&] { answer = SendMessageW(failing.window, failing.message, 0, 0); }, 5000);
        } catch (...) {
            ADD_FAILURE() << "the error crossed the system's call into the window";
        }
        EXPECT_TRUE(returned);
        EXPECT_EQ(answer, failing.answer);
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_EQ(seen.boxes[0].Text, failing.report);
        EXPECT_EQ(seen.boxes[0].Caption, "Kinolo");
        EXPECT_EQ(seen.boxes[0].Icon, TMessageIcon::Error);
    }
    DestroyWindow(child);
}
