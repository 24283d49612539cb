#pragma once

// Match: one match's plain state as a copyable value, and the rules that
// need no view, timer or clock. The board drives one (adding its timers,
// camera and views); the computer player's play-outs, the runner's replay
// and anything else that needs a match without a screen use it directly.
//
// State
//   puck(i), i 0..7 (0-3 Blue, 4-7 Red): a PuckBody (place, motion, status)
//   puckNum() 0..7 (-1 / 8 for a moment at a round's end), blueStarts()
//   blueScore()/redScore(): this round's; blueTotal()/redTotal(): the match's
//   settings(): boardHeight, friction, elasticity, bumpers, gamePoints
// Building
//   Match::fromRecord(gi)      the match a game record holds, as the board
//                              restores it (turn not yet set up: call nextTurn)
//   save(gi)                   writes the match fields into a record
//   setSettings(s)             new physical settings; pucks stay where they are
// Turns
//   activePuckIndex(), whoseTurn()
//   placeActivePuck()          active puck in play on the start spot
//   nextTurn()                 puckNum + 1 and the puck placed; past the
//                              eighth throw the round is closed first (and a
//                              finished match reset): see TurnChange
// A throw
//   launch(from, velocity)     places and launches the active puck; refuses
//                              what the board refuses (too slow, released
//                              across the foul line) and then sets the turn
//                              up again, the puck at rest. Returns the refusal.
//   runToRest(events, max)     exact 0.02 s ticks until nothing moves (or
//                              `max` ticks); returns the tick count
//   runToRestFrom(clock, ev)   ticks as a clock reading `clock` at the
//                              launch would give them (the runner's)
//   tick(dt, events)           one moving tick: contacts, edges, scores
//   killFoulPucks(events)      removes pucks resting short of the foul line
//   restState()/setRestState() the eight places and statuses, round scores
//                              and totals, as a throw's outcome is logged;
//                              setting one puts every puck at rest there
// Events go to `events` when it is given (contacts, bounces, exits, fouls).

#include <array>
#include <cstdint>
#include <optional>

#include "MatchEvents.h"
#include "MatchSettings.h"
#include "PuckBody.h"
#include "Types.h"
#include "record/RestState.h"

namespace pucklane {

class GameInfo;

class Match {
  public:
    static constexpr int kPucks = 8;

    // A throw's outcome at rest.
    using RestState = pucklane::RestState;

    // What nextTurn did besides moving on.
    struct TurnChange {
        bool roundEnded = false;
        int roundBlue = 0;  // the closed round's scores
        int roundRed = 0;
        int blueTotal = 0;  // the totals with the round in them
        int redTotal = 0;
        bool nextBlueStarts = false;  // who opens the next round
        bool matchEnded = false;      // those totals ended the match (now reset)
    };

    Match();
    static Match fromRecord(const GameInfo& gi);
    void save(GameInfo& gi) const;

    const MatchSettings& settings() const { return settings_; }
    void setSettings(const MatchSettings& s) { settings_ = s; }
    double boardHeight() const { return settings_.boardHeight; }
    double friction() const { return settings_.friction; }
    double elasticity() const { return settings_.elasticity; }
    bool bumpersOn() const { return settings_.bumpers; }
    int gamePoints() const { return settings_.gamePoints; }

    PuckBody& puck(int i) { return pucks_[static_cast<std::size_t>(i)]; }
    const PuckBody& puck(int i) const { return pucks_[static_cast<std::size_t>(i)]; }
    int puckNum() const { return puckNum_; }
    bool blueStarts() const { return blueStarts_; }
    int blueScore() const { return blueScore_; }
    int redScore() const { return redScore_; }
    int blueTotal() const { return blueTotal_; }
    int redTotal() const { return redTotal_; }
    // Points puck i scored at the last updateScores (0 when not in play).
    int points(int i) const { return points_[static_cast<std::size_t>(i)]; }

    // --- Turns ---
    int activePuckIndex() const;
    PuckColor whoseTurn() const;
    void placeActivePuck();
    TurnChange nextTurn();
    // The steps of nextTurn, for the board, which shows each.
    void advanceTurn() { puckNum_ += 1; }
    // Closes the round: every puck back to the reserve row, the next starter
    // chosen, the round's scores added to the totals. Returns the scores.
    TurnChange endRound();
    bool matchOver() const { return redTotal_ >= gamePoints() || blueTotal_ >= gamePoints(); }
    // A new match: totals and scores 0, Blue to open.
    void startNewMatch();

    // --- A throw ---
    // Why the active puck's launch, as it stands, would be refused.
    std::optional<ThrowRefusal> refusal() const;
    std::optional<ThrowRefusal> launch(BoardPoint from, BoardPoint velocity);
    // At most `maxTicks`: still moving after them when isAnimationFinished()
    // says so.
    int runToRest(MatchEvents* events = nullptr, int maxTicks = kUnbounded);
    static constexpr int kUnbounded = 2147483647;
    // The same, ticking as a run loop's clock does from `clock` at the launch:
    // each tick simulates the difference of two readings 0.02 s apart, which
    // in floating point is not always exactly 0.02.
    int runToRestFrom(double clock, MatchEvents* events = nullptr);
    void tick(double dt, MatchEvents* events = nullptr);
    bool isAnimationFinished() const;

    // The tick's parts.
    void advanceWithContacts(double dt, MatchEvents* events = nullptr);
    void applyEdges(MatchEvents* events = nullptr);
    void updateScores();
    void killFoulPucks(MatchEvents* events = nullptr);

    // Every puck in play moved by dt (which may be negative).
    void advanceTime(double dt);
    // (i, j) of the first touching pair of pucks in play, i < j; (-1, -1) for none.
    BoardPoint anyCollisions() const;
    void collidePucks(int a, int b);
    // Nearest y to the far end among the side's pucks in play; 1000 for none.
    double frontPos(PuckColor side) const;

    RestState restState() const;
    void setRestState(const RestState& state);

  private:
    static constexpr std::uint64_t pairBit(int i, int j) { return std::uint64_t{1} << (i * 8 + j); }
    struct ContactPair {
        int i = -1;
        int j = -1;
    };
    ContactPair findContactAmong(std::uint64_t candidates) const;
    // The pairs of pucks in play with at least one puck that `counts`.
    std::uint64_t pairsOf(bool (*counts)(const PuckBody&, double), double friction) const;
    std::uint64_t overlappingNotClosing(std::uint64_t candidates) const;
    // The pairs in play that may meet while time moves on: all but those of
    // two pucks at rest.
    std::uint64_t pairsThatMayMeet(double friction) const;
    void reportContact(MatchEvents& events, int i, int j, BoardPoint va, BoardPoint vb) const;
    void reportBounces(MatchEvents& events, int index, BoardPoint p, BoardPoint v) const;
    void reportExit(MatchEvents& events, int index, BoardPoint p, BoardPoint dir) const;

    std::array<PuckBody, kPucks> pucks_;
    std::array<int, kPucks> points_{};
    MatchSettings settings_;
    int puckNum_ = 0;
    bool blueStarts_ = false;
    int blueScore_ = 0;
    int redScore_ = 0;
    int blueTotal_ = 0;
    int redTotal_ = 0;
};

}  // namespace pucklane
