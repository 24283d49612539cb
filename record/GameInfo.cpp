#include "record/GameInfo.h"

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

const std::array<SettingField, 9>& GameInfo::settingFields() {
    // Stored in this order; the settings screen shows them in tag order.
    static const std::array<SettingField, 9> fields = {
        flagField("isRedComputer", &GameInfo::isRedComputer_, 11, "Red: computer"),
        flagField("isBlueComputer", &GameInfo::isBlueComputer_, 10, "Blue: computer"),
        positionField("aiDifficulty", &GameInfo::aiDifficulty_, 12, "Computer skill", "difficulty"),
        flagField("bumpers", &GameInfo::bumpers_, 17, "Bumpers", "bumpers"),
        positionField("boardHeight", &GameInfo::boardHeight_, 15, "Board length", "board-length"),
        positionField("friction", &GameInfo::friction_, 13, "Friction", "friction"),
        positionField("elasticity", &GameInfo::elasticity_, 14, "Bounciness", "elasticity"),
        targetField("gamePoints", &GameInfo::gamePoints_, 16, "Play to", "points"),
        flagField("soundOn", &GameInfo::soundOn_, 18, "Sound"),
    };
    return fields;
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
