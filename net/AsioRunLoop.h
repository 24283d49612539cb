#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <map>
#include <memory>

#include "core/RunLoop.h"

namespace pucklane::net {

// The run loop's timers and clock on an io_context, for native devices that
// drive a session and its socket from one thread.
class AsioRunLoop final : public RunLoop {
  public:
    explicit AsioRunLoop(boost::asio::io_context& ioc);
    ~AsioRunLoop() override;
    TimerId scheduleTimer(double interval, bool repeats, std::function<void()> callback) override;
    void invalidateTimer(TimerId id) override;
    double now() const override;

  private:
    struct Timer {
        boost::asio::steady_timer timer;
        double interval;
        bool repeats;
        std::function<void()> callback;
    };
    void arm(TimerId id);

    boost::asio::io_context& ioc_;
    std::map<TimerId, std::unique_ptr<Timer>> timers_;
    TimerId next_ = 0;
};

}  // namespace pucklane::net
