/*
 * Turns the pucks' resting places into round scores in which one side at most scores, and takes
 * foul pucks out of play. Scoring first finds each side's front, then counts the leader's pucks no
 * farther back than the other side's front. Fouls change status only, so scores must be updated
 * again to reflect a removal.
 */
#include <cmath>

#include "Match.h"
#include "Rules.h"
#include "Scoring.h"

namespace pucklane {

// Scoring and fouls

double Match::frontPos(PuckColor side) const {
    double front = 1000.0;
    for (const PuckBody& p : pucks_) {
        const double y = static_cast<double>(p.location().y);
        if (p.color() == side && p.status() == PuckStatus::InPlay && y < front) {
            front = y;
        }
    }
    return front;
}

void Match::updateScores() {
    const double blueFront = frontPos(PuckColor::Blue);
    const double redFront = frontPos(PuckColor::Red);
    blueScore_ = 0;
    redScore_ = 0;
    // Equal fronts make Red the leader, also when neither side has a puck in play; then both
    // scores stay 0.
    const PuckColor leader = blueFront < redFront ? PuckColor::Blue : PuckColor::Red;
    // With Blue at 0.5 and 1.2 and Red at 1.0, the limit is 1.0 and only the puck at 0.5 counts.
    // If Red has none, the limit is 1000.
    const double limit = std::fmax(blueFront, redFront);
    int& leaderScore = leader == PuckColor::Blue ? blueScore_ : redScore_;
    for (std::size_t i = 0; i < pucks_.size(); ++i) {
        const PuckBody& p = pucks_[i];
        points_[i] = 0;
        if (p.status() != PuckStatus::InPlay) {
            continue;
        }
        const double y = static_cast<double>(p.location().y);
        if (p.color() == leader && y <= limit) {
            points_[i] = zonePoints(y);
        }
        leaderScore += points_[i];
    }
}

void Match::killFoulPucks(MatchEvents* events) {
    for (int i = 0; i < kPucks; ++i) {
        PuckBody& p = puck(i);
        const BoardPoint where = p.location();
        // Motion is not tested, so a puck still sliding through here would go too: call this at
        // rest.
        if (p.status() == PuckStatus::InPlay &&
            static_cast<double>(where.y) > rules::kFoulThreshold) {
            p.setStatus(PuckStatus::Removed);
            if (events != nullptr) {
                events->foulRemoved(i, where);
            }
        }
    }
}

}  // namespace pucklane
