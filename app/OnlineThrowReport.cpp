#include "app/OnlineThrowReport.h"

#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/Board.h"

namespace pucklane {

namespace {

void tell(const char* kind, const std::string& turn, bool own, const std::string& a,
          const std::string& b, const std::string& c) {
#ifdef __EMSCRIPTEN__
    // clang-format off
    EM_ASM({
        if (typeof pucklaneOnlineThrow === "function")
            pucklaneOnlineThrow(UTF8ToString($0), UTF8ToString($1), $2, UTF8ToString($3),
                                UTF8ToString($4), UTF8ToString($5));
    }, kind, turn.c_str(), own ? 1 : 0, a.c_str(), b.c_str(), c.c_str());
    // clang-format on
#else
    (void)kind, (void)turn, (void)own, (void)a, (void)b, (void)c;
#endif
}

}  // namespace

std::string OnlineThrowReport::json(const Match::RestState& rest) {
    std::string out = "{\"pucks\":[";
    for (std::size_t i = 0; i < rest.pucks.size(); ++i) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%s[%.9g,%.9g,%d]", i > 0 ? "," : "",
                      static_cast<double>(rest.pucks[i].x), static_cast<double>(rest.pucks[i].y),
                      rest.pucks[i].status);
        out += buf;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "],\"scores\":[%d,%d,%d,%d]}", rest.blueScore, rest.redScore,
                  rest.blueTotal, rest.redTotal);
    return out + buf;
}

void OnlineThrowReport::launched(const Board& board, const std::string& turn, bool own) {
    turn_ = turn;
    own_ = own;
    predicted_ = board.exactThrow() != nullptr ? json(board.exactThrow()->rest()) : "null";
}

void OnlineThrowReport::finished(const Board& board) {
    tell("played", turn_, own_, predicted_, json(board.match().restState()), frames_.json());
}

void OnlineThrowReport::serverRest(const std::string& turn, const Match::RestState& rest) const {
    tell("server", turn, false, json(rest), "", "");
}

}  // namespace pucklane
