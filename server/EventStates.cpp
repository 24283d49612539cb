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
    // A throw's state is stored with it: rebuilding it would run the throw again.
    return event == "joined" || event == "round" || event == "match" || event == "newMatch" ||
           event == "rematch";
}

std::string EventStates::apply(const std::string& body) {
    if (!match_) return {};
    const std::optional<net::Event> e = net::readEvent(body);
    if (!e || !rebuilds(net::eventName(e->kind))) return {};
    if (e->kind == net::Event::Kind::Rematch) match_->requestRematch(e->seat);
    return net::stateText(*match_);
}

}  // namespace pucklane::server
