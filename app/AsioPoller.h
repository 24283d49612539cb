#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>

#include "core/RunLoop.h"

namespace pucklane {

// An Asio context's work done from the run loop a little at a time: every
// fiftieth of a second (no delay to anyone in a turn-based game), at most
// kHandlersPerPoll handlers and kWorkBudget of time, so a peer that floods
// the socket never keeps the loop's thread from its frames and its window.
// Native builds only: the page's sockets are the browser's.
class AsioPoller {
  public:
    static constexpr double kInterval = 0.02;
    static constexpr int kHandlersPerPoll = 64;
    static constexpr std::chrono::milliseconds kWorkBudget{4};

    // `loop` and `ioc` must outlive the poller.
    AsioPoller(RunLoop& loop, boost::asio::io_context& ioc) : loop_(loop), ioc_(ioc) {}
    ~AsioPoller() { stop(); }
    AsioPoller(const AsioPoller&) = delete;
    AsioPoller& operator=(const AsioPoller&) = delete;

    // Polls until stopped; with `keepGoing`, also stops after a poll when it
    // says false. Nothing changes while it is already polling.
    void start(std::function<bool()> keepGoing = {});
    void stop();
    bool polling() const { return timer_ != 0; }
    // One bounded poll now.
    void pollOnce();

  private:
    RunLoop& loop_;
    boost::asio::io_context& ioc_;
    std::function<bool()> keepGoing_;
    TimerId timer_ = 0;
};

}  // namespace pucklane
