#include <cmath>

#include "Board.h"
#include "BoardDetail.h"

namespace pucklane {

using detail::kContactDistanceSq;
using detail::kContactTolerance;

namespace {

// Contacts resolved in a row without consuming any time before the loop
// treats the pucks involved as resting against each other. Play never comes
// near it; it only bounds a loop that would otherwise not end.
constexpr int kZeroTimeContactBudget = 1000;

bool sameBits(BoardPoint a, BoardPoint b) {
    // Bitwise, so that -0.0 and 0.0 count as different states.
    return std::signbit(a.x) == std::signbit(b.x) && std::signbit(a.y) == std::signbit(b.y) &&
           a.x == b.x && a.y == b.y;
}

}  // namespace

// The contact solver

Board::ContactPair Board::findContact(std::uint64_t excluded) const {
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        for (std::size_t j = i + 1; j < allPuckPtrs_.size(); ++j) {
            const Puck& a = *allPuckPtrs_[i];
            const Puck& b = *allPuckPtrs_[j];
            if (a.status() != PuckStatus::InPlay || b.status() != PuckStatus::InPlay ||
                (excluded & pairBit(static_cast<int>(i), static_cast<int>(j))) != 0) {
                continue;
            }
            const double dx = static_cast<double>(a.getLocation().x - b.getLocation().x);
            const double dy = static_cast<double>(a.getLocation().y - b.getLocation().y);
            if (dx * dx + dy * dy < kContactDistanceSq) {
                return ContactPair{static_cast<int>(i), static_cast<int>(j)};
            }
        }
    }
    return ContactPair{};
}

BoardPoint Board::anyCollisions() const {
    const ContactPair c = findContact(0);
    return BoardPoint{static_cast<float>(c.i), static_cast<float>(c.j)};
}

void detail::contactVelocities(BoardPoint pA, BoardPoint vA, BoardPoint pB, BoardPoint vB, double e,
                               BoardPoint& outA, BoardPoint& outB) {
    const BoardPoint n = Board::normalizePoint(Board::subtractFromPoint(pA, pB));
    const BoardPoint t{-n.y, n.x};
    const double aN = Board::dotProductOfPoint(vA, n);
    const double aT = Board::dotProductOfPoint(vA, t);
    const double bN = Board::dotProductOfPoint(vB, n);
    const double bT = Board::dotProductOfPoint(vB, t);
    const double aN2 = bN * e + aN * (1 - e);
    const double bN2 = aN * e + bN * (1 - e);
    outA = Board::addToPoint(Board::multiplyPoint(n, aN2), Board::multiplyPoint(t, aT));
    outB = Board::addToPoint(Board::multiplyPoint(n, bN2), Board::multiplyPoint(t, bT));
}

void Board::collidePuck(Puck& a, Puck& withPuck) {
    BoardPoint va;
    BoardPoint vb;
    detail::contactVelocities(a.getLocation(), a.getVelocity(), withPuck.getLocation(),
                              withPuck.getVelocity(), elasticity_, va, vb);
    a.setVelocity(va);
    withPuck.setVelocity(vb);
}

void Board::advanceTime(double dt) {
    for (Puck* puck : allPuckPtrs_) {
        if (puck->status() == PuckStatus::InPlay) {
            puck->advanceTime(dt);
        }
    }
}

// Pairs that already overlap and are not closing. They are left out of the
// contact test: colliding them again would only turn them back toward each
// other, and letting them answer first would hide every other contact.
// Play resolves contacts before pucks overlap, so in play this set is empty.
std::uint64_t Board::overlappingNotClosing() const {
    std::uint64_t pairs = 0;
    for (std::size_t i = 0; i < allPuckPtrs_.size(); ++i) {
        for (std::size_t j = i + 1; j < allPuckPtrs_.size(); ++j) {
            const Puck& a = *allPuckPtrs_[i];
            const Puck& b = *allPuckPtrs_[j];
            if (a.status() != PuckStatus::InPlay || b.status() != PuckStatus::InPlay) {
                continue;
            }
            const BoardPoint pa = a.getLocation();
            const BoardPoint pb = b.getLocation();
            const double dx = static_cast<double>(pa.x - pb.x);
            const double dy = static_cast<double>(pa.y - pb.y);
            if (dx * dx + dy * dy >= kContactDistanceSq) {
                continue;
            }
            const BoardPoint va = a.getVelocity();
            const BoardPoint vb = b.getVelocity();
            const double closing =
                (static_cast<double>(va.x) - vb.x) * dx + (static_cast<double>(va.y) - vb.y) * dy;
            if (closing >= 0.0) {
                pairs |= pairBit(static_cast<int>(i), static_cast<int>(j));
            }
        }
    }
    return pairs;
}

// Advances the pucks by dt, resolving each contact just before it happens.
// Contacts are found by bisection in time down to the contact tolerance.
//
// Two guards keep the loop finite where it would otherwise make no progress;
// neither engages while every contact consumes time or changes something:
// - pairs that overlap at the start of a sub-step without closing are not
//   tested (see overlappingNotClosing);
// - pucks pressed together by friction (slow, low-bounce slides) can touch
//   again within the tolerance of every contact, so the contact resolves at
//   the sub-step's start and no time passes. When the same pair comes back
//   at once and the collision no longer changes its velocities, or when
//   contacts have consumed no time kZeroTimeContactBudget times in a row,
//   the pairs involved are taken to rest against each other until time moves
//   on again.
void Board::advanceWithContacts(double dt) {
    double remaining = dt;
    std::uint64_t resting = 0;        // pairs set aside until time moves on
    std::uint64_t zeroTimePairs = 0;  // pairs met since time last moved on
    int zeroTimeRun = 0;
    int lastZeroPair = -1;
    while (remaining > 0) {
        const std::uint64_t excluded = resting | overlappingNotClosing();
        advanceTime(remaining);
        ContactPair c = findContact(excluded);
        if (c.i < 0) {
            remaining = 0;
            break;
        }
        double lo = 0.0;
        double hi = remaining;
        double cur = remaining;
        while (hi - lo > kContactTolerance) {
            const double mid = (lo + hi) * 0.5;
            advanceTime(mid - cur);
            cur = mid;
            const ContactPair probe = findContact(excluded);
            if (probe.i < 0) {
                lo = mid;
            } else {
                hi = mid;
                c = probe;
            }
        }
        if (cur == hi) {
            advanceTime(lo - cur);
            cur = lo;
        }
        const int i = c.i;
        const int j = c.j;
        Puck& a = *allPuckPtrs_[static_cast<std::size_t>(i)];
        Puck& b = *allPuckPtrs_[static_cast<std::size_t>(j)];
        const BoardPoint va = a.getVelocity();
        const BoardPoint vb = b.getVelocity();
        collidePuck(a, b);
        if (!observers_.empty()) {
            reportContact(i, j, va, vb);
        }

        if (cur > 0.0) {
            resting = 0;
            zeroTimePairs = 0;
            zeroTimeRun = 0;
            lastZeroPair = -1;
        } else {
            const int pair = i * 8 + j;
            const bool unchanged = sameBits(a.getVelocity(), va) && sameBits(b.getVelocity(), vb);
            zeroTimePairs |= pairBit(i, j);
            if (pair == lastZeroPair && unchanged) {
                resting |= pairBit(i, j);
            }
            if (++zeroTimeRun >= kZeroTimeContactBudget) {
                resting |= zeroTimePairs;
                zeroTimeRun = 0;
            }
            lastZeroPair = pair;
        }
        remaining = remaining - cur;
    }
}

void Board::reportContact(int i, int j, BoardPoint va, BoardPoint vb) const {
    const BoardPoint pa = allPuckPtrs_[static_cast<std::size_t>(i)]->getLocation();
    const BoardPoint pb = allPuckPtrs_[static_cast<std::size_t>(j)]->getLocation();
    const double dx = static_cast<double>(pa.x) - static_cast<double>(pb.x);
    const double dy = static_cast<double>(pa.y) - static_cast<double>(pb.y);
    const double d = std::sqrt(dx * dx + dy * dy);
    double approach = 0.0;
    if (d > 0.0) {
        const double rvx = static_cast<double>(va.x) - static_cast<double>(vb.x);
        const double rvy = static_cast<double>(va.y) - static_cast<double>(vb.y);
        approach = -(rvx * dx + rvy * dy) / d;
    }
    notify([&](BoardObserver& o) { o.pucksCollided(*this, i, j, approach); });
}

}  // namespace pucklane
