#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "record/MatchResults.h"
#include "record/PlayControls.h"
#include "record/ShotLog.h"

namespace pucklane {

class GameInfo;

// One setting of the record: how it is stored in the saved game, which member
// holds it and how the settings screen shows it. The kind decides both: a
// flag is a boolean and a switch, a position a double in [0, 1] and a slider,
// the target an integer (11 or 21) and a two-segment control.
struct SettingField {
    enum class Kind { Flag, Position, Target };

    const char* key;
    Kind kind;
    // The one member of the kind; the others are null.
    bool GameInfo::*flag;
    double GameInfo::*position;
    int GameInfo::*target;
    int tag;  // the settings screen's control tag
    const char* label;
    // The headless runner's option for it (--friction ...); null for none.
    const char* option;
};

// The game record: the settings and the match in progress. The application
// owns it; the engine and the settings screen keep plain references to it.
// It holds no game logic and knows nothing of files (SavedGameFile does).
class GameInfo {
  public:
    // A fresh record: the default settings and a new match.
    GameInfo();

    // The same, owned.
    static std::unique_ptr<GameInfo> withDefaults() { return std::make_unique<GameInfo>(); }

    // Every field equal as values, the shot log and the results included.
    bool operator==(const GameInfo&) const = default;

    // Every setting, in the order they are stored.
    static const std::array<SettingField, 15>& settingFields();

    // Back to a new match (every puck out of play, no turn played, totals 0,
    // Blue to open the round); the settings stay.
    void resetMatch();

    // The match in progress and the record of finished matches taken from
    // `other`; the settings and the aim guide stay as they are.
    void copyMatchFrom(const GameInfo& other);
    // Whether the match in progress is the same, bit for bit.
    bool sameMatchAs(const GameInfo& other) const;

    bool isRedComputer() const { return isRedComputer_; }
    void setIsRedComputer(bool v) { isRedComputer_ = v; }
    bool isBlueComputer() const { return isBlueComputer_; }
    void setIsBlueComputer(bool v) { isBlueComputer_ = v; }
    double aiDifficulty() const { return aiDifficulty_; }
    void setAiDifficulty(double v) { aiDifficulty_ = v; }
    // The champion above the skill slider's end (off in files without it).
    bool aiChampion() const { return aiChampion_; }
    void setAiChampion(bool v) { aiChampion_ = v; }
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
    bool soundOn() const { return soundOn_; }
    void setSoundOn(bool v) { soundOn_ = v; }
    bool vibration() const { return vibration_; }
    void setVibration(bool v) { vibration_ = v; }
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool v) { reduceMotion_ = v; }
    bool largerText() const { return largerText_; }
    void setLargerText(bool v) { largerText_ = v; }
    // The desktop says the match aloud through the system's speech service.
    bool speakMatch() const { return speakMatch_; }
    void setSpeakMatch(bool v) { speakMatch_ = v; }
    // Notes over the board stay until the next throw rather than fading.
    bool keepNotes() const { return keepNotes_; }
    void setKeepNotes(bool v) { keepNotes_ = v; }
    int currentPuck() const { return currentPuck_; }
    void setCurrentPuck(int v) { currentPuck_ = v; }
    bool blueStarts() const { return blueStarts_; }
    void setBlueStarts(bool v) { blueStarts_ = v; }
    int redScore() const { return redScore_; }
    void setRedScore(int v) { redScore_ = v; }
    int blueScore() const { return blueScore_; }
    void setBlueScore(int v) { blueScore_ = v; }

    // Whether a person's drag shows where the throw would go (not a match
    // setting: the settings screen shows it with the learning aids).
    bool aimGuide() const { return aimGuide_; }
    void setAimGuide(bool v) { aimGuide_ = v; }
    // How the player throws: buttons or a drag, sound, keys.
    PlayControls& controls() { return controls_; }
    const PlayControls& controls() const { return controls_; }
    // Finished matches, counted once each as they end.
    MatchResults& results() { return results_; }
    const MatchResults& results() const { return results_; }

    // Puck slots 0..7 (0-3 Blue, 4-7 Red); a negative x is a puck out of play.
    double getPuckX(int index) const { return puckXs_[static_cast<std::size_t>(index)]; }
    double getPuckY(int index) const { return puckYs_[static_cast<std::size_t>(index)]; }
    void setPuckX(int index, double to) { puckXs_[static_cast<std::size_t>(index)] = to; }
    void setPuckY(int index, double to) { puckYs_[static_cast<std::size_t>(index)] = to; }

    // Every throw of the match in progress; resetMatch empties it.
    ShotLog& shotLog() { return shotLog_; }
    const ShotLog& shotLog() const { return shotLog_; }

    // A setting through its field.
    bool flag(const SettingField& f) const { return this->*f.flag; }
    void setFlag(const SettingField& f, bool v) { this->*f.flag = v; }
    double position(const SettingField& f) const { return this->*f.position; }
    void setPosition(const SettingField& f, double v) { this->*f.position = v; }
    int target(const SettingField& f) const { return this->*f.target; }
    void setTarget(const SettingField& f, int v) { this->*f.target = v; }

  private:
    // Settings are positions in [0, 1] along their ranges, not physical values.
    bool isRedComputer_ = true;
    bool isBlueComputer_ = false;
    double aiDifficulty_ = 0.3;
    bool aiChampion_ = false;
    bool bumpers_ = false;
    double boardHeight_ = 1.0;  // the longest board
    double friction_ = 0.5;
    double elasticity_ = 0.8;
    int gamePoints_ = 21;
    bool soundOn_ = true;
    // Off unless asked for, as in a saved game without them.
    bool vibration_ = false;
    bool reduceMotion_ = false;
    bool largerText_ = false;
    bool speakMatch_ = false;
    bool keepNotes_ = false;
    // The match; resetMatch sets it.
    int currentPuck_ = 0;
    bool blueStarts_ = false;
    std::array<double, 8> puckXs_{};
    std::array<double, 8> puckYs_{};  // a fresh record's stay 0.0
    int redScore_ = 0;
    int blueScore_ = 0;
    bool aimGuide_ = false;
    MatchResults results_;
    PlayControls controls_;
    ShotLog shotLog_;
};

}  // namespace pucklane
