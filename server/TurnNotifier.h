#pragma once

#include <cstdint>
#include <string>

namespace pucklane::server {

// Told by the referee when a seat's turn starts while no socket holds that
// seat, so its player can be called back (the server's Web Push).
class TurnNotifier {
  public:
    struct Turn {
        std::string room;
        int seat = 0;  // 0 Blue, 1 Red
        int ownTotal = 0;
        int otherTotal = 0;
        std::int64_t secondsLeft = 0;  // for the turn; 0: no limit
    };
    virtual ~TurnNotifier() = default;
    virtual void turnStarted(const Turn& turn) = 0;
};

}  // namespace pucklane::server
