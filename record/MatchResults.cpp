/*
 * Keeps win and loss counts, adds finished matches to them and turns them into text lines or
 * archive values. Increments go through bump and counts read from an archive through sane, so both
 * ways in keep them within 0 and kMaxCount. encode and decode share the keys and the byte layout
 * of the two skill tables, so a change to one needs the same change in the other.
 */
#include "record/MatchResults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "record/KeyedArchiver.h"
#include "record/KeyedUnarchiver.h"

namespace pucklane {

namespace {

// These keys are part of the stored format: after a rename, counts saved under the old key read as
// zero.
constexpr const char* kComputerWins = "winsAgainstComputer";
constexpr const char* kComputerLosses = "lossesAgainstComputer";
constexpr const char* kBlueWins = "blueWinsOnDevice";
constexpr const char* kRedWins = "redWinsOnDevice";
constexpr const char* kOnlineWins = "onlineWins";
constexpr const char* kOnlineLosses = "onlineLosses";
constexpr int kMaxCount = 1000000;  // far past any real record; keeps sums in range

// Takes 64 bits so the clamp comes before the narrowing to int: -5 becomes 0 and 2000000 becomes
// 1000000.
int sane(std::int64_t count) {
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, kMaxCount));
}

int bump(int count) {
    return std::min(count + 1, kMaxCount);
}

std::string plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int MatchResults::skillStep(double skill) {
    if (!(skill > 0.0)) return 0;  // NaN too
    // 0.27 gives 2.7 and so step 3; 1.2 gives 12, which is cut to the last step, 10.
    return std::min(kSkillSteps - 1, static_cast<int>(std::lround(skill * 10.0)));
}

void MatchResults::countMatch(bool blueComputer, bool redComputer, bool blueWon, double skill) {
    if (blueComputer && redComputer) return;
    if (!blueComputer && !redComputer) {
        // A reference to the winner's count, so that one bump serves both sides.
        int& wins = blueWon ? blueWinsOnDevice_ : redWinsOnDevice_;
        wins = bump(wins);
        return;
    }
    Tally& t = computer_[static_cast<std::size_t>(skillStep(skill))];
    // Exactly one side is the computer here, so the person has the other: with a Blue computer,
    // the person wins when Blue does not.
    const bool personWon = blueComputer ? !blueWon : blueWon;
    if (personWon) {
        t.wins = bump(t.wins);
    } else {
        t.losses = bump(t.losses);
    }
}

void MatchResults::countOnline(bool won) {
    if (won) {
        online_.wins = bump(online_.wins);
    } else {
        online_.losses = bump(online_.losses);
    }
}

const MatchResults::Tally& MatchResults::againstComputer(int step) const {
    // A step outside the table gets the nearest end: -1 reads step 0 and 15 reads step 10.
    return computer_[static_cast<std::size_t>(std::clamp(step, 0, kSkillSteps - 1))];
}

bool MatchResults::empty() const {
    // Rests on operator==, so a count left out of that comparison would not be noticed here
    // either.
    return *this == MatchResults{};
}

std::vector<std::string> MatchResults::describe() const {
    std::vector<std::string> lines;
    for (int step = 0; step < kSkillSteps; ++step) {
        const Tally& t = computer_[static_cast<std::size_t>(step)];
        if (t.wins == 0 && t.losses == 0) continue;
        char skill[8];
        // Step 3 prints as "0.3"; the longest text, "1.0", takes four bytes with its terminator.
        std::snprintf(skill, sizeof skill, "%.1f", step / 10.0);
        lines.push_back(std::string("Computer at ") + skill + ": " + plural(t.wins, "win", "wins") +
                        ", " + plural(t.losses, "loss", "losses"));
    }
    if (blueWinsOnDevice_ > 0 || redWinsOnDevice_ > 0) {
        lines.push_back("Two players here: Blue " + std::to_string(blueWinsOnDevice_) + ", Red " +
                        std::to_string(redWinsOnDevice_));
    }
    if (online_.wins > 0 || online_.losses > 0) {
        lines.push_back("Online: " + plural(online_.wins, "win", "wins") + ", " +
                        plural(online_.losses, "loss", "losses"));
    }
    if (lines.empty()) lines.push_back("No match finished yet");
    return lines;
}

void MatchResults::encode(KeyedArchiver& coder) const {
    // Four bytes a count, lowest first whatever the machine's own byte order: 300 is stored as 2C
    // 01 00 00. Each table is 44 bytes.
    std::uint8_t wins[4 * kSkillSteps];
    std::uint8_t losses[4 * kSkillSteps];
    for (std::size_t i = 0; i < computer_.size(); ++i) {
        for (unsigned b = 0; b < 4; ++b) {
            wins[4 * i + b] =
                static_cast<std::uint8_t>(static_cast<unsigned>(computer_[i].wins) >> (8 * b));
            losses[4 * i + b] =
                static_cast<std::uint8_t>(static_cast<unsigned>(computer_[i].losses) >> (8 * b));
        }
    }
    coder.encodeBytes(wins, sizeof wins, kComputerWins);
    coder.encodeBytes(losses, sizeof losses, kComputerLosses);
    coder.encodeInt(blueWinsOnDevice_, kBlueWins);
    coder.encodeInt(redWinsOnDevice_, kRedWins);
    coder.encodeInt(online_.wins, kOnlineWins);
    coder.encodeInt(online_.losses, kOnlineLosses);
}

// Starts from an empty record, so no old count survives where the archive lacks a key or holds a
// short table. Values of the wrong kind also end as zero; the caller learns of them from
// coder.failed().
void MatchResults::decode(KeyedUnarchiver& coder) {
    *this = MatchResults{};
    // Little-endian 32-bit counts, one a skill step; missing steps are zero.
    auto table = [&](const char* key, int Tally::*member) {
        const auto bytes = coder.decodeBytes(key);
        if (!bytes) return;
        // Stops at the shorter of the two: a table of 10 bytes fills steps 0 and 1 and its last
        // two bytes are ignored, as is whatever follows step 10.
        for (std::size_t i = 0; i < computer_.size() && 4 * i + 4 <= bytes->size(); ++i) {
            std::uint32_t v = 0;
            // Runs from the highest byte, b = 3, down to 0, so 2C 01 00 00 becomes 300 again.
            for (unsigned b = 4; b-- > 0;) v = (v << 8) | (*bytes)[4 * i + b];
            // Read as signed first, so a count with its top bit set is negative and becomes 0, not
            // the maximum.
            computer_[i].*member = sane(static_cast<std::int32_t>(v));
        }
    };
    table(kComputerWins, &Tally::wins);
    table(kComputerLosses, &Tally::losses);
    blueWinsOnDevice_ = sane(coder.decodeInt(kBlueWins));
    redWinsOnDevice_ = sane(coder.decodeInt(kRedWins));
    online_.wins = sane(coder.decodeInt(kOnlineWins));
    online_.losses = sane(coder.decodeInt(kOnlineLosses));
}

bool MatchResults::operator==(const MatchResults& other) const {
    // Tally has no comparison of its own, so its fields are compared one by one. A new count must
    // be added here, since empty() and GameInfo's equality depend on it.
    for (std::size_t i = 0; i < computer_.size(); ++i) {
        if (computer_[i].wins != other.computer_[i].wins ||
            computer_[i].losses != other.computer_[i].losses) {
            return false;
        }
    }
    return blueWinsOnDevice_ == other.blueWinsOnDevice_ &&
           redWinsOnDevice_ == other.redWinsOnDevice_ && online_.wins == other.online_.wins &&
           online_.losses == other.online_.losses;
}

}  // namespace pucklane
