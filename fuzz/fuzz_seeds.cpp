// Writes saved games for the fuzzer's seed corpus into the folder given.

#include <cstdio>
#include <string>

#include "record/GameInfo.h"
#include "record/SavedGameFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    auto fresh = pucklane::GameInfo::withDefaults();
    auto match = pucklane::GameInfo::withDefaults();
    match->setCurrentPuck(3);
    match->setBlueStarts(true);
    match->setBlueScore(14);
    match->setRedScore(300);
    match->setAiDifficulty(0.75);
    for (int i = 0; i < 4; ++i) {
        match->setPuckX(i, 0.2 * i + 0.1);
        match->setPuckY(i, 1.5 + 0.25 * i);
    }
    // A shot log begun at this turn, with a settings change in it.
    pucklane::ShotLog& log = match->shotLog();
    log.begin(pucklane::ShotLog::Start::of(*match));
    pucklane::ShotLog::Settings changed = log.currentSettings();
    changed.friction = 0.25;
    log.append(changed);
    const bool ok = pucklane::SavedGameFile(folder + "/fresh.data").write(*fresh) &&
                    pucklane::SavedGameFile(folder + "/match.data").write(*match);
    return ok ? 0 : 1;
}
