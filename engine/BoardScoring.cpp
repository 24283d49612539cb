/*
 * Rates the pucks in play by y, where smaller is further ahead, and takes pucks beyond the foul
 * threshold out of play. One colour at most scores: the leader, with its pucks up to the other
 * colour's front.
 */
#include <cmath>

#include "Board.h"
#include "BoardDetail.h"

namespace pucklane {

using detail::kFoulThreshold;

// Scoring and fouls

double Board::frontPos(const std::vector<Puck*>& pucks) {
    // Stands for a colour with no puck in play, so it sets no practical limit on the leader's
    // pucks.
    double front = 1000.0;
    for (const Puck* puck : pucks) {
        const double y = static_cast<double>(puck->getLocation().y);
        if (puck->status() == PuckStatus::InPlay && y < front) {
            front = y;
        }
    }
    return front;
}

void Board::updateScores() {
    const double blueFront = frontPos(bluePucks_);
    const double redFront = frontPos(redPucks_);
    blueScore_ = 0;
    redScore_ = 0;
    // A tie goes to Red.
    const PuckColor leader = blueFront < redFront ? PuckColor::Blue : PuckColor::Red;
    const double limit = std::fmax(blueFront, redFront);
    int& leaderScore = leader == PuckColor::Blue ? blueScore_ : redScore_;
    for (Puck* puck : allPuckPtrs_) {
        if (puck->status() != PuckStatus::InPlay) {
            continue;
        }
        const double y = static_cast<double>(puck->getLocation().y);
        int points = 0;
        // With Blue at 2 and 5 and Red at 4, limit is 4 and only the puck at 2 gets points.
        if (puck->color() == leader && y <= limit) {
            points = detail::zonePoints(y);
        }
        puck->setScore(points);
        leaderScore += points;
    }
}

void Board::killFoulPucks() {
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        Puck* puck = allPuckPtrs_[i];
        const BoardPoint where = puck->getLocation();
        if (puck->status() == PuckStatus::InPlay && static_cast<double>(where.y) > kFoulThreshold) {
            puck->setStatus(PuckStatus::Removed);
            notify([&](BoardObserver& o) { o.foulRemoved(*this, static_cast<int>(i), where); });
        }
    }
}

}  // namespace pucklane
