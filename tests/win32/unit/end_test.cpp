#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "platform/win32/DeviceThread.h"
#include "platform/win32/End.h"

// The program's end: whatever its teardown does, the process ends with status 0 within the bound.
TEST(WindowsEnd, TheProcessEndsWithZeroWithinTheBoundWhateverItsTeardownDoes)
{
    // A device thread whose work never returns, as a device stuck inside a system library: its own
    // end waits 2 s, so what is said within 1 s shows that the end did not wait for it.
    EXPECT_EXIT(TearDownAndEnd(
                    [] {
                        DeviceThread device;
                        device.Post([] { Sleep(INFINITE); });
                    },
                    1000),
                testing::ExitedWithCode(0), "teardown did not finish within 1000 ms");
    EXPECT_EXIT(TearDownAndEnd([] { Sleep(INFINITE); }, 1000), testing::ExitedWithCode(0),
                "teardown did not finish within 1000 ms");
    // A teardown that finishes ends the process at once, with nothing said.
    EXPECT_EXIT(TearDownAndEnd([] {}, 60000), testing::ExitedWithCode(0), "^$");
}

namespace {

DWORD WINAPI Fault(void*)
{
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    return 0;
}

} // namespace

// Once the program runs, an exception that nothing handles ends the process as its end does, on
// whichever thread it was raised: a device's library faulting in a thread of its own, or the
// program's thread.
TEST(WindowsEnd, AnExceptionThatNothingHandlesEndsTheProcessWithZeroAndIsSaid)
{
    const auto onAThreadOfItsOwn = [] {
        WaitForSingleObject(CreateThread(nullptr, 0, &Fault, nullptr, 0, nullptr), INFINITE);
    };
    const auto onThisThread = [] { Fault(nullptr); };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"on a thread of a library's own", onAThreadOfItsOwn},
        {"on the program's thread", onThisThread},
    };
    for (const auto& [where, raise] : cases) {
        SCOPED_TRACE(where);
        EXPECT_EXIT(
            {
                EndOnAnUnhandledException();
                raise();
            },
            testing::ExitedWithCode(0), "exception 0xC0000005 at .* which nothing handled; the program ends");
    }
}
