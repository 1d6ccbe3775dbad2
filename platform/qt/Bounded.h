#pragma once

#include <chrono>
#include <functional>

// Inside the Qt side only: runs work on a thread of its own and waits for it, but no longer than
// the bound. True when it finished in time; otherwise it is left running (it owns what it uses).
bool FinishWithin(std::function<void()> work, std::chrono::milliseconds bound);
