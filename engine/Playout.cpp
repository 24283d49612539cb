#include "Playout.h"

#include <cmath>

#include "Board.h"
#include "BoardDetail.h"

namespace pucklane {

namespace {

// The velocity a puck reports right after setVelocity(v): what a motion
// started with v yields at its first instant (see Puck::setVelocity and
// getVelocity), computed the same way.
BoardPoint startedVelocity(BoardPoint v, double f) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || (v.x == 0.0f && v.y == 0.0f)) {
        return BoardPoint{0.0f, 0.0f};
    }
    const float squared = v.x * v.x + v.y * v.y;
    const double speed = std::sqrt(static_cast<double>(squared));
    if (!std::isfinite(speed) || !(speed > 0.0)) {
        return BoardPoint{0.0f, 0.0f};  // no motion: the puck reports rest
    }
    const double ux = static_cast<double>(static_cast<float>(static_cast<double>(v.x) / speed));
    const double uy = static_cast<double>(static_cast<float>(static_cast<double>(v.y) / speed));
    return BoardPoint{static_cast<float>(static_cast<double>(v.x) - (f * ux) * 0.0),
                      static_cast<float>(static_cast<double>(v.y) - (f * uy) * 0.0)};
}

// Where a play-out leaves a puck coming to rest at `rest`: off the scoring
// area (x outside 0..1, y outside 0..2.5) it counts as out of play.
bool restsInPlay(BoardPoint rest) {
    const double x = static_cast<double>(rest.x);
    const double y = static_cast<double>(rest.y);
    return !(x < 0 || x > 1.0 || y < 0 || y > 2.5);
}

}  // namespace

Playout::Playout(const PuckState (&pucks)[kPucks], int thrown, double friction, double elasticity)
    : thrown_(thrown), friction_(friction), elasticity_(elasticity) {
    for (int i = 0; i < kPucks; ++i) {
        pucks_[i] = pucks[i];
        resting_[i] = i != thrown && pucks[i].status == PuckStatus::InPlay;
        restingY_[i] = static_cast<double>(pucks[i].location.y);
        restingPoints_[i] = detail::zonePoints(restingY_[i]);
        if (!resting_[i]) {
            continue;
        }
        // The two front pucks of each side, so the front is known when a
        // play-out moves either of them.
        SideFronts& side = fronts_[static_cast<int>(pucks[i].color)];
        if (restingY_[i] < side.firstY) {
            side.secondY = side.firstY;
            side.first = i;
            side.firstY = restingY_[i];
        } else if (restingY_[i] < side.secondY) {
            side.secondY = restingY_[i];
        }
    }
}

double Playout::evaluateThrow(BoardRect thr, PuckColor forColor) {
    const BoardPoint launch = thr.origin;
    const BoardPoint velocity = Board::pointFromSize(thr.size);
    const double f = friction_;

    const BoardPoint u = Board::normalizePoint(velocity);
    const double speed = Board::magnitudeOfPoint(velocity);

    // The first puck in the path: the one the throw reaches after the
    // shortest estimated travel.
    double bound = 1000.0;
    int struck = -1;
    for (int i = 0; i < kPucks; ++i) {
        const PuckState& puck = pucks_[i];
        if (i == thrown_ || puck.status != PuckStatus::InPlay) {
            continue;
        }
        const BoardPoint p = puck.location;
        const BoardPoint w = Board::subtractFromPoint(p, launch);
        const double proj = Board::dotProductOfPoint(w, u);
        // Far off the line (perp >= 0.15) without taking a root: d * d below
        // equals this sum to within a few ulps.
        const float wSq = w.x * w.x + w.y * w.y;
        if (static_cast<double>(wSq) - proj * proj >= 0.0227) {
            continue;
        }
        const double d = Board::distanceFromPoint(launch, p);
        const double perpSq = d * d - proj * proj;
        const double perp = perpSq > 0.0 ? std::sqrt(perpSq) : 0.0;
        if (perp < 0.15) {
            const double c = d - std::sqrt(0.0225 - perp * perp);
            if (c < bound) {
                struck = i;
                bound = c;
            }
        }
    }

    const double stopTime = speed / f;
    const double stop = (stopTime * (stopTime * (-f))) * 0.5 + speed * stopTime;

    BoardPoint thrownAt;
    bool thrownIn = true;
    BoardPoint struckAt;
    bool struckIn = true;
    if (struck < 0 || stop < bound) {
        // A puck in the path that the throw is too weak to reach stays put.
        thrownAt = Board::addToPoint(launch, Board::multiplyPoint(u, stop));
        thrownIn = restsInPlay(thrownAt);
        if (struck >= 0) {
            struckAt = pucks_[struck].location;
        }
    } else {
        const PuckState& target = pucks_[struck];
        const BoardPoint contact = Board::addToPoint(launch, Board::multiplyPoint(u, bound));
        // Rounding can leave the square of the speed at contact a hair below
        // zero when the throw only just reaches; it arrives with no speed.
        const double leftSq = speed * speed + (bound * (-2.0)) * f;
        const double left = leftSq > 0.0 ? std::sqrt(leftSq) : 0.0;
        const BoardPoint arriving = startedVelocity(Board::multiplyPoint(u, left), f);
        const BoardPoint targetVelocity =
            (struck_ & (1u << struck)) != 0 ? BoardPoint{0.0f, 0.0f} : target.velocity;
        BoardPoint vThrown;
        BoardPoint vStruck;
        detail::contactVelocities(contact, arriving, target.location, targetVelocity, elasticity_,
                                  vThrown, vStruck);
        const auto slide = [f](BoardPoint p, BoardPoint v) {
            const BoardPoint dir = Board::normalizePoint(v);
            const double s = Board::magnitudeOfPoint(v);
            const double t = s / f;
            const double travel = (t * (t * (-f))) * 0.5 + s * t;
            return Board::addToPoint(p, Board::multiplyPoint(dir, travel));
        };
        thrownAt = slide(contact, startedVelocity(vThrown, f));
        thrownIn = restsInPlay(thrownAt);
        struckAt = slide(target.location, startedVelocity(vStruck, f));
        struckIn = restsInPlay(struckAt);
    }
    if (struck >= 0) {
        struck_ |= 1u << struck;
    }
    return static_cast<double>(
        scoreFor(forColor, thrown_, thrownAt, thrownIn, struck, struckAt, struckIn));
}

// The round's score for forColor minus the other side's, as the board's
// scoring counts it, with the thrown and the struck puck where the play-out
// left them. The other pucks never move: their fronts and zone points are
// worked out once, in the constructor.
int Playout::scoreFor(PuckColor forColor, int thrownIndex, BoardPoint thrownAt, bool thrownIn,
                      int struckIndex, BoardPoint struckAt, bool struckIn) const {
    const double thrownY = static_cast<double>(thrownAt.y);
    const double struckY = static_cast<double>(struckAt.y);
    double front[2];
    for (int c = 0; c < 2; ++c) {
        const SideFronts& side = fronts_[c];
        front[c] = side.first == struckIndex ? side.secondY : side.firstY;
    }
    const int thrownSide = static_cast<int>(pucks_[thrownIndex].color);
    if (thrownIn && thrownY < front[thrownSide]) {
        front[thrownSide] = thrownY;
    }
    if (struckIndex >= 0) {
        const int struckSide = static_cast<int>(pucks_[struckIndex].color);
        if (struckIn && struckY < front[struckSide]) {
            front[struckSide] = struckY;
        }
    }
    const double blueFront = front[static_cast<int>(PuckColor::Blue)];
    const double redFront = front[static_cast<int>(PuckColor::Red)];
    const PuckColor leader = blueFront < redFront ? PuckColor::Blue : PuckColor::Red;
    const double limit = std::fmax(blueFront, redFront);
    int points = 0;
    for (int i = 0; i < kPucks; ++i) {
        if (pucks_[i].color != leader) {
            continue;
        }
        if (i == thrownIndex) {
            if (thrownIn && thrownY <= limit) points += detail::zonePoints(thrownY);
        } else if (i == struckIndex) {
            if (struckIn && struckY <= limit) points += detail::zonePoints(struckY);
        } else if (resting_[i] && restingY_[i] <= limit) {
            points += restingPoints_[i];
        }
    }
    return leader == forColor ? points : -points;
}

}  // namespace pucklane
