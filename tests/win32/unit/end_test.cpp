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
