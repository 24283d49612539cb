#pragma once

#include <memory>
#include <optional>
#include <string>

#include "RoomSettings.h"
#include "engine/Match.h"
#include "engine/Types.h"
#include "record/RestState.h"
#include "record/ShotLog.h"

namespace pucklane {
class GameInfo;
}

namespace pucklane::net {

// The match of a room: what only a room has (the match number, the round
// number, the phase, who asked for a rematch) around an engine Match, which
// holds the pucks, the turn, the scores and every rule. A throw is the
// engine's: the launch it takes, run to rest in exact 0.02 s ticks, fouls
// removed, the round closed. The server, the headless devices and the game
// keep their match in one of these, so they agree bit for bit.
class OnlineMatch {
  public:
    enum class Phase { Launch, Over };
    // Ticks a throw may slide (some 40 minutes), so no launch holds a thread.
    static constexpr int kMaxTicks = 120000;

    explicit OnlineMatch(const RoomSettings& settings);

    const RoomSettings& settings() const { return settings_; }
    double boardHeight() const { return engine_.boardHeight(); }
    Phase phase() const { return phase_; }
    int match() const { return match_; }
    int round() const { return round_; }
    int turn() const { return engine_.puckNum() + 1; }  // 0..7 within the round
    PuckColor side() const;
    int puck() const;  // the puck to throw, allPucks order
    bool blueStarts() const { return engine_.blueStarts(); }
    int blueScore() const { return engine_.blueScore(); }
    int redScore() const { return engine_.redScore(); }
    int blueTotal() const { return engine_.blueTotal(); }
    int redTotal() const { return engine_.redTotal(); }
    // The pucks at rest before the turn (the puck to throw still waiting).
    RestState rest() const { return engine_.restState(); }
    // Seats that asked for a rematch, bit 0 Blue, bit 1 Red.
    int rematchRequests() const { return rematch_; }
    // The engine's match at rest before the turn: nextTurn() sets it up.
    const Match& engine() const { return engine_; }

    // A throw and what it did to the match.
    struct Throw {
        int match = 1;
        int round = 1;
        int turn = 0;
        PuckColor side = PuckColor::Blue;
        int puck = 0;
        BoardPoint from;
        BoardPoint velocity;
        int ticks = 0;
        RestState rest;  // fouls removed; the round's scores, the totals before it adds up
        bool roundClosed = false;
        int roundBlueTotal = 0;  // the totals with the round in them
        int roundRedTotal = 0;
        bool nextBlueStarts = false;
        bool matchEnded = false;
    };
    // Throws the turn's puck: why not when refused (the match unchanged).
    std::string throwPuck(int puck, BoardPoint from, BoardPoint velocity, Throw* out);
    // The same on a copy: the rest state a launch comes to, the match unchanged.
    std::optional<Throw> predict(int puck, BoardPoint from, BoardPoint velocity) const;

    // A seat (0 Blue, 1 Red) asks for a rematch after the match; true when
    // both have and the next match began.
    bool requestRematch(int seat);
    // The seat (0 Blue, 1 Red) loses the match in progress, by resigning
    // or by running out of time: the match is over where it stands, and a
    // rematch may follow.
    void concede(int seat);

    // The match as a game record, so the engine can be built on it: the
    // settings and the match at the start of the turn to throw.
    std::unique_ptr<GameInfo> toRecord() const;
    // Where the shot log of every match of these settings begins, and a
    // throw as it logs it (ticked exactly).
    ShotLog::Start logStart() const;
    static ShotLog::Throw logged(const Throw& t);

    // The state's own fields, for the protocol's encoder.
    struct Fields {
        int match = 1, round = 1, turn = 0;
        Phase phase = Phase::Launch;
        bool blueStarts = true;
        int rematch = 0;
        RestState rest;
    };
    Fields fields() const;
    // Rebuilds a match from stored fields; false (and unchanged) when they
    // are not a state the rules can reach.
    bool restore(const Fields& f);

  private:
    void writeSettings(GameInfo& gi) const;
    std::unique_ptr<GameInfo> record(const Fields& f) const;
    // The engine's match from a record of the fields, as any device builds it.
    Match build(const Fields& f) const;

    RoomSettings settings_;
    Match engine_;
    Phase phase_ = Phase::Launch;
    int match_ = 1;
    int round_ = 1;
    int rematch_ = 0;
};

}  // namespace pucklane::net
