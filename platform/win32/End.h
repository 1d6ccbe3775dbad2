#pragma once

#include <functional>

#include "platform/win32/Native.h"

// Inside the Windows side only: the end of the program. Runs the teardown on this thread, then
// ends the process with status 0 at once, standard error written out; should the teardown not
// finish within the bound, the process ends then, from a watching thread, with that said on
// standard error. Neither the runtime's nor the system libraries' own teardown runs: a device
// given up for lost, or a library's thread that outlived its player, faults in it (Wine) or can
// hang it under the loader lock (Windows). The program writes no files, and what the process
// holds the system takes back.
[[noreturn]] void TearDownAndEnd(const std::function<void()>& teardown, DWORD boundMs);

// From here on, an exception that nothing handles, in any thread (a device's library faulting, or
// leaving the heap broken so that the next thread to take memory faults), ends the process as above:
// status 0 at once, the exception said on standard error, nothing torn down. Windows would end
// the process on it anyway, with a crash report and the exception's code as the status.
void EndOnAnUnhandledException();
