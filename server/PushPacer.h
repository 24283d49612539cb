#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "TurnNotifier.h"

namespace pucklane::server {

// At most one push a room an interval: one offered within it waits for its
// end, a later one taking the place of one waiting; past `maxWaiting`
// rooms with one waiting, a new one is dropped. Plain values on a given
// clock: the push service's timers only carry it out.
class PushPacer {
  public:
    using Clock = std::chrono::steady_clock;
    using Turn = TurnNotifier::Turn;
    enum class Verdict { Now, Waits, Dropped };

    PushPacer(Clock::duration interval, std::size_t maxWaiting)
        : interval_(interval), maxWaiting_(maxWaiting) {}

    // Now: send it (counted as sent at `now`). Waits: it is held until
    // dueAt(room), when take() gives it.
    Verdict offer(const Turn& turn, Clock::time_point now);
    Clock::time_point dueAt(const std::string& room) const;
    // The room's waiting turn once due at `now`, no longer waiting; null
    // when none waits or it isn't due. Not counted as sent: sent() does.
    std::optional<Turn> take(const std::string& room, Clock::time_point now);
    void sent(const std::string& room, Clock::time_point now);
    std::size_t waiting() const { return waiting_; }
    std::size_t rooms() const { return rooms_.size(); }

    // Rooms kept before those idle for an interval are forgotten.
    static constexpr std::size_t kPruneAt = 4096;

  private:
    struct Room {
        Clock::time_point last;
        std::optional<Turn> waiting;
    };
    void prune(Clock::time_point now);

    Clock::duration interval_;
    std::size_t maxWaiting_;
    std::size_t waiting_ = 0;
    std::map<std::string, Room> rooms_;
};

}  // namespace pucklane::server
