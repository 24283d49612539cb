#include <cmath>

#include "Match.h"
#include "Rules.h"

namespace pucklane {

// The board's edges: bumpers turn pucks back, or pucks leave play.

void Match::applyEdges(MatchEvents* events) {
    const double f = friction();
    for (int i = 0; i < kPucks; ++i) {
        PuckBody& p = puck(i);
        if (p.status() != PuckStatus::InPlay) {
            continue;
        }
        const BoardPoint at = p.location();
        const double x = static_cast<double>(at.x);
        const double y = static_cast<double>(at.y);
        if (bumpersOn()) {
            BoardPoint v = p.velocity(f);
            const BoardPoint before = v;
            if (x < 0) {
                v.x = std::fabs(v.x);
                p.setVelocity(v);
            }
            if (x > 1) {
                v.x = -std::fabs(v.x);
                p.setVelocity(v);
            }
            if (y < 0) {
                v.y = std::fabs(v.y);
                p.setVelocity(v);
            }
            if (y > boardHeight()) {
                v.y = -std::fabs(v.y);
                p.setVelocity(v);
            }
            if (events != nullptr) {
                reportBounces(*events, i, at, before);
            }
        } else if (x < 0 || x > 1 || y < 0 || y > boardHeight()) {
            const BoardPoint dir = p.unitDir();
            p.setStatus(PuckStatus::Removed);
            if (events != nullptr) {
                reportExit(*events, i, at, dir);
            }
        }
    }
}

// A bounce is reported only for a component that was heading out: a puck
// still beyond an edge on its way back in is not turned again.
void Match::reportBounces(MatchEvents& events, int index, BoardPoint p, BoardPoint v) const {
    const struct {
        bool beyond;
        double outward;  // the velocity component away from the board
        BoardEdge edge;
    } edges[] = {
        {p.x < 0, -static_cast<double>(v.x), BoardEdge::Left},
        {p.x > 1, static_cast<double>(v.x), BoardEdge::Right},
        {p.y < 0, -static_cast<double>(v.y), BoardEdge::Far},
        {static_cast<double>(p.y) > boardHeight(), static_cast<double>(v.y), BoardEdge::Near},
    };
    for (const auto& e : edges) {
        if (e.beyond && e.outward > 0.0) {
            events.bumperBounced(index, e.edge, e.outward);
        }
    }
}

// The crossing is found by going back along the puck's line of motion to
// the edge it crossed first (the one furthest back along that line).
void Match::reportExit(MatchEvents& events, int index, BoardPoint p, BoardPoint dir) const {
    const double x = static_cast<double>(p.x);
    const double y = static_cast<double>(p.y);
    const double ux = static_cast<double>(dir.x);
    const double uy = static_cast<double>(dir.y);
    const double h = boardHeight();
    const struct {
        bool beyond;
        double overshoot;  // distance beyond the edge, across it
        double along;      // the unit direction's component across the edge
        BoardEdge edge;
    } edges[] = {
        {x < 0, -x, -ux, BoardEdge::Left},
        {x > 1, x - 1, ux, BoardEdge::Right},
        {y < 0, -y, -uy, BoardEdge::Far},
        {y > h, y - h, uy, BoardEdge::Near},
    };
    BoardEdge edge = BoardEdge::Left;
    double back = -1.0;
    bool alongPath = false;
    for (const auto& e : edges) {
        if (!e.beyond) {
            continue;
        }
        // A puck not moving across the edge (set there at rest) is taken to
        // have crossed straight over it.
        const bool moving = e.along > 0.0;
        const double t = moving ? e.overshoot / e.along : e.overshoot;
        if (t > back) {
            back = t;
            edge = e.edge;
            alongPath = moving && std::isfinite(t);
        }
    }
    const double cx = alongPath ? x - ux * back : x;
    const double cy = alongPath ? y - uy * back : y;
    const BoardPoint where{static_cast<float>(std::fmin(1.0, std::fmax(0.0, cx))),
                           static_cast<float>(std::fmin(h, std::fmax(0.0, cy)))};
    events.puckLeftBoard(index, edge, where);
}

}  // namespace pucklane
