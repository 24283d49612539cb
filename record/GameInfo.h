#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pucklane {

class KeyedArchiver;
class KeyedUnarchiver;

// The game record: the settings and the match in progress. One shared record
// per process (getInstance); the engine and the settings screen keep plain
// references to it. It holds no game logic.
class GameInfo {
  public:
    // The saved game's file name inside the data folder.
    static constexpr const char* DATA_PATH = "game.data";

    // All fields zero; fillNewInstance / withDefaults give the playable defaults.
    GameInfo() = default;

    // The shared record: read from getDataFilePath() on the first call, or a
    // fresh record when the file is missing or unusable. Lives until exit.
    static GameInfo& getInstance();
    // Makes a record with the defaults the shared record.
    static void fillNewInstance();
    // <data folder>/game.data: on Linux $XDG_DATA_HOME/pucklane (default
    // ~/.local/share/pucklane). The folder is made if missing.
    static std::string getDataFilePath();

    // A record with the defaults of a first launch.
    static std::unique_ptr<GameInfo> withDefaults();
    // Reads a saved game as the game does at launch; nullptr when the file is
    // missing or cannot be used.
    static std::unique_ptr<GameInfo> readFromFile(const std::string& path);
    // The same for the file's bytes.
    static std::unique_ptr<GameInfo> readFromBytes(const std::uint8_t* bytes, std::size_t size);
    // Replaces `path` atomically (sibling temporary file, flush, rename).
    // Returns false on failure; the old file is then left as it was.
    bool writeToFile(const std::string& path) const;
    // Writes the record to getDataFilePath(); the outcome is not reported.
    void save() const;

    // Keyed coding: the marker word and the fourteen keyed values.
    void encodeWithCoder(KeyedArchiver& coder) const;
    // nullptr when the archive fails the marker check or cannot be used.
    static std::unique_ptr<GameInfo> initWithCoder(KeyedUnarchiver& coder);

    bool isRedComputer() const { return isRedComputer_; }
    void setIsRedComputer(bool v) { isRedComputer_ = v; }
    bool isBlueComputer() const { return isBlueComputer_; }
    void setIsBlueComputer(bool v) { isBlueComputer_ = v; }
    double aiDifficulty() const { return aiDifficulty_; }
    void setAiDifficulty(double v) { aiDifficulty_ = v; }
    bool bumpers() const { return bumpers_; }
    void setBumpers(bool v) { bumpers_ = v; }
    double boardHeight() const { return boardHeight_; }
    void setBoardHeight(double v) { boardHeight_ = v; }
    double friction() const { return friction_; }
    void setFriction(double v) { friction_ = v; }
    double elasticity() const { return elasticity_; }
    void setElasticity(double v) { elasticity_ = v; }
    int gamePoints() const { return gamePoints_; }
    void setGamePoints(int v) { gamePoints_ = v; }
    int currentPuck() const { return currentPuck_; }
    void setCurrentPuck(int v) { currentPuck_ = v; }
    bool blueStarts() const { return blueStarts_; }
    void setBlueStarts(bool v) { blueStarts_ = v; }
    int redScore() const { return redScore_; }
    void setRedScore(int v) { redScore_ = v; }
    int blueScore() const { return blueScore_; }
    void setBlueScore(int v) { blueScore_ = v; }

    // Puck slots 0..7 (0-3 Blue, 4-7 Red); a negative x is a puck out of play.
    double getPuckX(int index) const { return puckXs_[static_cast<std::size_t>(index)]; }
    double getPuckY(int index) const { return puckYs_[static_cast<std::size_t>(index)]; }
    void setPuckX(int index, double to) { puckXs_[static_cast<std::size_t>(index)] = to; }
    void setPuckY(int index, double to) { puckYs_[static_cast<std::size_t>(index)] = to; }

    // Settings are positions in [0, 1] along their ranges, not physical values.
  private:
    bool isRedComputer_ = false;
    bool isBlueComputer_ = false;
    double aiDifficulty_ = 0.0;
    bool bumpers_ = false;
    double boardHeight_ = 0.0;
    double friction_ = 0.0;
    double elasticity_ = 0.0;
    int gamePoints_ = 0;
    int currentPuck_ = 0;
    bool blueStarts_ = false;
    std::array<double, 8> puckXs_{};
    std::array<double, 8> puckYs_{};
    int redScore_ = 0;
    int blueScore_ = 0;

    static std::unique_ptr<GameInfo> gameInfo;  // the shared record
};

}  // namespace pucklane
