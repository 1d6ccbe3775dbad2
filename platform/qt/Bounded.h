#pragma once

#include <chrono>
#include <functional>
#include <string>

// Inside the Qt side only: runs work on a thread of its own and waits for it, but no longer than
// the bound. True when it finished in time; otherwise it is left running (it owns what it uses).
bool FinishWithin(std::function<void()> work, std::chrono::milliseconds bound);

// For work that must stay on the calling thread (Qt takes its own teardown only there): runs it
// here, and should it not finish within the bound, reports why on standard error and ends the
// process with status 0 from a watching thread.
void FinishHereOrEndWithin(const std::function<void()>& work, std::chrono::milliseconds bound,
                           const std::string& whatDidNotFinish);
