#include "platform/qt/Bounded.h"

#include <future>
#include <memory>
#include <thread>

bool FinishWithin(std::function<void()> work, std::chrono::milliseconds bound)
{
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([work = std::move(work), finished] {
        work();
        finished->set_value();
    }).detach();
    return done.wait_for(bound) == std::future_status::ready;
}
