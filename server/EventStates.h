#pragma once

#include <optional>
#include <string>

#include "net/OnlineMatch.h"

namespace pucklane::server {

// A room's match rebuilt from its stored events, so an event need not be
// stored with a copy of the state after it: from a known state, each event
// moves the match as the referee did when it accepted the message (a throw
// is thrown again on the engine).
class EventStates {
  public:
    // From the state (JSON text), or the room's first state when it is
    // empty; false when either text is not a usable room.
    bool start(const std::string& settings, const std::string& state);
    // From a stored body that holds its state.
    bool startFromBody(const std::string& settings, const std::string& body);
    // Moves the match by a stored event (its body without the state);
    // the state after it as JSON text, empty when the event can't be read.
    std::string apply(const std::string& body);
    // Whether apply() rebuilds the state after an event of this kind.
    static bool rebuilds(const std::string& event);

  private:
    std::optional<net::OnlineMatch> match_;
};

}  // namespace pucklane::server
