/*
 * Puts a time limit on work that may hang, either by leaving it behind on a detached thread or by
 * ending the process while it still blocks its caller.
 */
#include "platform/qt/Bounded.h"

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Diagnostics.h"

bool FinishWithin(std::function<void()> work, std::chrono::milliseconds bound)
{
    // Shared with the thread, so the promise outlives a caller that has stopped waiting.
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([work = std::move(work), finished] {
        work();
        finished->set_value();
    }).detach();
    return done.wait_for(bound) == std::future_status::ready;
}

void FinishHereOrEndWithin(const std::function<void()>& work, std::chrono::milliseconds bound,
                           const std::string& whatDidNotFinish)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::thread watcher([&] {
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, bound, [&] { return finished; }))
            return;
        ReportDiagnostic(TDiagnosticArea::Desktop, whatDidNotFinish + " did not finish within " +
                                                       std::to_string(bound.count()) + " ms; ending without it");
        // Runs no exit handlers or static destructors, which could wait on the stuck work.
        std::_Exit(0);
    });
    work();
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    changed.notify_one();
    // The watcher uses these locals by reference, so it must end before they do.
    watcher.join();
}
