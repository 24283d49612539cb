#include "Replays.h"

#include <boost/json.hpp>

#include "net/OnlineMatch.h"
#include "net/Protocol.h"

namespace json = boost::json;

namespace pucklane::server {

std::string checkReplay(const std::string& body) {
    if (body.size() > kMaxReplayBytes) return "a replay is at most 64 KiB";
    json::parse_options opts;
    opts.max_depth = 8;
    std::error_code ec;
    const json::value v = json::parse(body, ec, {}, opts);
    if (ec || !v.is_object()) return "not a JSON object";
    const json::object& o = v.as_object();
    const json::value* version = o.if_contains("version");
    if (!version || net::integerOf(*version) != net::kProtocolVersion) return "unknown version";
    const json::value* s = o.if_contains("settings");
    const auto settings = s ? net::settingsFrom(*s) : std::nullopt;
    if (!settings) return "no usable settings";
    const json::value* throws = o.if_contains("throws");
    if (!throws || !throws->is_array() || throws->as_array().empty()) return "no throws";
    net::OnlineMatch match(*settings);
    std::size_t n = 0;
    for (const json::value& t : throws->as_array()) {
        ++n;
        const std::string at = "throw " + std::to_string(n) + ": ";
        if (!t.is_object()) return at + "not an object";
        // A throw has a launch's and a rest state's fields: read both as the
        // device's messages would be.
        json::object launch = t.as_object();
        launch["type"] = "launch";
        launch["seq"] = 1;
        json::object rest = launch;
        rest["type"] = "rest";
        const net::ClientRead l = net::readClientMessage(json::serialize(launch));
        const net::ClientRead r = net::readClientMessage(json::serialize(rest));
        if (!l.message) return at + l.error.message;
        if (!r.message) return at + r.error.message;
        if (match.phase() == net::OnlineMatch::Phase::Over) return at + "after the match ended";
        std::string why = match.checkLaunch(l.message->puck, l.message->from, l.message->velocity);
        if (!why.empty()) return at + why;
        match.applyLaunch(l.message->from, l.message->velocity);
        why = match.checkRest(r.message->puck, r.message->pucks);
        if (!why.empty()) return at + why;
        match.applyRest(r.message->pucks);
    }
    if (match.phase() != net::OnlineMatch::Phase::Over) return "the match does not end";
    return {};
}

}  // namespace pucklane::server
