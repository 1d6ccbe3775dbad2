#pragma once

#include <functional>
#include <memory>

#include "platform/win32/Native.h"

// Inside the Windows side only: a thread of its own for a media device. MCI devices and Media
// Foundation objects belong to the thread that makes them and answer through its messages, and a
// device may never return from a call (a decoder that hangs on a damaged film); so the device is
// made, used and closed only here, and every call is waited for no longer than its bound.
class DeviceThread {
public:
    DeviceThread();
    // Ends the thread once it has finished its work, waiting 2 s at most; a thread still busy
    // then, lost, or left to the process is left to itself.
    ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Runs the work on the device's thread and waits until it is done, but no longer than the
    // bound; meanwhile messages sent to this thread's windows (a device's own calls into them)
    // are answered. True when the work finished in time; an error the work raised is raised
    // here, on the caller's thread. Once a call has not, the thread is taken
    // as lost: it runs nothing more and every later call returns false at once.
    bool Run(std::function<void()> work, DWORD boundMs);
    // Hands the work over without waiting for it; an error it raises is said on standard error.
    void Post(std::function<void()> work);
    bool Lost() const { return lost; }
    // The thread stays as it is until the process ends, which is about to happen: a thread that
    // ends runs every library's thread teardown, where the media libraries' own threads can keep
    // it for seconds.
    void LeaveToTheProcess() { leftToTheProcess = true; }

    // On the device's thread, inside a piece of work: handles the thread's messages (a device's
    // notices) until the condition holds or the bound has passed; true when it holds.
    static bool HandleMessagesUntil(const std::function<bool()>& condition, DWORD boundMs);

private:
    struct Shared;
    struct Work;
    static DWORD WINAPI Main(void* shared);
    std::shared_ptr<Work> Hand(std::function<void()> work, bool awaited) const;

    std::shared_ptr<Shared> shared;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    bool lost = false;
    bool leftToTheProcess = false;
};
