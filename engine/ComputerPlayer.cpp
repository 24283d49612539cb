#include "ComputerPlayer.h"

#include <algorithm>

#include "PointMath.h"
#include "Rules.h"

namespace pucklane {

namespace {

constexpr double kTargetXs[14] = {0.05, 0.12, 0.19, 0.26, 0.33, 0.4,  0.47,
                                  0.53, 0.6,  0.67, 0.74, 0.81, 0.88, 0.95};
constexpr double kTargetYs[8] = {-5.0, 0.05, 0.1, 0.2, 0.4, 0.7, 1.0, 2.0};

// The champion's budgets.
// The champion's budgets, in play-outs: about 5,600 for the grid, then
// 24 x 16 rest states met by 112 x 4 replies (about 172,000), or on the
// round's last throw 24 candidates x 400 draws.
constexpr int kCandidates = 24;    // best one-throw plans searched deeper
constexpr int kOwnSamples = 16;    // noisy rest states of each
constexpr int kReplySamples = 4;   // noisy throws of each reply plan
constexpr int kLastSamples = 400;  // draws of each candidate on the round's last throw
constexpr int kLastCandidates = 24;

// The largest sum of `samples` throws in a run, over every run of `throws`.
double strongestRun(Playout& playout, const std::vector<BoardRect>& throws, int samples,
                    PuckColor color) {
    double strongest = -1e300;
    const int runs = static_cast<int>(throws.size()) / samples;
    for (int r = 0; r < runs; ++r) {
        strongest = std::max(
            strongest, playout.sumOfThrows(throws.data() + static_cast<std::size_t>(r * samples),
                                           samples, color));
    }
    return strongest;
}

// The deeper search pays on the throws of the side that opened the round
// (which must guard against the answers of the side that throws last), but
// its first, and on the round's last throw; the side that throws last plays
// its earlier throws for the stand now, as the slider's end does.
bool searchesDeeper(int puckNum) {
    return (puckNum > 0 && puckNum % 2 == 0) || puckNum == 7;
}

BoardRect planAt(double launchX, double height, double x, double y) {
    BoardRect plan;
    plan.origin = BoardPoint{static_cast<float>(launchX * 0.8 + 0.1),
                             static_cast<float>(height - rules::kStartInset)};
    plan.size = BoardSize{static_cast<float>(x), static_cast<float>(y)};
    return plan;
}

}  // namespace

ComputerPlayer::ComputerPlayer(const Match& match, RandomGenerator& random, double skill,
                               bool champion, double opponentSkill)
    : match_(match),
      random_(random),
      skill_(skill),
      champion_(champion),
      opponentSkill_(opponentSkill) {}

ComputerPlayer::Choice ComputerPlayer::choose(const Match& match, RandomGenerator& random,
                                              double skill, bool champion, double opponentSkill) {
    ComputerPlayer player(match, random, skill, champion, opponentSkill);
    return player.finish();
}

// The slider's search: plans aimed at a grid of targets, each valued by the
// mean of fifty noisy play-outs on a copy of the pucks.
BoardRect ComputerPlayer::searchOneThrow(std::vector<Scored>* all) {
    const PuckColor color = match_.whoseTurn();
    Playout playout(match_);
    const double f = match_.friction();
    const double height = match_.boardHeight();

    const double k = noise(skill_);
    double best = -100.0;
    const bool strong = !(skill_ < 0.8);
    BoardRect bestPlan{};
    BoardRect throws[kMaxNoisyThrows];  // each plan's, all of them drawn anew

    for (double x : kTargetXs) {
        for (int j = 0; j < 8; ++j) {
            const bool alwaysTried = j == 0 || (j == 1 && strong);
            if (all == nullptr && !alwaysTried && unif01(random_) < 0.75) {
                continue;
            }
            const BoardRect plan = planAt(unif01(random_), height, x, kTargetYs[j]);
            noisyThrows(random_, plan, k, f, height, throws, kMaxNoisyThrows);
            const double sum = playout.sumOfThrows(throws, kMaxNoisyThrows, color);
            spent_ += kMaxNoisyThrows;
            const double r = unif01(random_);
            const double score = sum / 50.0 + r * 0.01;
            if (all != nullptr) {
                all->push_back(Scored{plan, score});
            }
            if (score > best) {
                best = score;
                bestPlan = plan;
            }
        }
    }
    struck_ = playout.struck();
    return bestPlan;
}

void ComputerPlayer::beginDeeper() {
    std::vector<Scored> all;
    best_ = searchOneThrow(&all);
    std::stable_sort(all.begin(), all.end(),
                     [](const Scored& a, const Scored& b) { return a.score > b.score; });
    lastThrow_ = match_.puckNum() >= 7;
    const double k = noise(skill_);
    const double f = match_.friction();
    const double height = match_.boardHeight();
    const int candidates = lastThrow_ ? kLastCandidates : kCandidates;
    const std::ptrdiff_t kept =
        std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(all.size()), candidates);
    candidates_.assign(all.begin(), all.begin() + kept);
    value_.assign(candidates_.size(), 0.0);

    // The same draws for every candidate, so that they differ by their plans.
    const int own = lastThrow_ ? kLastSamples : kOwnSamples;
    ownNoise_.clear();
    for (int n = 0; n < own; ++n) {
        ownNoise_.push_back(gaussianPoint(random_, 0, 0.1 * k, 0, 0.05 * k));
        ownNoise_.push_back(gaussianPoint(random_, 0, 0.5 * k, 0, 1.5 * k));
    }
    if (lastThrow_) {
        return;
    }
    Match next = match_;
    next.advanceTurn();
    opponentPuck_ = next.activePuckIndex();

    // The replies: every target of the grid from the middle of the start
    // line, thrown at the opponent's skill; the same throws for every rest
    // state.
    const double kr = noise(opponentSkill_);
    replySamples_ = kReplySamples;
    replies_.clear();
    BoardRect throws[kMaxNoisyThrows];
    for (double x : kTargetXs) {
        for (double y : kTargetYs) {
            const BoardRect plan = planAt(0.5, height, x, y);
            noisyThrows(random_, plan, kr, f, height, throws, kReplySamples);
            replies_.insert(replies_.end(), throws, throws + kReplySamples);
        }
    }
}

void ComputerPlayer::replyTo(int candidate, int sample) {
    const double f = match_.friction();
    const double height = match_.boardHeight();
    const PuckColor color = match_.whoseTurn();
    const BoardRect plan = candidates_[static_cast<std::size_t>(candidate)].plan;
    if (lastThrow_) {
        // No reply: the play-outs are the round's outcome.
        Playout playout(match_);
        BoardRect throws[kMaxNoisyThrows];
        int n = 0;
        double sum = 0.0;
        for (std::size_t i = 0; i < ownNoise_.size(); i += 2) {
            throws[n++] = noisyThrowFrom(plan, ownNoise_[i], ownNoise_[i + 1], f, height);
            if (n == kMaxNoisyThrows || i + 2 == ownNoise_.size()) {
                sum += playout.sumOfThrows(throws, n, color);
                spent_ += n;
                n = 0;
            }
        }
        value_[static_cast<std::size_t>(candidate)] = sum;
        return;
    }
    const std::size_t at = 2 * static_cast<std::size_t>(sample);
    const BoardRect thr = noisyThrowFrom(plan, ownNoise_[at], ownNoise_[at + 1], f, height);
    PuckState rest[Playout::kPucks];
    Playout(match_).restAfter(thr, rest);
    rest[opponentPuck_].status = PuckStatus::InPlay;
    const PuckColor other = color == PuckColor::Blue ? PuckColor::Red : PuckColor::Blue;
    Playout answer(rest, opponentPuck_, f, match_.elasticity());
    const double strongest = strongestRun(answer, replies_, replySamples_, other);
    spent_ += 1 + static_cast<long>(replies_.size());
    value_[static_cast<std::size_t>(candidate)] -= strongest / replySamples_;
}

bool ComputerPlayer::step(long playouts) {
    if (done_) {
        return true;
    }
    const long until = spent_ + playouts;
    if (!begun_) {
        begun_ = true;
        if (!champion_ || !searchesDeeper(match_.puckNum())) {
            best_ = searchOneThrow(nullptr);
            done_ = true;
            return true;
        }
        beginDeeper();
    }
    const int perCandidate = lastThrow_ ? 1 : static_cast<int>(ownNoise_.size() / 2);
    const int parts = static_cast<int>(candidates_.size()) * perCandidate;
    while (next_ < parts && spent_ < until) {
        replyTo(next_ / perCandidate, next_ % perCandidate);
        ++next_;
    }
    if (next_ < parts) {
        return false;
    }
    double best = -1e300;
    for (std::size_t c = 0; c < candidates_.size(); ++c) {
        if (value_[c] > best) {
            best = value_[c];
            best_ = candidates_[c].plan;
        }
    }
    done_ = true;
    return true;
}

void ComputerPlayer::Choice::applyTo(Match& match) const {
    for (int i = 0; i < Playout::kPucks; ++i) {
        if ((struck & (1u << i)) != 0) {
            match.puck(i).setVelocity(BoardPoint{0.0f, 0.0f});
        }
    }
    PuckBody& thrown = match.puck(match.activePuckIndex());
    thrown.setLocation(thr.origin);
    thrown.setVelocity(pointFromSize(thr.size));
}

ComputerPlayer::Choice ComputerPlayer::finish() {
    while (!step(1L << 40)) {
    }
    Choice choice;
    choice.thr = noisyThrow(random_, best_, noise(skill_), match_.friction(), match_.boardHeight());
    choice.struck = struck_;
    return choice;
}

}  // namespace pucklane
