#pragma once

#include <array>
#include <memory>
#include <string>

#include "RoomSettings.h"
#include "engine/MatchSettings.h"
#include "engine/Types.h"

namespace pucklane {
class GameInfo;
}

namespace pucklane::net {

// One puck as the protocol carries it.
struct WirePuck {
    float x = 0.0f;
    float y = 0.0f;
    PuckStatus status = PuckStatus::Waiting;
};
using WirePucks = std::array<WirePuck, 8>;

inline bool operator==(const WirePuck& a, const WirePuck& b) {
    return a.x == b.x && a.y == b.y && a.status == b.status;
}

// The match of a room, as plain values, and the referee's rules over it:
// whose turn it is, which launch and rest states are acceptable, the scores
// of a rest state, the close of a round and of the match. The server, the
// headless devices and the replay check all keep their match in one of
// these, so they agree bit for bit; it is also the one place the online
// code reaches the engine's rules.
class OnlineMatch {
  public:
    enum class Phase { Launch, Rest, Over };

    explicit OnlineMatch(const RoomSettings& settings);

    const RoomSettings& settings() const { return settings_; }
    double boardHeight() const { return boardHeight_; }
    Phase phase() const { return phase_; }
    int match() const { return match_; }
    int round() const { return round_; }
    int turn() const { return turn_; }  // 0..7 within the round
    PuckColor side() const;
    int puck() const;  // the puck to throw, allPucks order
    bool blueStarts() const { return blueStarts_; }
    int blueScore() const { return blueScore_; }
    int redScore() const { return redScore_; }
    int blueTotal() const { return blueTotal_; }
    int redTotal() const { return redTotal_; }
    const WirePucks& pucks() const { return pucks_; }
    BoardPoint launchFrom() const { return launchFrom_; }
    BoardPoint launchVelocity() const { return launchVelocity_; }
    // Seats that asked for a rematch, bit 0 Blue, bit 1 Red.
    int rematchRequests() const { return rematch_; }

    // Why a launch is refused; empty when acceptable.
    std::string checkLaunch(int puck, BoardPoint from, BoardPoint velocity) const;
    void applyLaunch(BoardPoint from, BoardPoint velocity);

    // What a rest state did to the match.
    struct Outcome {
        int turn = 0;
        int round = 0;
        PuckColor side = PuckColor::Blue;
        int puck = 0;
        WirePucks pucks{};  // fouls removed
        int blueScore = 0;  // the round's scores at rest
        int redScore = 0;
        int blueTotal = 0;  // before a closed round adds up
        int redTotal = 0;
        bool roundClosed = false;
        bool nextBlueStarts = false;
        int roundBlueTotal = 0;  // after it adds up
        int roundRedTotal = 0;
        bool matchEnded = false;
    };
    // Why a rest state is refused; empty when acceptable.
    std::string checkRest(int puck, const WirePucks& pucks) const;
    Outcome applyRest(const WirePucks& pucks);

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

    // The state's own fields, for the protocol's encoder.
    struct Fields {
        int match = 1, round = 1, turn = 0;
        Phase phase = Phase::Launch;
        bool blueStarts = true;
        int blueScore = 0, redScore = 0, blueTotal = 0, redTotal = 0, rematch = 0;
        BoardPoint launchFrom, launchVelocity;
        WirePucks pucks{};
    };
    Fields fields() const;
    // Rebuilds a match from stored fields; false (and unchanged) when they
    // are not a state the rules can reach.
    bool restore(const Fields& f);

  private:
    void startRound();
    void score(const WirePucks& pucks, int& blue, int& red) const;
    void writeSettings(GameInfo& gi) const;

    RoomSettings settings_;
    MatchSettings physics_;  // the engine's, from settings_
    double boardHeight_ = 0.0;
    Phase phase_ = Phase::Launch;
    int match_ = 1;
    int round_ = 1;
    int turn_ = 0;
    bool blueStarts_ = true;
    int blueScore_ = 0;
    int redScore_ = 0;
    int blueTotal_ = 0;
    int redTotal_ = 0;
    int rematch_ = 0;
    BoardPoint launchFrom_;
    BoardPoint launchVelocity_;
    WirePucks pucks_{};
};

}  // namespace pucklane::net
