// libFuzzer entry for the saved-game reader. Besides not crashing, whatever
// the reader accepts must survive a write and a second read unchanged.

#include <cstdint>
#include <cstring>
#include <vector>

#include "record/GameInfo.h"
#include "record/Plist.h"
#include "record/SavedGameFile.h"

namespace {

using pucklane::GameInfo;

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameRecord(const GameInfo& a, const GameInfo& b) {
    bool same = a.isRedComputer() == b.isRedComputer() &&
                a.isBlueComputer() == b.isBlueComputer() &&
                sameBits(a.aiDifficulty(), b.aiDifficulty()) && a.bumpers() == b.bumpers() &&
                sameBits(a.boardHeight(), b.boardHeight()) &&
                sameBits(a.friction(), b.friction()) && sameBits(a.elasticity(), b.elasticity()) &&
                a.gamePoints() == b.gamePoints() && a.soundOn() == b.soundOn() &&
                a.currentPuck() == b.currentPuck() && a.blueStarts() == b.blueStarts() &&
                a.redScore() == b.redScore() && a.blueScore() == b.blueScore();
    for (int i = 0; i < 8; ++i) {
        same = same && sameBits(a.getPuckX(i), b.getPuckX(i)) &&
               sameBits(a.getPuckY(i), b.getPuckY(i));
    }
    return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pucklane::SavedGameFile;
    const auto record = SavedGameFile::decode(data, size);
    if (record) {
        const std::vector<std::uint8_t> bytes = SavedGameFile::encode(*record);
        const auto again = SavedGameFile::decode(bytes.data(), bytes.size());
        if (!again || !sameRecord(*record, *again)) __builtin_trap();
    }

    // Any property list read must be written back in a form that reads again
    // to the same tree.
    const pucklane::Plist plist = pucklane::Plist::fromBinary(data, size);
    if (plist) {
        const std::vector<std::uint8_t> once = plist.toBinary();
        const pucklane::Plist back = pucklane::Plist::fromBinary(once.data(), once.size());
        if (!back || back.toBinary() != once) __builtin_trap();
    }
    return 0;
}
