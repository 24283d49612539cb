#include "OnlineMatch.h"

#include <cmath>

#include "engine/Match.h"
#include "engine/Rules.h"
#include "engine/Scoring.h"
#include "record/GameInfo.h"

namespace pucklane::net {

namespace {

constexpr float kRemoved = -1000.0f;
constexpr double kSlack = 0.2;  // how far past an edge a puck at rest may lie

bool finite(BoardPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The fastest launch the computer can make on this board, with a margin; a
// drag or the keyboard's full strength that fast slides several boards past
// the far end already. The computer aims from 0.4 short of the near end at
// targets up to 5 beyond the far end and 0.45 across, each spoiled by a normal
// draw at its noise (at most 1.2 * 0.999 + 0.01): the target by 0.5 and 1.5
// times it, the launch point by 0.1 and 0.05 times it. A draw of the polar
// method on its 2^31 - 1 steps is at most sqrt(-2 ln(2 / (2^31 - 1)^2)),
// about 9.2, long. It launches at sqrt(2 * friction * distance).
double fastestLaunch(double friction, double boardHeight) {
    constexpr double kSteps = 2147483647.0;
    constexpr double kNoise = 1.2 * (1.0 - 0.001) + 0.01;
    constexpr double kMargin = 1.1;
    const double draw = std::sqrt(-2.0 * std::log(2.0 / (kSteps * kSteps)));
    const double aimed = std::hypot(0.95 - 0.1, boardHeight - rules::kStartInset + 5.0);
    const double spoiled = aimed + (1.5 + 0.1) * kNoise * draw;
    return kMargin * std::sqrt(2.0 * friction * spoiled);
}

}  // namespace

OnlineMatch::OnlineMatch(const RoomSettings& settings) : settings_(settings) {
    // The physical settings as the engine maps the record's positions.
    GameInfo gi;
    writeSettings(gi);
    physics_ = MatchSettings::fromRecord(gi);
    boardHeight_ = physics_.boardHeight;
    startRound();
}

void OnlineMatch::writeSettings(GameInfo& gi) const {
    gi.setBoardHeight(settings_.boardLength);
    gi.setFriction(settings_.friction);
    gi.setElasticity(settings_.bounciness);
    gi.setGamePoints(settings_.target);
    gi.setBumpers(settings_.bumpers);
}

PuckColor OnlineMatch::side() const {
    const bool odd = turn_ % 2 == 1;
    return blueStarts_ == odd ? PuckColor::Red : PuckColor::Blue;
}

int OnlineMatch::puck() const {
    return side() == PuckColor::Red ? 7 - turn_ / 2 : turn_ / 2;
}

void OnlineMatch::startRound() {
    turn_ = 0;
    blueScore_ = 0;
    redScore_ = 0;
    for (int i = 0; i < 8; ++i) {
        pucks_[static_cast<std::size_t>(i)] =
            WirePuck{static_cast<float>((i + 1) / 9.0), static_cast<float>(boardHeight_ + 0.05),
                     PuckStatus::Waiting};
    }
    phase_ = Phase::Launch;
}

std::string OnlineMatch::checkLaunch(int thrown, BoardPoint from, BoardPoint velocity) const {
    if (phase_ != Phase::Launch) {
        return "no launch is due now";
    }
    if (thrown != puck()) {
        return "puck " + std::to_string(thrown) + " is not the one to throw";
    }
    if (!finite(from) || !finite(velocity)) {
        return "numbers must be finite";
    }
    const double x = static_cast<double>(from.x);
    const double y = static_cast<double>(from.y);
    if (x < -kSlack || x > 1.0 + kSlack || y < rules::kReleaseLine || y > boardHeight_ + kSlack) {
        return "the launch point is not behind the release line on the board";
    }
    const double friction = physics_.friction;
    if (static_cast<double>(velocity.y) > rules::kLaunchFactor * friction * friction) {
        return "the launch is too slow to count";
    }
    if (std::hypot(static_cast<double>(velocity.x), static_cast<double>(velocity.y)) >
        fastestLaunch(friction, boardHeight_)) {
        return "the launch is faster than any throw";
    }
    return {};
}

void OnlineMatch::applyLaunch(BoardPoint from, BoardPoint velocity) {
    launchFrom_ = from;
    launchVelocity_ = velocity;
    phase_ = Phase::Rest;
}

std::string OnlineMatch::checkRest(int thrown, const WirePucks& pucks) const {
    if (phase_ != Phase::Rest) {
        return "no rest state is due now";
    }
    if (thrown != puck()) {
        return "puck " + std::to_string(thrown) + " is not the one thrown";
    }
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        const WirePuck& was = pucks_[i];
        const WirePuck& now = pucks[i];
        const bool isThrown = static_cast<int>(i) == thrown;
        if (now.status == PuckStatus::InPlay) {
            const double x = static_cast<double>(now.x);
            const double y = static_cast<double>(now.y);
            if (!std::isfinite(x) || !std::isfinite(y) || x < -kSlack || x > 1.0 + kSlack ||
                y < -kSlack || y > boardHeight_ + kSlack) {
                return "puck " + std::to_string(i) + " lies off the board";
            }
        }
        if (isThrown) {
            if (now.status == PuckStatus::Waiting) {
                return "the thrown puck is still waiting";
            }
        } else if (was.status == PuckStatus::Waiting && now.status != PuckStatus::Waiting) {
            return "puck " + std::to_string(i) + " was not thrown yet";
        } else if (was.status != PuckStatus::Waiting && now.status == PuckStatus::Waiting) {
            return "puck " + std::to_string(i) + " cannot go back to waiting";
        } else if (was.status == PuckStatus::Removed && now.status != PuckStatus::Removed) {
            return "puck " + std::to_string(i) + " was out of play";
        }
    }
    return {};
}

void OnlineMatch::score(const WirePucks& pucks, int& blue, int& red) const {
    // The engine's own scoring, on a match holding the rest state.
    Match m;
    m.setSettings(physics_);
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        PuckBody& p = m.puck(static_cast<int>(i));
        p.setStatus(pucks[i].status);
        if (pucks[i].status != PuckStatus::Removed) {
            p.setLocation(BoardPoint{pucks[i].x, pucks[i].y});
            p.setVelocity(BoardPoint{0.0f, 0.0f});
        }
    }
    m.updateScores();
    blue = m.blueScore();
    red = m.redScore();
}

OnlineMatch::Outcome OnlineMatch::applyRest(const WirePucks& pucks) {
    Outcome out;
    out.turn = turn_;
    out.round = round_;
    out.side = side();
    out.puck = puck();
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        WirePuck p = pucks[i];
        if (pucks_[i].status == PuckStatus::Waiting && static_cast<int>(i) != out.puck) {
            p = pucks_[i];  // the waiting row is the rules', not the device's
        }
        if (p.status == PuckStatus::InPlay && static_cast<double>(p.y) > rules::kFoulThreshold) {
            p.status = PuckStatus::Removed;
        }
        if (p.status == PuckStatus::Removed) {
            p.x = kRemoved;
            p.y = kRemoved;
        }
        pucks_[i] = p;
    }
    score(pucks_, blueScore_, redScore_);
    out.pucks = pucks_;
    out.blueScore = blueScore_;
    out.redScore = redScore_;
    out.blueTotal = blueTotal_;
    out.redTotal = redTotal_;
    ++turn_;
    phase_ = Phase::Launch;
    if (turn_ < 8) {
        return out;
    }
    out.roundClosed = true;
    if (blueScore_ > 0) {
        blueStarts_ = true;
    } else if (redScore_ != 0) {
        blueStarts_ = false;
    } else {
        blueStarts_ = !blueStarts_;
    }
    blueTotal_ = saturatingAdd(blueTotal_, blueScore_);
    redTotal_ = saturatingAdd(redTotal_, redScore_);
    out.nextBlueStarts = blueStarts_;
    out.roundBlueTotal = blueTotal_;
    out.roundRedTotal = redTotal_;
    startRound();
    if (blueTotal_ >= settings_.target || redTotal_ >= settings_.target) {
        out.matchEnded = true;
        phase_ = Phase::Over;
    } else {
        ++round_;
    }
    return out;
}

bool OnlineMatch::requestRematch(int seat) {
    if (phase_ != Phase::Over || seat < 0 || seat > 1) {
        return false;
    }
    rematch_ |= 1 << seat;
    if (rematch_ != 3) {
        return false;
    }
    rematch_ = 0;
    ++match_;
    round_ = 1;
    blueTotal_ = 0;
    redTotal_ = 0;
    blueStarts_ = true;
    startRound();
    return true;
}

void OnlineMatch::concede(int seat) {
    if (phase_ == Phase::Over || seat < 0 || seat > 1) return;
    phase_ = Phase::Over;
    rematch_ = 0;
}

std::unique_ptr<GameInfo> OnlineMatch::toRecord() const {
    auto gi = GameInfo::withDefaults();
    writeSettings(*gi);
    gi->setIsBlueComputer(false);
    gi->setIsRedComputer(false);
    gi->setCurrentPuck(turn_ - 1);
    gi->setBlueStarts(blueStarts_);
    gi->setBlueScore(blueTotal_);
    gi->setRedScore(redTotal_);
    for (int i = 0; i < 8; ++i) {
        const WirePuck& p = pucks_[static_cast<std::size_t>(i)];
        if (p.status == PuckStatus::Removed) {
            gi->setPuckX(i, -1.0);
            gi->setPuckY(i, 0.0);
        } else {
            gi->setPuckX(i, static_cast<double>(p.x));
            gi->setPuckY(i, static_cast<double>(p.y));
        }
    }
    return gi;
}

OnlineMatch::Fields OnlineMatch::fields() const {
    Fields f;
    f.match = match_;
    f.round = round_;
    f.turn = turn_;
    f.phase = phase_;
    f.blueStarts = blueStarts_;
    f.blueScore = blueScore_;
    f.redScore = redScore_;
    f.blueTotal = blueTotal_;
    f.redTotal = redTotal_;
    f.rematch = rematch_;
    f.launchFrom = launchFrom_;
    f.launchVelocity = launchVelocity_;
    f.pucks = pucks_;
    return f;
}

bool OnlineMatch::restore(const Fields& f) {
    if (f.match < 1 || f.round < 1 || f.turn < 0 || f.turn > 7 || f.blueTotal < 0 ||
        f.redTotal < 0 || f.blueScore < 0 || f.redScore < 0 || f.rematch < 0 || f.rematch > 3) {
        return false;
    }
    for (const WirePuck& p : f.pucks) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return false;
        }
    }
    match_ = f.match;
    round_ = f.round;
    turn_ = f.turn;
    phase_ = f.phase;
    blueStarts_ = f.blueStarts;
    blueScore_ = f.blueScore;
    redScore_ = f.redScore;
    blueTotal_ = f.blueTotal;
    redTotal_ = f.redTotal;
    rematch_ = f.rematch;
    launchFrom_ = f.launchFrom;
    launchVelocity_ = f.launchVelocity;
    pucks_ = f.pucks;
    return true;
}

}  // namespace pucklane::net
