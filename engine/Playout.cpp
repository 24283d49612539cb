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

int zonePoints(double y) {
    if (y > detail::kFoulThreshold) return 0;
    if (y > 0.525) return 1;
    if (y > 0.225) return 2;
    if (y > 0.075) return 3;
    return 4;
}

}  // namespace

Playout::Playout(const PuckState (&pucks)[kPucks], int thrown, double friction,
                 double elasticity)
    : thrown_(thrown), friction_(friction), elasticity_(elasticity) {
    for (int i = 0; i < kPucks; ++i) {
        pucks_[i] = pucks[i];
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
// left them.
int Playout::scoreFor(PuckColor forColor, int thrownIndex, BoardPoint thrownAt, bool thrownIn,
                      int struckIndex, BoardPoint struckAt, bool struckIn) const {
    double ys[kPucks];
    bool in[kPucks];
    for (int i = 0; i < kPucks; ++i) {
        ys[i] = static_cast<double>(pucks_[i].location.y);
        in[i] = pucks_[i].status == PuckStatus::InPlay;
    }
    ys[thrownIndex] = static_cast<double>(thrownAt.y);
    in[thrownIndex] = thrownIn;
    if (struckIndex >= 0) {
        ys[struckIndex] = static_cast<double>(struckAt.y);
        in[struckIndex] = struckIn;
    }
    double blueFront = 1000.0;
    double redFront = 1000.0;
    for (int i = 0; i < kPucks; ++i) {
        double& front = pucks_[i].color == PuckColor::Blue ? blueFront : redFront;
        if (in[i] && ys[i] < front) {
            front = ys[i];
        }
    }
    const PuckColor leader = blueFront < redFront ? PuckColor::Blue : PuckColor::Red;
    const double limit = std::fmax(blueFront, redFront);
    int points = 0;
    for (int i = 0; i < kPucks; ++i) {
        if (in[i] && pucks_[i].color == leader && ys[i] <= limit) {
            points += zonePoints(ys[i]);
        }
    }
    return leader == forColor ? points : -points;
}

}  // namespace pucklane
