#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/win32/DeviceThread.h"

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
