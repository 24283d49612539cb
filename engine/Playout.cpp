#include "Playout.h"

#include <cmath>

#include "Collision.h"
#include "Match.h"
#include "PointMath.h"
#include "Rules.h"
#include "Scoring.h"

namespace pucklane {

namespace {

// The side-by-side play-outs pay for working out both outcomes of every
// throw with vector lanes. In the WebAssembly build, even with its SIMD
// lanes, the play-outs in order are quicker (by a sixth without SIMD, a
// tenth with it).
#if defined(__EMSCRIPTEN__)
constexpr bool kSideBySide = false;
#else
constexpr bool kSideBySide = true;
#endif

// The velocity a puck reports right after setVelocity(v) (see
// Puck::setVelocity and getVelocity): v itself while its single-precision
// square is a positive finite number, with a zero component as +0 (the
// motion law subtracts a zero of the component's own sign); otherwise rest.
BoardPoint startedVelocity(BoardPoint v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
        return BoardPoint{0.0f, 0.0f};
    }
    const float squared = v.x * v.x + v.y * v.y;
    if (!(squared > 0.0f) || !std::isfinite(squared)) {
        return BoardPoint{0.0f, 0.0f};
    }
    return BoardPoint{v.x + 0.0f, v.y + 0.0f};
}

// Unit vector and length of v, as normalizePoint and magnitudeOfPoint give
// them, with one root.
BoardPoint unitAndLength(BoardPoint v, double& length) {
    length = magnitudeOfPoint(v);
    if (length == 0.0) {
        return BoardPoint{0.0f, 0.0f};
    }
    return BoardPoint{static_cast<float>(static_cast<double>(v.x) / length),
                      static_cast<float>(static_cast<double>(v.y) / length)};
}

// Where a play-out leaves a puck coming to rest at `rest`: off the scoring
// area (x outside 0..1, y beyond the foul line) it counts as out of play.
bool restsInPlay(BoardPoint rest) {
    const double x = static_cast<double>(rest.x);
    const double y = static_cast<double>(rest.y);
    return !(x < 0 || x > 1.0 || y < 0 || y > rules::kFoulLine);
}

}  // namespace

Playout::Playout(const PuckState (&pucks)[kPucks], int thrown, double friction, double elasticity)
    : thrown_(thrown), friction_(friction), elasticity_(elasticity) {
    for (int i = 0; i < kPucks; ++i) {
        pucks_[i] = pucks[i];
        const BoardPoint v = pucks[i].velocity;
        Side& ofColor = sides_[static_cast<int>(pucks[i].color)];
        ofColor.pucks[ofColor.count++] = i;
        resting_[i] = i != thrown && pucks[i].status == PuckStatus::InPlay;
        restingY_[i] = static_cast<double>(pucks[i].location.y);
        restingPoints_[i] = zonePoints(restingY_[i]);
        if (!resting_[i]) {
            continue;
        }
        restingList_[restingCount_++] = i;
        // At rest to the bit: (+0, +0), what a struck puck's velocity becomes.
        if (!(v.x == 0.0f && v.y == 0.0f && !std::signbit(v.x) && !std::signbit(v.y))) {
            still_ = false;
        }
        // The two front pucks of each side, so the front is known when a
        // play-out moves either of them.
        Side& side = ofColor;
        if (restingY_[i] < side.firstY) {
            side.secondY = side.firstY;
            side.first = i;
            side.firstY = restingY_[i];
        } else if (restingY_[i] < side.secondY) {
            side.secondY = restingY_[i];
        }
    }
}

// Once per search, not per single play-out (evaluateThrow).
void Playout::listStanding() {
    standingListed_ = true;
    for (int struck = -1; struck < kPucks; ++struck) {
        standing_[struck + 1][0].count = 0;
        standing_[struck + 1][1].count = 0;
        for (int n = 0; n < restingCount_; ++n) {
            const int i = restingList_[n];
            if (i == struck) {
                continue;
            }
            Standing& side = standing_[struck + 1][static_cast<int>(pucks_[i].color)];
            side.y[side.count] = restingY_[i];
            side.points[side.count] = restingPoints_[i];
            ++side.count;
        }
    }
}

namespace {

// All four, with no branch between them (&& would split the loop body the
// side-by-side play-outs run in vector lanes).
inline bool allOf(bool a, bool b, bool c, bool d) {
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b) & static_cast<unsigned>(c) &
            static_cast<unsigned>(d)) != 0;
}

struct MatchPucks {
    PuckState pucks[Playout::kPucks];
    explicit MatchPucks(const Match& match) {
        for (int i = 0; i < Playout::kPucks; ++i) {
            const PuckBody& p = match.puck(i);
            pucks[i] = PuckState{p.location(), p.velocity(match.friction()), p.status(), p.color()};
        }
    }
};

}  // namespace

Playout::Playout(const Match& match)
    : Playout(MatchPucks(match).pucks, match.activePuckIndex(), match.friction(),
              match.elasticity()) {}

Playout::Heading Playout::headingOf(BoardRect thr) const {
    const double f = friction_;
    Heading h;
    h.u = unitAndLength(pointFromSize(thr.size), h.speed);
    const double stopTime = h.speed / f;
    h.stop = (stopTime * (stopTime * (-f))) * 0.5 + h.speed * stopTime;
    return h;
}

double Playout::evaluateThrow(BoardRect thr, PuckColor forColor) {
    const Heading heading = headingOf(thr);
    double bound = 0.0;
    const int struck = firstInPath(thr.origin, heading.u, bound);
    return playOut(thr.origin, heading, struck, bound, forColor);
}

// The headings first, each on its own, so that their roots and divisions
// overlap; then the paths, which depend on nothing a play-out changes; then
// the play-outs, in order (a struck puck's velocity counts as zero in the
// later ones).
double Playout::sumOfThrows(const BoardRect* throws, int count, PuckColor forColor) {
    if (!standingListed_) {
        listStanding();
    }
    double sum = 0.0;
    for (int start = 0; start < count; start += kBatch) {
        const int n = count - start < kBatch ? count - start : kBatch;
        Heading* headings = headings_;
        for (int i = 0; i < n; ++i) {
            // headingOf, unitAndLength's test made a selection.
            const BoardSize v = throws[start + i].size;
            const double speed =
                std::sqrt(static_cast<double>(v.width * v.width + v.height * v.height));
            const float ux = static_cast<float>(static_cast<double>(v.width) / speed);
            const float uy = static_cast<float>(static_cast<double>(v.height) / speed);
            const double stopTime = speed / friction_;
            headings[i].u.x = speed == 0.0 ? 0.0f : ux;
            headings[i].u.y = speed == 0.0 ? 0.0f : uy;
            headings[i].speed = speed;
            headings[i].stop = (stopTime * (stopTime * (-friction_))) * 0.5 + speed * stopTime;
        }
        int struck[kBatch];
        double bound[kBatch];
        searchPaths(throws + start, headings, n, struck, bound);
        if (still_ && kSideBySide) {
            sum += playOutStill(throws + start, headings, n, struck, bound, forColor);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            sum += playOut(throws[start + i].origin, headings[i], struck[i], bound[i], forColor);
        }
    }
    return sum;
}

// The first puck in the path: the one the throw reaches after the shortest
// estimated travel.
int Playout::firstInPath(BoardPoint launch, BoardPoint u, double& bound) const {
    bound = 1000.0;
    int struck = -1;
    for (int n = 0; n < restingCount_; ++n) {
        const int i = restingList_[n];
        const BoardPoint p = pucks_[i].location;
        const BoardPoint w = subtractFromPoint(p, launch);
        const double proj = dotProductOfPoint(w, u);
        // Far off the line (perp >= 0.15) without taking a root: d * d below
        // equals this sum to within a few ulps.
        const float wSq = w.x * w.x + w.y * w.y;
        if (static_cast<double>(wSq) - proj * proj >= 0.0227) {
            continue;
        }
        // |launch - p| is |w|: the same root of the same single-precision sum.
        const double d = std::sqrt(static_cast<double>(wSq));
        const double perpSq = d * d - proj * proj;
        const double perp = perpSq > 0.0 ? std::sqrt(perpSq) : 0.0;
        if (perp < rules::kPuckSize) {
            const double c = d - std::sqrt(rules::kContactDistanceSq - perp * perp);
            if (c < bound) {
                struck = i;
                bound = c;
            }
        }
    }
    return struck;
}

// As firstInPath for `n` throws: first each path's distance test, for
// every puck, in loops over the throws that run in vectors; then
// firstInPath's roots for the pucks near a path alone, in list order.
void Playout::searchPaths(const BoardRect* throws, const Heading* headings, int n, int* struck,
                          double* bound) const {
    float lx[kBatch];
    float ly[kBatch];
    float ux[kBatch];
    float uy[kBatch];
    for (int i = 0; i < n; ++i) {
        lx[i] = throws[i].origin.x;
        ly[i] = throws[i].origin.y;
        ux[i] = headings[i].u.x;
        uy[i] = headings[i].u.y;
    }
    // firstInPath's proj, its single-precision |w|^2 and its test value.
    double projs[kPucks][kBatch];
    double squares[kPucks][kBatch];
    double offs[kPucks][kBatch];
    for (int m = 0; m < restingCount_; ++m) {
        const BoardPoint p = pucks_[restingList_[m]].location;
        double* proj = projs[m];
        double* wSq = squares[m];
        double* off = offs[m];
        for (int i = 0; i < n; ++i) {
            const float wx = p.x - lx[i];
            const float wy = p.y - ly[i];
            proj[i] = static_cast<double>(wx * ux[i] + wy * uy[i]);
            wSq[i] = static_cast<double>(wx * wx + wy * wy);
            off[i] = wSq[i] - proj[i] * proj[i];
        }
    }
    for (int i = 0; i < n; ++i) {
        double nearest = 1000.0;
        int first = -1;
        for (int m = 0; m < restingCount_; ++m) {
            if (offs[m][i] >= 0.0227) {
                continue;
            }
            const double proj = projs[m][i];
            const double d = std::sqrt(squares[m][i]);
            const double perpSq = d * d - proj * proj;
            const double perp = perpSq > 0.0 ? std::sqrt(perpSq) : 0.0;
            if (perp < rules::kPuckSize) {
                const double c = d - std::sqrt(rules::kContactDistanceSq - perp * perp);
                if (c < nearest) {
                    first = restingList_[m];
                    nearest = c;
                }
            }
        }
        struck[i] = first;
        bound[i] = nearest;
    }
}

Playout::Outcome Playout::outcomeOf(BoardPoint launch, const Heading& heading, int struck,
                                    double bound) const {
    const double f = friction_;
    const BoardPoint u = heading.u;
    const double speed = heading.speed;

    const double stop = heading.stop;

    Outcome o;
    o.struck = struck;
    if (struck < 0 || stop < bound) {
        // A puck in the path that the throw is too weak to reach stays put.
        o.thrownAt = addToPoint(launch, multiplyPoint(u, stop));
        o.thrownIn = restsInPlay(o.thrownAt);
        if (struck >= 0) {
            o.struckAt = pucks_[struck].location;
        }
    } else {
        const PuckState& target = pucks_[struck];
        const BoardPoint contact = addToPoint(launch, multiplyPoint(u, bound));
        // Rounding can leave the square of the speed at contact a hair below
        // zero when the throw only just reaches; it arrives with no speed.
        const double leftSq = speed * speed + (bound * (-2.0)) * f;
        const double left = leftSq > 0.0 ? std::sqrt(leftSq) : 0.0;
        const BoardPoint arriving = startedVelocity(multiplyPoint(u, left));
        const BoardPoint targetVelocity =
            (struck_ & (1u << struck)) != 0 ? BoardPoint{0.0f, 0.0f} : target.velocity;
        BoardPoint vThrown;
        BoardPoint vStruck;
        contactVelocities(contact, arriving, target.location, targetVelocity, elasticity_, vThrown,
                          vStruck);
        const auto slide = [f](BoardPoint p, BoardPoint v) {
            double s = 0.0;
            const BoardPoint dir = unitAndLength(v, s);
            const double t = s / f;
            const double travel = (t * (t * (-f))) * 0.5 + s * t;
            return addToPoint(p, multiplyPoint(dir, travel));
        };
        o.thrownAt = slide(contact, startedVelocity(vThrown));
        o.thrownIn = restsInPlay(o.thrownAt);
        o.struckAt = slide(target.location, startedVelocity(vStruck));
        o.struckIn = restsInPlay(o.struckAt);
    }
    return o;
}

double Playout::playOut(BoardPoint launch, const Heading& heading, int struck, double bound,
                        PuckColor forColor) {
    const Outcome o = outcomeOf(launch, heading, struck, bound);
    if (struck >= 0) {
        struck_ |= 1u << struck;
    }
    return static_cast<double>(
        scoreFor(forColor, thrown_, o.thrownAt, o.thrownIn, struck, o.struckAt, o.struckIn));
}

void Playout::restAfter(BoardRect thr, PuckState (&out)[kPucks]) const {
    const Heading heading = headingOf(thr);
    double bound = 0.0;
    const int struck = firstInPath(thr.origin, heading.u, bound);
    const Outcome o = outcomeOf(thr.origin, heading, struck, bound);
    for (int i = 0; i < kPucks; ++i) {
        out[i] = pucks_[i];
        out[i].velocity = BoardPoint{0.0f, 0.0f};
    }
    out[thrown_].location = o.thrownAt;
    out[thrown_].status = o.thrownIn ? PuckStatus::InPlay : PuckStatus::Removed;
    if (struck >= 0) {
        out[struck].location = o.struckAt;
        out[struck].status = o.struckIn ? PuckStatus::InPlay : PuckStatus::Removed;
    }
}

// playOut for `n` throws when no resting puck moves: a struck puck's
// velocity is then zero whether or not a play-out struck it before, so the
// play-outs do not depend on their order, and run side by side in a loop
// with playOut's arithmetic step for step, both of its outcomes worked out
// and one chosen; then the scores, in order.
double Playout::playOutStill(const BoardRect* throws, const Heading* headings, int n,
                             const int* struck, const double* bound, PuckColor forColor) {
    const double f = friction_;
    const double e = elasticity_;
    float lx[kBatch];
    float ly[kBatch];
    float ux[kBatch];
    float uy[kBatch];
    float px[kBatch];  // the struck puck, or (0, 0) when there is none
    float py[kBatch];
    float vx[kBatch];
    float vy[kBatch];
    double hits[kBatch];  // 1: the throw reaches the struck puck
    for (int i = 0; i < n; ++i) {
        lx[i] = throws[i].origin.x;
        ly[i] = throws[i].origin.y;
        ux[i] = headings[i].u.x;
        uy[i] = headings[i].u.y;
        const PuckState target = struck[i] < 0 ? PuckState{} : pucks_[struck[i]];
        px[i] = target.location.x;
        py[i] = target.location.y;
        vx[i] = target.velocity.x;
        vy[i] = target.velocity.y;
        hits[i] = struck[i] < 0 || headings[i].stop < bound[i] ? 0.0 : 1.0;
        if (struck[i] >= 0) {
            struck_ |= 1u << struck[i];
        }
    }
    float thrownX[kBatch];
    float thrownY[kBatch];
    double thrownIn[kBatch];
    float struckX[kBatch];
    float struckY[kBatch];
    double struckIn[kBatch];
    for (int i = 0; i < n; ++i) {
        const double speed = headings[i].speed;
        const double stop = headings[i].stop;
        const double b = bound[i];
        // Short of the struck puck, or none in the path.
        const float restX = lx[i] + static_cast<float>(static_cast<double>(ux[i]) * stop);
        const float restY = ly[i] + static_cast<float>(static_cast<double>(uy[i]) * stop);
        // At the contact.
        const float cx = lx[i] + static_cast<float>(static_cast<double>(ux[i]) * b);
        const float cy = ly[i] + static_cast<float>(static_cast<double>(uy[i]) * b);
        const double leftSq = speed * speed + (b * (-2.0)) * f;
        const double left = std::sqrt(leftSq > 0.0 ? leftSq : 0.0);  // +0 as playOut's
        float ax = static_cast<float>(static_cast<double>(ux[i]) * left);
        float ay = static_cast<float>(static_cast<double>(uy[i]) * left);
        // startedVelocity
        {
            const float sq = ax * ax + ay * ay;
            const bool started =
                allOf(std::isfinite(ax), std::isfinite(ay), sq > 0.0f, std::isfinite(sq));
            ax = started ? ax + 0.0f : 0.0f;
            ay = started ? ay + 0.0f : 0.0f;
        }
        // contactVelocities
        const float dx = cx - px[i];
        const float dy = cy - py[i];
        const double m = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        const float nx = m == 0.0 ? 0.0f : static_cast<float>(static_cast<double>(dx) / m);
        const float ny = m == 0.0 ? 0.0f : static_cast<float>(static_cast<double>(dy) / m);
        const float tx = -ny;
        const float ty = nx;
        const double aN = static_cast<double>(ax * nx + ay * ny);
        const double aT = static_cast<double>(ax * tx + ay * ty);
        const double bN = static_cast<double>(vx[i] * nx + vy[i] * ny);
        const double bT = static_cast<double>(vx[i] * tx + vy[i] * ty);
        const double aN2 = bN * e + aN * (1 - e);
        const double bN2 = aN * e + bN * (1 - e);
        float vAx = static_cast<float>(static_cast<double>(nx) * aN2) +
                    static_cast<float>(static_cast<double>(tx) * aT);
        float vAy = static_cast<float>(static_cast<double>(ny) * aN2) +
                    static_cast<float>(static_cast<double>(ty) * aT);
        float vBx = static_cast<float>(static_cast<double>(nx) * bN2) +
                    static_cast<float>(static_cast<double>(tx) * bT);
        float vBy = static_cast<float>(static_cast<double>(ny) * bN2) +
                    static_cast<float>(static_cast<double>(ty) * bT);
        // startedVelocity, then the slide to rest
        {
            const float sq = vAx * vAx + vAy * vAy;
            const bool started =
                allOf(std::isfinite(vAx), std::isfinite(vAy), sq > 0.0f, std::isfinite(sq));
            vAx = started ? vAx + 0.0f : 0.0f;
            vAy = started ? vAy + 0.0f : 0.0f;
        }
        {
            const float sq = vBx * vBx + vBy * vBy;
            const bool started =
                allOf(std::isfinite(vBx), std::isfinite(vBy), sq > 0.0f, std::isfinite(sq));
            vBx = started ? vBx + 0.0f : 0.0f;
            vBy = started ? vBy + 0.0f : 0.0f;
        }
        const double sA = std::sqrt(static_cast<double>(vAx * vAx + vAy * vAy));
        const float dirAx = sA == 0.0 ? 0.0f : static_cast<float>(static_cast<double>(vAx) / sA);
        const float dirAy = sA == 0.0 ? 0.0f : static_cast<float>(static_cast<double>(vAy) / sA);
        const double tA = sA / f;
        const double travelA = (tA * (tA * (-f))) * 0.5 + sA * tA;
        const float slidX = cx + static_cast<float>(static_cast<double>(dirAx) * travelA);
        const float slidY = cy + static_cast<float>(static_cast<double>(dirAy) * travelA);
        const double sB = std::sqrt(static_cast<double>(vBx * vBx + vBy * vBy));
        const float dirBx = sB == 0.0 ? 0.0f : static_cast<float>(static_cast<double>(vBx) / sB);
        const float dirBy = sB == 0.0 ? 0.0f : static_cast<float>(static_cast<double>(vBy) / sB);
        const double tB = sB / f;
        const double travelB = (tB * (tB * (-f))) * 0.5 + sB * tB;
        const float knockedX = px[i] + static_cast<float>(static_cast<double>(dirBx) * travelB);
        const float knockedY = py[i] + static_cast<float>(static_cast<double>(dirBy) * travelB);
        const bool hit = hits[i] != 0.0;
        thrownX[i] = hit ? slidX : restX;
        thrownY[i] = hit ? slidY : restY;
        struckX[i] = hit ? knockedX : px[i];
        struckY[i] = hit ? knockedY : py[i];
        // restsInPlay
        const double tX = static_cast<double>(thrownX[i]);
        const double tY = static_cast<double>(thrownY[i]);
        const double sX = static_cast<double>(struckX[i]);
        const double sY = static_cast<double>(struckY[i]);
        const bool thrownOff = (tX < 0) | (tX > 1.0) | (tY < 0) | (tY > rules::kFoulLine);
        const bool struckOff = (sX < 0) | (sX > 1.0) | (sY < 0) | (sY > rules::kFoulLine);
        thrownIn[i] = thrownOff ? 0.0 : 1.0;
        struckIn[i] = (hit & struckOff) ? 0.0 : 1.0;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += static_cast<double>(
            scoreFor(forColor, thrown_, BoardPoint{thrownX[i], thrownY[i]}, thrownIn[i] != 0.0,
                     struck[i], BoardPoint{struckX[i], struckY[i]}, struckIn[i] != 0.0));
    }
    return sum;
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
        const Side& side = sides_[c];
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
    // The larger front (fmax's, to the sign of a zero, which no comparison
    // below tells apart; neither is NaN).
    const double limit = blueFront < redFront ? redFront : blueFront;
    const int lead = static_cast<int>(leader);
    int points = 0;
    if (thrownIn && thrownSide == lead && thrownY <= limit) {
        points += zonePoints(thrownY);
    }
    if (struckIndex >= 0 && struckIn && static_cast<int>(pucks_[struckIndex].color) == lead &&
        struckY <= limit) {
        points += zonePoints(struckY);
    }
    if (standingListed_) {
        const Standing& standing = standing_[struckIndex + 1][lead];
        for (int n = 0; n < standing.count; ++n) {
            points += standing.y[n] <= limit ? standing.points[n] : 0;
        }
    } else {
        const Side& side = sides_[lead];
        for (int n = 0; n < side.count; ++n) {
            const int i = side.pucks[n];
            if (i != thrownIndex && i != struckIndex && resting_[i] && restingY_[i] <= limit) {
                points += restingPoints_[i];
            }
        }
    }
    return leader == forColor ? points : -points;
}

}  // namespace pucklane
