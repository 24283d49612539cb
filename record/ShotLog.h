#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/RestState.h"

namespace pucklane {

class GameInfo;

// The shot log of the match in progress: the match as it stood when the log
// began, then every accepted throw in order (which puck, its launch point and
// velocity in single precision, and the pucks, round scores and totals at
// rest after it, as the player saw them) and every change of the physics
// settings between throws. Plain numbers only: the engine turns them into
// its own types. Saved with the record (SavedGameFile) as one blob; the
// layout is in the README's saved-game notes.
class ShotLog {
  public:
    static constexpr int kPucks = 8;
    // More entries than a match plays, so a longer log is a damaged one. The
    // engine starts the log afresh rather than grow it past this.
    static constexpr std::size_t kMaxEntries = 4096;

    using PuckRest = pucklane::PuckRest;
    using RestState = pucklane::RestState;
    struct Throw {
        int puck = 0;  // 0-3 Blue, 4-7 Red
        float fromX = 0.0f;
        float fromY = 0.0f;
        float velocityX = 0.0f;
        float velocityY = 0.0f;
        // The run loop's clock at the launch, seconds: the ticks that follow
        // are clock readings 0.02 s apart from it, and a replay can tick as
        // that clock did.
        // kExactTicks: ticked exactly 0.02 s apart from the launch, as an
        // online throw is.
        double launchClock = 0.0;
        static constexpr double kExactTicks = -1.0;
        RestState rest;
        bool operator==(const Throw&) const = default;
    };
    // The settings that change the physics, as the record holds them
    // (positions 0..1, bumpers, the match target).
    struct Settings {
        double boardHeight = 0.0;
        double friction = 0.0;
        double elasticity = 0.0;
        bool bumpers = false;
        int gamePoints = 21;
        bool operator==(const Settings& o) const;
        static Settings of(const GameInfo& gi);
        void applyTo(GameInfo& gi) const;
    };
    // The match fields of the record when the log began, and its settings.
    struct Start {
        int currentPuck = 8;
        bool blueStarts = false;
        int blueTotal = 0;
        int redTotal = 0;
        std::array<double, kPucks> puckXs{};
        std::array<double, kPucks> puckYs{};
        Settings settings;
        bool operator==(const Start&) const = default;
        static Start of(const GameInfo& gi);
        // Puts the match fields and the settings into `gi`.
        void applyTo(GameInfo& gi) const;
    };
    struct Entry {
        enum class Kind { Throw, Settings };
        Kind kind = Kind::Throw;
        Throw shot;         // when a throw
        Settings settings;  // when a settings change
        bool operator==(const Entry&) const = default;
    };

    // Equal as values (a float's -0 equals its 0).
    bool operator==(const ShotLog&) const = default;

    bool started() const { return started_; }
    const Start& start() const { return start_; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t throwCount() const;
    bool full() const { return entries_.size() >= kMaxEntries; }

    // Empties the log and begins it at `start`.
    void begin(const Start& start);
    // Empties the log; it begins again at the next begin().
    void clear();
    // False (and nothing added) when the log has not begun or is full.
    bool append(const Throw& shot);
    bool append(const Settings& settings);
    // The settings after the last entry.
    Settings currentSettings() const;

    // The saved form. An empty (not begun) log has no saved form.
    std::vector<std::uint8_t> encode() const;
    enum class DecodeStatus { Ok, Damaged, TooLong };
    // Reads a saved log; on failure the log is left empty and `problem` says why.
    DecodeStatus decode(const std::uint8_t* bytes, std::size_t size, std::string* problem);
    // Whether the log's last rest state is the match the record holds (the
    // record is saved at the start of every turn); why not in `problem`.
    bool fits(const GameInfo& gi, std::string* problem) const;

  private:
    bool started_ = false;
    Start start_;
    std::vector<Entry> entries_;
};

}  // namespace pucklane
