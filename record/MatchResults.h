#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pucklane {

class KeyedArchiver;
class KeyedUnarchiver;

// The player's record of finished matches, kept with the game: wins and
// losses against the computer at each skill played (by tenths of the
// slider), the wins of each side when two people play on this device, and
// wins and losses online. Counts are never negative.
class MatchResults {
  public:
    static constexpr int kSkillSteps = 11;  // 0.0, 0.1, ... 1.0

    struct Tally {
        int wins = 0;
        int losses = 0;
    };

    // A match on this device ended: the sides the computer played, the
    // winner and the computer's skill (a slider position, 0..1). A match
    // the computer played on both sides is nobody's and is not counted.
    void countMatch(bool blueComputer, bool redComputer, bool blueWon, double skill);
    // An online match of the device's own player ended.
    void countOnline(bool won);

    // The skill step of a slider position: the nearest tenth, clamped.
    static int skillStep(double skill);
    const Tally& againstComputer(int step) const;
    int blueWinsOnDevice() const { return blueWinsOnDevice_; }
    int redWinsOnDevice() const { return redWinsOnDevice_; }
    const Tally& online() const { return online_; }
    bool empty() const;

    // The record in a few lines for the settings screen.
    std::vector<std::string> describe() const;

    // Stored as keys of their own beside the record's; a key the file lacks
    // reads as zero counts.
    void encode(KeyedArchiver& coder) const;
    void decode(KeyedUnarchiver& coder);

    bool operator==(const MatchResults& other) const;

  private:
    std::array<Tally, kSkillSteps> computer_{};
    int blueWinsOnDevice_ = 0;
    int redWinsOnDevice_ = 0;
    Tally online_;
};

}  // namespace pucklane
