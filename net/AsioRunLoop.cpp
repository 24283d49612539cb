/*
 * Keeps pending timers in a map by id, each waiting on the io_context, whose thread runs the
 * callbacks. scheduleTimer() stores an entry and arm() starts its wait; the wait's handler looks
 * the id up again, since the entry may have been removed meanwhile.
 */
#include "AsioRunLoop.h"

#include <chrono>

namespace pucklane::net {

AsioRunLoop::AsioRunLoop(boost::asio::io_context& ioc) : ioc_(ioc) {}

AsioRunLoop::~AsioRunLoop() {
    for (auto& [id, t] : timers_) t->timer.cancel();
}

double AsioRunLoop::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TimerId AsioRunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> callback) {
    const TimerId id = ++next_;
    timers_.emplace(id, std::make_unique<Timer>(Timer{boost::asio::steady_timer(ioc_), interval,
                                                      repeats, std::move(callback)}));
    arm(id);
    return id;
}

void AsioRunLoop::arm(TimerId id) {
    Timer& t = *timers_.at(id);
    t.timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(t.interval)));
    t.timer.async_wait([this, id](const boost::system::error_code& ec) {
        auto it = timers_.find(id);
        if (ec || it == timers_.end()) return;
        if (it->second->repeats) {
            std::function<void()> cb = it->second->callback;  // it may invalidate itself
            // Armed before the callback, so the callback can cancel the next wait, and the period
            // counts from here, not from the callback's end.
            arm(id);
            cb();
        } else {
            // Moved out before the erase, which destroys the entry; the callback then finds its
            // own id already gone.
            std::function<void()> cb = std::move(it->second->callback);
            timers_.erase(it);
            cb();
        }
    });
}

void AsioRunLoop::invalidateTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->timer.cancel();
    // The cancelled wait still runs its handler, which finds no timer.
    timers_.erase(it);
}

}  // namespace pucklane::net
