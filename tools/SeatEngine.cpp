#include "SeatEngine.h"

#include <cmath>
#include <random>

#include "engine/ComputerPlayer.h"
#include "engine/Match.h"
#include "engine/MatchSettings.h"
#include "engine/RandomGenerator.h"
#include "engine/Rules.h"
#include "record/GameInfo.h"

namespace pucklane {

namespace {

constexpr int kMaxTries = 200;

}  // namespace

SeatEngine::Throw SeatEngine::play(const net::OnlineMatch& online, unsigned seed) const {
    // The turn's match, set up as a board sets up a restored match's turn.
    Match match = Match::fromRecord(*online.toRecord());
    match.updateScores();
    match.advanceTurn();
    match.placeActivePuck();
    PuckBody& thrown = match.puck(match.activePuckIndex());

    Throw out;
    bool launched = false;
    if (bot_ == Bot::Random) {
        // A random launch the engine accepts, aimed roughly up the board.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double reach = match.boardHeight() - 0.4;
        for (int i = 0; i < kMaxTries && !launched; ++i) {
            const double distance = reach * (0.7 + 0.35 * unit(rng));
            const double speed = std::sqrt(2.0 * match.friction() * distance);
            const BoardPoint from{static_cast<float>(0.2 + 0.6 * unit(rng)),
                                  static_cast<float>(match.boardHeight() - 0.4)};
            const BoardPoint v{static_cast<float>((unit(rng) - 0.5) * 0.3),
                               static_cast<float>(-speed)};
            thrown.setLocation(from);
            thrown.setVelocity(v);
            launched = !match.refusal();
            if (!launched) match.placeActivePuck();
        }
    } else {
        RandomGenerator random;
        random.reseed(seed);
        const bool champion = bot_ == Bot::Champion;
        const double skill =
            champion ? ComputerPlayer::kStrongestSkill : skillFromPosition(difficulty_);
        for (int i = 0; i < kMaxTries && !launched; ++i) {
            thrown.setStatus(PuckStatus::InPlay);
            ComputerPlayer::choose(match, random, skill, champion).applyTo(match);
            match.updateScores();
            launched = !match.refusal();
            if (!launched) match.placeActivePuck();
        }
    }
    if (!launched) return out;
    out.from = thrown.location();
    out.velocity = thrown.velocity(match.friction());
    out.ok = true;
    return out;
}

}  // namespace pucklane
