#include "EventStates.h"

#include "net/Protocol.h"

namespace pucklane::server {

bool EventStates::start(const std::string& settings, const std::string& state) {
    match_.reset();
    const auto rs = net::readSettings(settings);
    if (!rs) return false;
    if (state.empty()) {
        match_.emplace(*rs);
        return true;
    }
    match_ = net::readState(*rs, state);
    return match_.has_value();
}

bool EventStates::startFromBody(const std::string& settings, const std::string& body) {
    const auto rs = net::readSettings(settings);
    if (!rs) return false;
    const std::optional<net::ServerMessage> m = net::readServerMessage(body, *rs);
    if (!m || !m->state) return false;
    match_ = m->state;
    return true;
}

bool EventStates::rebuilds(const std::string& event) {
    return event == "joined" || event == "round" || event == "match" || event == "newMatch" ||
           event == "rematch" || event == "throw";
}

std::string EventStates::apply(const std::string& body) {
    if (!match_) return {};
    const std::optional<net::Event> e = net::readEvent(body);
    if (!e || !rebuilds(net::eventName(e->kind))) return {};
    if (e->kind == net::Event::Kind::Rematch) match_->requestRematch(e->seat);
    if (e->kind == net::Event::Kind::Throw) {
        // Thrown again on the engine, as the referee threw it: the same rest
        // state, bit for bit, or the stored events are not this room's.
        const net::OnlineMatch::Throw& stored = e->shot;
        net::OnlineMatch::Throw again;
        if (!match_->throwPuck(stored.puck, stored.from, stored.velocity, &again).empty() ||
            !again.rest.sameAs(stored.rest)) {
            return {};
        }
    }
    return net::stateText(*match_);
}

}  // namespace pucklane::server
