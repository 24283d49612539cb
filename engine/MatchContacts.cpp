#include <bit>
#include <cmath>

#include "Collision.h"
#include "Match.h"
#include "Rules.h"

namespace pucklane {

namespace {

// Contacts resolved in a row without consuming any time before the loop
// treats the pucks involved as resting against each other. Play never comes
// near it; it only bounds a loop that would otherwise not end.
constexpr int kZeroTimeContactBudget = 1000;

}  // namespace

// The contact solver: contacts found by bisection in time and resolved
// just before they happen.

// The first pair, in order (bit i * 8 + j stands for the pair (i, j)), whose
// pucks touch.
Match::ContactPair Match::findContactAmong(std::uint64_t candidates) const {
    for (std::uint64_t left = candidates; left != 0; left &= left - 1) {
        const int bit = std::countr_zero(left);
        const BoardPoint a = puck(bit >> 3).location();
        const BoardPoint b = puck(bit & 7).location();
        const double dx = static_cast<double>(a.x - b.x);
        const double dy = static_cast<double>(a.y - b.y);
        if (dx * dx + dy * dy < rules::kContactDistanceSq) {
            return ContactPair{bit >> 3, bit & 7};
        }
    }
    return ContactPair{};
}

std::uint64_t Match::pairsOf(bool (*counts)(const PuckBody&, double), double f) const {
    unsigned inPlay = 0;
    unsigned counted = 0;
    for (int i = 0; i < kPucks; ++i) {
        const PuckBody& p = puck(i);
        if (p.status() != PuckStatus::InPlay) continue;
        inPlay |= 1u << i;
        if (counts(p, f)) counted |= 1u << i;
    }
    std::uint64_t pairs = 0;
    for (int i = 0; i < kPucks; ++i) {
        if ((inPlay & (1u << i)) == 0) continue;
        const unsigned above = 0xffu & ~((2u << i) - 1u);
        const unsigned partners = ((counted & (1u << i)) != 0 ? inPlay : counted) & above;
        pairs |= static_cast<std::uint64_t>(partners) << (i * 8);
    }
    return pairs;
}

std::uint64_t Match::pairsThatMayMeet(double f) const {
    return pairsOf([](const PuckBody& p, double friction) { return !p.restsWith(friction); }, f);
}

BoardPoint Match::anyCollisions() const {
    const ContactPair c =
        findContactAmong(pairsOf([](const PuckBody&, double) { return true; }, friction()));
    return BoardPoint{static_cast<float>(c.i), static_cast<float>(c.j)};
}

void Match::collidePucks(int a, int b) {
    PuckBody& pa = puck(a);
    PuckBody& pb = puck(b);
    const double f = friction();
    BoardPoint va;
    BoardPoint vb;
    contactVelocities(pa.location(), pa.velocity(f), pb.location(), pb.velocity(f), elasticity(),
                      va, vb);
    pa.setVelocity(va);
    pb.setVelocity(vb);
}

// Pairs that already overlap and are not closing. They are left out of the
// contact test: colliding them again would only turn them back toward each
// other, and letting them answer first would hide every other contact.
// Play resolves contacts before pucks overlap, so in play this set is empty.
std::uint64_t Match::overlappingNotClosing(std::uint64_t candidates) const {
    const double f = friction();
    std::uint64_t pairs = 0;
    for (std::uint64_t left = candidates; left != 0; left &= left - 1) {
        const int bit = std::countr_zero(left);
        const PuckBody& a = puck(bit >> 3);
        const PuckBody& b = puck(bit & 7);
        const BoardPoint pa = a.location();
        const BoardPoint pb = b.location();
        const double dx = static_cast<double>(pa.x - pb.x);
        const double dy = static_cast<double>(pa.y - pb.y);
        if (dx * dx + dy * dy >= rules::kContactDistanceSq) {
            continue;
        }
        const BoardPoint va = a.velocity(f);
        const BoardPoint vb = b.velocity(f);
        const double closing =
            (static_cast<double>(va.x) - vb.x) * dx + (static_cast<double>(va.y) - vb.y) * dy;
        if (closing >= 0.0) {
            pairs |= std::uint64_t{1} << bit;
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
void Match::advanceWithContacts(double dt, MatchEvents* events) {
    const double f = friction();
    double remaining = dt;
    std::uint64_t resting = 0;        // pairs set aside until time moves on
    std::uint64_t zeroTimePairs = 0;  // pairs met since time last moved on
    int zeroTimeRun = 0;
    int lastZeroPair = -1;
    while (remaining > 0) {
        // Two pucks at rest stay where they are while time moves on from
        // here: if they overlap they are not closing, and left out, so they
        // are not tested at all.
        const std::uint64_t mayMeet = pairsThatMayMeet(f);
        const std::uint64_t tested = mayMeet & ~(resting | overlappingNotClosing(mayMeet));
        advanceTime(remaining);
        ContactPair c = findContactAmong(tested);
        if (c.i < 0) {
            remaining = 0;
            break;
        }
        double lo = 0.0;
        double hi = remaining;
        double cur = remaining;
        while (hi - lo > rules::kContactTolerance) {
            const double mid = (lo + hi) * 0.5;
            advanceTime(mid - cur);
            cur = mid;
            const ContactPair probe = findContactAmong(tested);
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
        const BoardPoint va = puck(i).velocity(f);
        const BoardPoint vb = puck(j).velocity(f);
        collidePucks(i, j);
        if (events != nullptr) {
            reportContact(*events, i, j, va, vb);
        }

        if (cur > 0.0) {
            resting = 0;
            zeroTimePairs = 0;
            zeroTimeRun = 0;
            lastZeroPair = -1;
        } else {
            const int pair = i * 8 + j;
            const bool unchanged =
                sameBits(puck(i).velocity(f), va) && sameBits(puck(j).velocity(f), vb);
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

void Match::reportContact(MatchEvents& events, int i, int j, BoardPoint va, BoardPoint vb) const {
    const BoardPoint pa = puck(i).location();
    const BoardPoint pb = puck(j).location();
    const double dx = static_cast<double>(pa.x) - static_cast<double>(pb.x);
    const double dy = static_cast<double>(pa.y) - static_cast<double>(pb.y);
    const double d = std::sqrt(dx * dx + dy * dy);
    double approach = 0.0;
    if (d > 0.0) {
        const double rvx = static_cast<double>(va.x) - static_cast<double>(vb.x);
        const double rvy = static_cast<double>(va.y) - static_cast<double>(vb.y);
        approach = -(rvx * dx + rvy * dy) / d;
    }
    events.pucksCollided(i, j, approach);
}

}  // namespace pucklane
