#include "app/AsioPoller.h"

#include <utility>

namespace pucklane {

void AsioPoller::start(std::function<bool()> keepGoing) {
    if (timer_ != 0) return;
    keepGoing_ = std::move(keepGoing);
    timer_ = loop_.scheduleTimer(kInterval, true, [this] {
        pollOnce();
        if (keepGoing_ && !keepGoing_()) stop();
    });
}

void AsioPoller::stop() {
    loop_.invalidateTimer(timer_);
    timer_ = 0;
}

void AsioPoller::pollOnce() {
    if (ioc_.stopped()) ioc_.restart();  // it stops whenever it runs out of work
    const auto until = std::chrono::steady_clock::now() + kWorkBudget;
    for (int i = 0; i < kHandlersPerPoll && ioc_.poll_one() > 0; ++i) {
        if (std::chrono::steady_clock::now() >= until) break;
    }
}

}  // namespace pucklane
