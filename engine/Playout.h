#pragma once

#include <cstdint>

#include "Types.h"

namespace pucklane {

class Match;

// One puck as the computer player's play-outs see it: plain values.
struct PuckState {
    BoardPoint location;
    BoardPoint velocity;
    PuckStatus status = PuckStatus::Waiting;
    PuckColor color = PuckColor::Blue;
};

// Closed-form play-outs of candidate throws on a copy of the eight pucks:
// the throw slides straight, strikes at most the first puck in its path, and
// both come to rest by friction alone. Nothing outside is read or changed, so
// a search can try thousands of throws on one copy.
class Playout {
  public:
    static constexpr int kPucks = 8;

    // `thrown`: index of the puck being thrown; friction in board units per
    // second squared; elasticity 0.51 .. 1.
    Playout(const PuckState (&pucks)[kPucks], int thrown, double friction, double elasticity);
    // The pucks of `match` as they stand, its active puck thrown.
    explicit Playout(const Match& match);

    // Value for `forColor` of the throw (origin: launch point, size: launch
    // velocity): its round score minus the opponent's where the play-out
    // leaves the pucks.
    double evaluateThrow(BoardRect thr, PuckColor forColor);
    // The sum of the values of `count` throws, played out in order.
    double sumOfThrows(const BoardRect* throws, int count, PuckColor forColor);

    // Bit i set: some play-out found puck i first in its path. Its velocity
    // counts as zero from then on, as a puck the search strikes is set at
    // rest anew where it lies.
    std::uint32_t struck() const { return struck_; }

    // Where the throw leaves the eight pucks, every one at rest: the thrown
    // and the struck puck where the play-out has them (out of play off the
    // scoring area), the others as they lie. struck() is not changed.
    void restAfter(BoardRect thr, PuckState (&out)[kPucks]) const;

  private:
    static constexpr int kBatch = 64;
    // A throw's direction, speed and stopping distance.
    struct Heading {
        BoardPoint u;
        double speed = 0.0;
        double stop = 0.0;
    };
    Heading headingOf(BoardRect thr) const;
    // The first resting puck in the path of a throw from `launch` along `u`
    // (-1: none) and the travel to its contact; searchPaths does the same for
    // `n` throws at once, puck by puck, with no branch to mispredict.
    int firstInPath(BoardPoint launch, BoardPoint u, double& bound) const;
    void searchPaths(const BoardRect* throws, const Heading* headings, int n, int* struck,
                     double* bound) const;
    // Where a play-out leaves the thrown puck and the one it strikes (-1: none).
    struct Outcome {
        BoardPoint thrownAt;
        bool thrownIn = true;
        int struck = -1;
        BoardPoint struckAt;
        bool struckIn = true;
    };
    Outcome outcomeOf(BoardPoint launch, const Heading& heading, int struck, double bound) const;
    double playOut(BoardPoint launch, const Heading& heading, int struck, double bound,
                   PuckColor forColor);
    double playOutStill(const BoardRect* throws, const Heading* headings, int n, const int* struck,
                        const double* bound, PuckColor forColor);
    int scoreFor(PuckColor forColor, int thrownIndex, BoardPoint thrownAt, bool thrownIn,
                 int struckIndex, BoardPoint struckAt, bool struckIn) const;

    // A side's pucks, and the nearest and second nearest y to the far end
    // among those in play other than the thrown one (1000 when there are
    // none).
    struct Side {
        int pucks[kPucks] = {};
        int count = 0;
        int first = -1;
        double firstY = 1000.0;
        double secondY = 1000.0;
    };

    PuckState pucks_[kPucks];
    bool resting_[kPucks];          // in play and not the thrown puck
    int restingList_[kPucks] = {};  // their indices, in list order
    int restingCount_ = 0;
    bool still_ = true;  // every resting puck's velocity is (+0, +0)
    double restingY_[kPucks];
    int restingPoints_[kPucks];  // zone points at restingY_
    Side sides_[2];              // by PuckColor
    // A side's resting pucks but the struck one, their y and zone points;
    // listed by listStanding (a single play-out spares the work).
    struct Standing {
        double y[kPucks];
        int points[kPucks];
        int count;
    };
    Standing standing_[kPucks + 1][2];  // by struck index + 1, PuckColor
    Heading headings_[kBatch];          // sumOfThrows's: zeroed once here, not per batch
    bool standingListed_ = false;
    void listStanding();
    int thrown_;
    double friction_;
    double elasticity_;
    std::uint32_t struck_ = 0;
};

}  // namespace pucklane
