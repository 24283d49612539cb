#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/BoardObserver.h"

namespace pucklane {

class Board;
class GameInfo;

// Plays computer against computer on the real engine, view-less, on a virtual
// run loop: the headless runner's core, shared by the command, the tests and
// the benchmarks.
class SimRunner final : public BoardObserver {
  public:
    struct Options {
        unsigned seed = 0;
        std::optional<std::string> recordPath;
        std::optional<std::string> savePath;
        std::optional<long> throws;
        std::optional<long> rounds;
        std::optional<long> matches;  // when none of the three is set: 1 match
        std::optional<double> difficulty;
        std::optional<double> boardLength;
        std::optional<double> friction;
        std::optional<double> elasticity;
        std::optional<int> points;
        std::optional<bool> bumpers;
        FILE* trace = nullptr;  // JSON Lines events when set
        FILE* diagnostics = stderr;
        bool progress = false;  // a progress bar on `diagnostics`
    };

    struct Result {
        long throws = 0;
        long refused = 0;
        long rounds = 0;
        long matches = 0;
        int lastWinner = -1;  // PuckColor of the last match's winner, -1 when none ended
        int lastBlueTotal = 0;
        int lastRedTotal = 0;
        int blueTotal = 0;  // the match in progress when the run stopped
        int redTotal = 0;
        bool recordUnusable = false;
        bool saveFailed = false;
        std::string saveError;  // why, when saveFailed
    };

    explicit SimRunner(Options options);
    ~SimRunner() override;

    // Plays until the stopping event; saves when asked to.
    Result run();

    void throwLaunched(const Board& board) override;
    void throwRefused(const Board& board, ThrowRefusal reason) override;
    void throwFinished(const Board& board) override;
    void roundEnded(const Board& board, int blueScore, int redScore, bool nextBlueStarts) override;
    void matchEnded(const Board& board) override;

  private:
    void printPucks(const Board& board);
    void showProgress();

    Options options_;
    Result result_;
    bool stop_ = false;
    long match_ = 1;
    long round_ = 1;
    long lastRound_ = 1;
    bool sawThrow_ = false;
    float fromX_ = 0, fromY_ = 0, velX_ = 0, velY_ = 0;
};

}  // namespace pucklane
