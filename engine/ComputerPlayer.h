#pragma once

#include <cstdint>
#include <vector>

#include "Match.h"
#include "Playout.h"
#include "RandomGenerator.h"
#include "Types.h"

namespace pucklane {

// The computer's choice of throw in a match, drawn from a generator.
//
// Every skill of the slider plans aimed throws at a grid of targets, values
// each by the mean of fifty noisy play-outs of it where the pucks stand now,
// and throws the best plan with its own noise. The champion, with the hands
// of the slider's end, adds a search one throw deeper on the throws of the
// side that opened the round (but its first): its best plans' noisy rest
// states, each met with the opponent's strongest answers (drawn once per
// turn and reused for every rest state), valued by the round as the reply
// leaves it; the round's last throw is valued by its outcome over more
// draws, the same for every candidate. The search stops on
// a count of play-outs, never on time, so a seed chooses the same throw
// wherever it runs, in one go or in slices.
class ComputerPlayer {
  public:
    // The slider's end: the champion's hands and a person's assumed ones.
    static constexpr double kStrongestSkill = 0.99;

    struct Choice {
        BoardRect thr{};  // origin: launch point, size: launch velocity
        // Bit i: a play-out of the search found puck i first in its path (the
        // board sets those pucks at rest anew).
        std::uint32_t struck = 0;

        // The throw made in `match`: the struck pucks set at rest anew where
        // they lie (which keeps every seeded match the same to the bit), the
        // active puck placed and launched. Refusals are the caller's to check.
        void applyTo(Match& match) const;
    };

    // A search of the active puck's throw in `match` (which must outlive the
    // search) at `skill` (0.001 .. 0.99, the hands' accuracy), drawing from
    // `random`; `champion` adds the deeper search, the opponent throwing at
    // `opponentSkill`.
    ComputerPlayer(const Match& match, RandomGenerator& random, double skill, bool champion = false,
                   double opponentSkill = kStrongestSkill);

    // Runs the search on until at least `playouts` more play-outs are spent
    // (a part once begun is finished); true once it is done.
    bool step(long playouts);
    // The throw: the search run to its end, then the final noisy draw.
    Choice finish();
    // Play-outs spent so far.
    long spent() const { return spent_; }

    // The whole search in one go.
    static Choice choose(const Match& match, RandomGenerator& random, double skill,
                         bool champion = false, double opponentSkill = kStrongestSkill);

    // --- The draws (public for their tests) ---
    // next() / 2147483647.0: in [0, 1], both ends possible.
    static double unif01(RandomGenerator& random) { return RandomGenerator::toUnit(random.next()); }
    // One normal draw per axis by the polar method; at least two uniform draws.
    static BoardPoint gaussianPoint(RandomGenerator& random, double muX, double sigmaX, double muY,
                                    double sigmaY);
    // Plan (origin: launch point, size: aiming target) spoiled with noise of
    // level k, as a throw on a board of `height` with `friction`.
    static BoardRect noisyThrow(RandomGenerator& random, BoardRect plan, double noise,
                                double friction, double height);
    // `count` (at most kMaxNoisyThrows) noisy throws of one plan, drawn as
    // `count` calls of noisyThrow in turn draw them, in bulk.
    static constexpr int kMaxNoisyThrows = 50;
    static void noisyThrows(RandomGenerator& random, BoardRect plan, double noise, double friction,
                            double height, BoardRect* out, int count);
    // The throw of a plan given its launch and target draws.
    static BoardRect noisyThrowFrom(BoardRect plan, BoardPoint g1, BoardPoint g2, double friction,
                                    double height);

  private:
    struct Scored {
        BoardRect plan{};
        double score = 0.0;
    };
    // The slider's one-throw search: the best plan (every plan's score in
    // `all` when given).
    BoardRect searchOneThrow(std::vector<Scored>* all);
    void beginDeeper();
    // One candidate's rest state met by the opponent's replies.
    void replyTo(int candidate, int sample);
    double noise(double skill) const { return 1.2 * (1.0 - skill) + 0.01; }

    const Match& match_;
    RandomGenerator& random_;
    double skill_;
    bool champion_;
    double opponentSkill_;
    long spent_ = 0;
    bool begun_ = false;
    bool done_ = false;
    BoardRect best_{};
    std::uint32_t struck_ = 0;

    // The deeper search's state.
    bool lastThrow_ = false;
    int opponentPuck_ = -1;
    std::vector<Scored> candidates_;
    std::vector<BoardPoint> ownNoise_;  // launch and target draws, in pairs
    std::vector<BoardRect> replies_;    // every reply plan's noisy throws, in runs
    int replySamples_ = 0;
    std::vector<double> value_;  // by candidate: the sum over its rest states
    int next_ = 0;               // the next (candidate, sample) part
};

}  // namespace pucklane
