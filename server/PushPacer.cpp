#include "PushPacer.h"

namespace pucklane::server {

PushPacer::Verdict PushPacer::offer(const Turn& turn, Clock::time_point now) {
    if (rooms_.size() >= kPruneAt) prune(now);
    auto it = rooms_.find(turn.room);
    if (it == rooms_.end() || (now - it->second.last >= interval_ && !it->second.waiting)) {
        rooms_[turn.room].last = now;
        return Verdict::Now;
    }
    Room& room = it->second;
    if (!room.waiting) {
        if (waiting_ >= maxWaiting_) return Verdict::Dropped;
        ++waiting_;
    }
    room.waiting = turn;  // the latest turn stands for those before it
    return Verdict::Waits;
}

PushPacer::Clock::time_point PushPacer::dueAt(const std::string& room) const {
    auto it = rooms_.find(room);
    return it == rooms_.end() ? Clock::time_point() : it->second.last + interval_;
}

std::optional<PushPacer::Turn> PushPacer::take(const std::string& room, Clock::time_point now) {
    auto it = rooms_.find(room);
    if (it == rooms_.end() || !it->second.waiting || now < it->second.last + interval_) {
        return std::nullopt;
    }
    std::optional<Turn> turn = std::move(it->second.waiting);
    it->second.waiting.reset();
    --waiting_;
    return turn;
}

void PushPacer::sent(const std::string& room, Clock::time_point now) {
    rooms_[room].last = now;
}

void PushPacer::prune(Clock::time_point now) {
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        const bool idle = !it->second.waiting && now - it->second.last >= interval_;
        it = idle ? rooms_.erase(it) : std::next(it);
    }
}

}  // namespace pucklane::server
