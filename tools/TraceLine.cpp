#include "TraceLine.h"

#include <cstdio>

namespace pucklane {

TraceLine::Throw TraceLine::of(long long match, long long round, long long turn,
                               const std::string& side, long long puck, BoardPoint from,
                               BoardPoint velocity, long long ticks, const RestState& rest) {
    Throw t;
    t.match = match;
    t.round = round;
    t.turn = turn;
    t.side = side;
    t.puck = puck;
    t.fromX = static_cast<double>(from.x);
    t.fromY = static_cast<double>(from.y);
    t.velocityX = static_cast<double>(velocity.x);
    t.velocityY = static_cast<double>(velocity.y);
    t.ticks = ticks;
    for (const PuckRest& p : rest.pucks) {
        t.pucks.push_back({static_cast<double>(p.x), static_cast<double>(p.y), p.status});
    }
    t.blueScore = rest.blueScore;
    t.redScore = rest.redScore;
    t.blueTotal = rest.blueTotal;
    t.redTotal = rest.redTotal;
    return t;
}

namespace {

// The fields a throw and a refusal share, from the event's name to the velocity.
std::string launchFields(const char* event, const TraceLine::Throw& t) {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "{\"event\":\"%s\",\"match\":%lld,\"round\":%lld,\"turn\":%lld,\"side\":\"%s\","
                  "\"puck\":%lld,\"from\":[%.9g,%.9g],\"velocity\":[%.9g,%.9g]",
                  event, t.match, t.round, t.turn, t.side.c_str(), t.puck, t.fromX, t.fromY,
                  t.velocityX, t.velocityY);
    return buf;
}

}  // namespace

std::string TraceLine::throwEvent(const Throw& t) {
    char buf[256];
    std::string line = launchFields("throw", t);
    std::snprintf(buf, sizeof buf, ",\"ticks\":%lld,\"pucks\":[", t.ticks);
    line += buf;
    bool first = true;
    for (const Puck& p : t.pucks) {
        std::snprintf(buf, sizeof buf, "%s[%.9g,%.9g,%lld]", first ? "" : ",", p.x, p.y, p.status);
        line += buf;
        first = false;
    }
    std::snprintf(buf, sizeof buf,
                  "],\"blueScore\":%lld,\"redScore\":%lld,\"blueTotal\":%lld,\"redTotal\":%lld}",
                  t.blueScore, t.redScore, t.blueTotal, t.redTotal);
    return line + buf;
}

std::string TraceLine::refused(const Throw& t) {
    return launchFields("refused", t) + "}";
}

std::string TraceLine::round(long long match, long long round, long long blueScore,
                             long long redScore, long long blueTotal, long long redTotal,
                             const std::string& nextStarter) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"event\":\"round\",\"match\":%lld,\"round\":%lld,\"blueScore\":%lld,"
                  "\"redScore\":%lld,\"blueTotal\":%lld,\"redTotal\":%lld,\"nextStarter\":\"%s\"}",
                  match, round, blueScore, redScore, blueTotal, redTotal, nextStarter.c_str());
    return buf;
}

std::string TraceLine::match(long long match, long long rounds, const std::string& winner,
                             long long blueTotal, long long redTotal) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"event\":\"match\",\"match\":%lld,\"rounds\":%lld,\"winner\":\"%s\","
                  "\"blueTotal\":%lld,\"redTotal\":%lld}",
                  match, rounds, winner.c_str(), blueTotal, redTotal);
    return buf;
}

}  // namespace pucklane
