#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/BoardObserver.h"
#include "record/RestState.h"

namespace pucklane {

class Board;
class GameInfo;
struct SettingField;

// Plays computer against computer on the real engine, view-less, on a virtual
// run loop: the headless runner's core, shared by the command, the tests and
// the benchmarks.
class SimRunner final : public BoardObserver {
  public:
    struct Options {
        unsigned seed = 0;
        std::optional<std::string> recordPath;
        std::optional<std::string> savePath;
        // Replays this saved game's shot log instead of playing.
        std::optional<std::string> replayPath;
        std::optional<long> throws;
        std::optional<long> rounds;
        std::optional<long> matches;  // when none of the three is set: 1 match
        // Settings of the record to play with, in the order given: a
        // position 0..1, a flag as 0 or 1, or the match target.
        struct Setting {
            const SettingField* field;
            double value;
        };
        std::vector<Setting> settings;
        // Sets the record's setting `key` (see GameInfo::settingFields).
        void setSetting(const char* key, double value);
        // Skill of one side only, a position 0..1 like the record's skill
        // setting; the record keeps its own.
        std::optional<double> blueDifficulty;
        std::optional<double> redDifficulty;
        // The champion for a side whose difficulty is given (set it to 1):
        // the skill of the setting's end with the deeper search.
        bool blueChampion = false;
        bool redChampion = false;
        // Whole matches, each on a board of its own from the starting record
        // with the seed + its index (from 0), spread over this many threads
        // (0: one per core) and reported in match order. Unset: one board
        // plays every match in turn.
        std::optional<unsigned> jobs;
        // With `jobs`: the run's matches start at this one (from 1), so a run
        // split into pieces plays, and prints, what the whole run would.
        long firstMatch = 1;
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
        long blueWins = 0;
        long redWins = 0;
        long bluePoints = 0;  // round scores summed over the rounds played
        long redPoints = 0;
        bool recordUnusable = false;
        bool saveFailed = false;
        // A replay: its throws, those that ended as logged, and why there
        // was nothing to replay (empty when there was).
        long replayThrows = 0;
        long replayAsLogged = 0;
        std::string replayProblem;
        std::string saveError;  // why, when saveFailed
    };

    explicit SimRunner(Options options);

    // The summary as one JSON object (scripts/merge-summaries.py adds
    // pieces of a run up).
    static std::string summaryJson(unsigned seed, long firstMatch, const Result& result);
    ~SimRunner() override;

    // Plays until the stopping event; saves when asked to.
    Result run();

    void throwLaunched(const Board& board) override;
    void throwRefused(const Board& board, ThrowRefusal reason) override;
    void throwFinished(const Board& board) override;
    void roundEnded(const Board& board, int blueScore, int redScore, bool nextBlueStarts) override;
    void matchEnded(const Board& board) override;

  private:
    // One thrown puck's event, as plain values, for the trace.
    struct ThrowEvent {
        int turn = 0;
        PuckColor side = PuckColor::Blue;
        int puck = 0;
        BoardPoint from;
        BoardPoint velocity;
        int ticks = 0;
        RestState rest;
    };
    void printThrow(const ThrowEvent& e);
    void countThrow();
    void countRound(int blueScore, int redScore, int blueTotal, int redTotal, bool nextBlueStarts);
    void countMatch(int blueTotal, int redTotal);
    // --replay
    void replay();
    // Builds a board from `gi` and plays on it until the stopping event.
    void playOn(GameInfo& gi);
    // The matches of a --jobs run.
    void playMatches(const GameInfo& start);
    struct MatchSlot;
    void playMatch(long index, const GameInfo& start, MatchSlot& slot) const;
    void printMatch(MatchSlot& slot, long count);
    // The board's skill for the side about to throw, when a side has its own.
    void setSkillForTurn(Board& board) const;
    void showProgress();

    Options options_;
    Result result_;
    bool stop_ = false;
    long match_ = 1;
    long round_ = 1;
    long lastRound_ = 1;
    bool sawThrow_ = false;
    float fromX_ = 0, fromY_ = 0, velX_ = 0, velY_ = 0;
    double blueSkill_ = 0, redSkill_ = 0;  // the board's aiDifficulty for each side
    bool blueChampion_ = false, redChampion_ = false;
};

}  // namespace pucklane
