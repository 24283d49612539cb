#include "record/GameInfo.h"

#include <cstring>

namespace pucklane {

namespace {

using Kind = SettingField::Kind;

SettingField flagField(const char* key, bool GameInfo::*member, int tag, const char* label,
                       const char* option = nullptr) {
    return {key, Kind::Flag, member, nullptr, nullptr, tag, label, option};
}
SettingField positionField(const char* key, double GameInfo::*member, int tag, const char* label,
                           const char* option) {
    return {key, Kind::Position, nullptr, member, nullptr, tag, label, option};
}
SettingField targetField(const char* key, int GameInfo::*member, int tag, const char* label,
                         const char* option) {
    return {key, Kind::Target, nullptr, nullptr, member, tag, label, option};
}

}  // namespace

GameInfo::GameInfo() {
    resetMatch();
}

const std::array<SettingField, 15>& GameInfo::settingFields() {
    // Stored in this order; the settings screen shows them in tag order.
    static const std::array<SettingField, 15> fields = {
        flagField("isRedComputer", &GameInfo::isRedComputer_, 11, "Red: computer"),
        flagField("isBlueComputer", &GameInfo::isBlueComputer_, 10, "Blue: computer"),
        positionField("aiDifficulty", &GameInfo::aiDifficulty_, 12, "Computer skill", "difficulty"),
        flagField("bumpers", &GameInfo::bumpers_, 17, "Bumpers", "bumpers"),
        positionField("boardHeight", &GameInfo::boardHeight_, 15, "Board length", "board-length"),
        positionField("friction", &GameInfo::friction_, 13, "Friction", "friction"),
        positionField("elasticity", &GameInfo::elasticity_, 14, "Bounciness", "elasticity"),
        targetField("gamePoints", &GameInfo::gamePoints_, 16, "Play to", "points"),
        flagField("soundOn", &GameInfo::soundOn_, 18, "Sound"),
        flagField("vibration", &GameInfo::vibration_, 19, "Vibration"),
        flagField("reduceMotion", &GameInfo::reduceMotion_, 20, "Reduce motion"),
        flagField("largerText", &GameInfo::largerText_, 21, "Larger text"),
        flagField("aiChampion", &GameInfo::aiChampion_, 30, "Champion"),
        flagField("speakMatch", &GameInfo::speakMatch_, 31, "Speak the match"),
        flagField("keepNotes", &GameInfo::keepNotes_, 32, "Keep notes on screen"),
    };
    return fields;
}

void GameInfo::copyMatchFrom(const GameInfo& other) {
    currentPuck_ = other.currentPuck_;
    blueStarts_ = other.blueStarts_;
    puckXs_ = other.puckXs_;
    puckYs_ = other.puckYs_;
    redScore_ = other.redScore_;
    blueScore_ = other.blueScore_;
    results_ = other.results_;
    shotLog_ = other.shotLog_;
}

bool GameInfo::sameMatchAs(const GameInfo& other) const {
    return currentPuck_ == other.currentPuck_ && blueStarts_ == other.blueStarts_ &&
           redScore_ == other.redScore_ && blueScore_ == other.blueScore_ &&
           std::memcmp(puckXs_.data(), other.puckXs_.data(), sizeof puckXs_) == 0 &&
           std::memcmp(puckYs_.data(), other.puckYs_.data(), sizeof puckYs_) == 0 &&
           results_ == other.results_ && shotLog_.encode() == other.shotLog_.encode() &&
           shotLog_.started() == other.shotLog_.started();
}

void GameInfo::resetMatch() {
    // No turn of the round is left and every puck is out of play, so the
    // engine opens a new round at once and deals the pucks out afresh.
    currentPuck_ = 8;
    redScore_ = 0;
    blueScore_ = 0;
    blueStarts_ = false;
    puckXs_.fill(-1.0);  // y is left as it was
    shotLog_.clear();
}

}  // namespace pucklane
