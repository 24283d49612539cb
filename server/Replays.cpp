#include "Replays.h"

#include <boost/json.hpp>

#include "engine/Replay.h"
#include "net/Protocol.h"
#include "net/SharedReplay.h"
#include "record/GameInfo.h"

namespace json = boost::json;

namespace pucklane::server {

namespace {

// Moving ticks a whole shared match may take to check (some 40 minutes of
// sliding pucks), so that a body of far-sliding throws can't hold the
// server's thread: real matches take a small part of it.
constexpr long kTickBudget = 120000;

}  // namespace

std::optional<ShotLog> readSharedReplay(const std::string& body, std::string& problem) {
    json::parse_options opts;
    opts.max_depth = 4;
    std::error_code ec;
    const json::value v = json::parse(body, ec, {}, opts);
    if (ec || !v.is_object()) {
        problem = "not a JSON object";
        return std::nullopt;
    }
    const json::object& o = v.as_object();
    const json::value* version = o.if_contains("version");
    const bool known =
        version != nullptr &&
        ((version->is_int64() && version->as_int64() == net::kSharedReplayVersion) ||
         (version->is_uint64() && version->as_uint64() == net::kSharedReplayVersion));
    if (!known) {
        problem = "unknown version";
        return std::nullopt;
    }
    const json::value* log = o.if_contains("log");
    if (log == nullptr || !log->is_string()) {
        problem = "no log in base64";
        return std::nullopt;
    }
    return net::readSharedLog(std::string_view(log->as_string()), problem);
}

std::string checkReplay(const std::string& body, std::string* canonical) {
    if (body.size() > kMaxReplayBytes) return "a replay is at most 64 KiB";
    std::string problem;
    std::optional<ShotLog> log = readSharedReplay(body, problem);
    if (!log) return problem;
    if (log->throwCount() == 0) return "no throws";
    // Played on the engine as the replay screen plays it: each throw the
    // turn's puck, launched as a game allows, ending where the log says.
    std::string fresh = canonical != nullptr ? net::sharedReplayBody(*log) : std::string();
    GameInfo record;
    record.shotLog() = std::move(*log);
    Replay replay(record);
    Replay::Step step;
    long ticks = 0;
    int n = 0;
    bool ended = false;
    while (replay.next(step)) {
        if (!step.isThrow) continue;
        ++n;
        const std::string at = "throw " + std::to_string(n) + ": ";
        if (ended) return at + "after the match ended";
        if (!step.fitsTurn) return at + "not the puck whose turn it is, or no throw a game makes";
        if (step.refused) return at + "a throw the rules refuse";
        if (!step.endedAsLogged) return at + "the pucks don't stop where the log has them";
        ticks += step.ticks;
        if (ticks > kTickBudget) return "longer than a match can be";
        ended = step.change.matchEnded;
    }
    if (!ended) return "the match does not end";
    if (canonical != nullptr) *canonical = std::move(fresh);
    return {};
}

}  // namespace pucklane::server
