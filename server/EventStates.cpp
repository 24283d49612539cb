#include "EventStates.h"

#include <boost/json.hpp>

#include "net/Protocol.h"

namespace json = boost::json;

namespace pucklane::server {

namespace {

// The events that leave the state as their message's first event left it.
bool changesNothing(const json::string& e) {
    return e == "joined" || e == "round" || e == "match" || e == "newMatch";
}

std::optional<BoardPoint> pointOf(const json::object& o, const char* key) {
    const json::value* v = o.if_contains(key);
    if (v == nullptr || !v->is_array() || v->as_array().size() != 2) return std::nullopt;
    const auto x = net::numberOf(v->as_array()[0]);
    const auto y = net::numberOf(v->as_array()[1]);
    if (!x || !y) return std::nullopt;
    return BoardPoint{static_cast<float>(*x), static_cast<float>(*y)};
}

}  // namespace

bool EventStates::start(const std::string& settings, const std::string& state) {
    match_.reset();
    std::error_code ec;
    const json::value s = json::parse(settings, ec);
    const auto rs = ec ? std::nullopt : net::settingsFrom(s);
    if (!rs) return false;
    if (state.empty()) {
        match_.emplace(*rs);
        return true;
    }
    const json::value v = json::parse(state, ec);
    if (!ec) match_ = net::stateFrom(*rs, v);
    return match_.has_value();
}

bool EventStates::startFromBody(const std::string& settings, const std::string& body) {
    std::error_code ec;
    const json::value v = json::parse(body, ec);
    const json::value* state =
        (ec || !v.is_object()) ? nullptr : v.as_object().if_contains("state");
    return state != nullptr && start(settings, json::serialize(*state));
}

bool EventStates::rebuilds(const std::string& event) {
    const json::string e(event);
    return changesNothing(e) || e == "launch" || e == "throw" || e == "rematch";
}

std::string EventStates::apply(const std::string& body) {
    if (!match_) return {};
    std::error_code ec;
    const json::value v = json::parse(body, ec);
    if (ec || !v.is_object()) return {};
    const json::object& o = v.as_object();
    const json::value* event = o.if_contains("event");
    if (event == nullptr || !event->is_string()) return {};
    const json::string& e = event->as_string();
    if (e == "launch") {
        const auto from = pointOf(o, "from");
        const auto velocity = pointOf(o, "velocity");
        if (!from || !velocity) return {};
        match_->applyLaunch(*from, *velocity);
    } else if (e == "throw") {
        const json::value* pucks = o.if_contains("pucks");
        const auto p = pucks ? net::pucksFrom(*pucks) : std::nullopt;
        if (!p) return {};
        // The stored pucks are the rules' own (fouls removed): applied
        // again they give the same state.
        match_->applyRest(*p);
    } else if (e == "rematch") {
        const json::value* seat = o.if_contains("seat");
        if (seat == nullptr || !seat->is_string()) return {};
        match_->requestRematch(seat->as_string() == "red" ? 1 : 0);
    } else if (!changesNothing(e)) {
        return {};
    }
    return json::serialize(net::stateJson(*match_));
}

}  // namespace pucklane::server
