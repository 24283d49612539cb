#include <cmath>

#include "Board.h"
#include "Playout.h"
#include "PointMath.h"
#include "Rules.h"

namespace pucklane {

namespace {

constexpr double kTargetXs[14] = {0.05, 0.12, 0.19, 0.26, 0.33, 0.4,  0.47,
                                  0.53, 0.6,  0.67, 0.74, 0.81, 0.88, 0.95};
constexpr double kTargetYs[8] = {-5.0, 0.05, 0.1, 0.2, 0.4, 0.7, 1.0, 2.0};

}  // namespace

// The computer player: plans aimed at a grid of targets, each valued by the
// mean of fifty noisy play-outs on a copy of the pucks.

double Board::evaluateThrow(BoardRect thr, PuckColor forColor) const {
    return Playout(match_).evaluateThrow(thr, forColor);
}

void Board::playAI() {
    const PuckColor color = whoseTurn();
    Puck& thrown = activePuck();
    thrown.setStatus(PuckStatus::InPlay);
    Playout playout(match_);

    const double k = 1.2 * (1.0 - aiDifficulty_) + 0.01;
    double best = -100.0;
    const bool strong = !(aiDifficulty_ < 0.8);
    BoardRect bestPlan{};
    BoardRect throws[kMaxNoisyThrows];  // each plan's, all of them drawn anew

    for (double x : kTargetXs) {
        for (int j = 0; j < 8; ++j) {
            const bool alwaysTried = j == 0 || (j == 1 && strong);
            if (!alwaysTried && unif01() < 0.75) {
                continue;
            }
            const double u = unif01();
            BoardRect plan;
            plan.origin = BoardPoint{static_cast<float>(u * 0.8 + 0.1),
                                     static_cast<float>(boardHeight() - rules::kStartInset)};
            plan.size = BoardSize{static_cast<float>(x), static_cast<float>(kTargetYs[j])};
            generateNoisyThrows(plan, k, throws, kMaxNoisyThrows);
            const double sum = playout.sumOfThrows(throws, kMaxNoisyThrows, color);
            const double r = unif01();
            const double score = sum / 50.0 + r * 0.01;
            if (score > best) {
                best = score;
                bestPlan = plan;
            }
        }
    }

    // Pucks the search struck start their rest anew where they lie, as they
    // always have: it keeps every seeded match the same to the bit.
    for (int i = 0; i < Playout::kPucks; ++i) {
        if ((playout.struck() & (1u << i)) != 0) {
            allPuckPtrs_[static_cast<std::size_t>(i)]->setVelocity(BoardPoint{0.0f, 0.0f});
        }
    }
    const BoardRect finalThrow = generateNoisyThrow(bestPlan, k);
    thrown.setLocation(finalThrow.origin);
    thrown.setVelocity(pointFromSize(finalThrow.size));
    updateScores();
    if (alert_ != 0) {
        views_.alerts().dismissAlert(alert_);
        alert_ = 0;
    }
    animationTimer_ = loop_.scheduleTimer(initialPause_, false, [this] { startAnimating(); });
}

}  // namespace pucklane
