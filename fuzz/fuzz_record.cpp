// libFuzzer entry for the saved-game reader. Besides not crashing, whatever
// the reader accepts must survive a write and a second read unchanged.

#include <cstdint>
#include <cstdio>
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
    return same && a.shotLog().encode() == b.shotLog().encode();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using pucklane::SavedGameFile;
    const auto record = SavedGameFile::decode(data, size);
    if (record) {
        const std::vector<std::uint8_t> bytes = SavedGameFile::encode(*record);
        const auto again = SavedGameFile::decode(bytes.data(), bytes.size());
        if (!again || !sameRecord(*record, *again)) {
            std::fprintf(stderr, "a record read does not survive a write and a read\n");
            __builtin_trap();
        }
    }

    // Any property list read must be written back in a form that reads again
    // to the same tree, and again after a second write.
    const pucklane::Plist plist = pucklane::Plist::fromBinary(data, size);
    if (plist) {
        const std::vector<std::uint8_t> once = plist.toBinary();
        const pucklane::Plist back = pucklane::Plist::fromBinary(once.data(), once.size());
        if (!back) {
            std::fprintf(stderr, "a property list written is refused when read\n");
            __builtin_trap();
        }
        const std::vector<std::uint8_t> twice = back.toBinary();
        const pucklane::Plist again = pucklane::Plist::fromBinary(twice.data(), twice.size());
        // (libplist may share equal objects in one write and not in another,
        // so the files compare by structure only.)
        if (!pucklane::Plist::sameTree(plist.node(), back.node()) || !again ||
            !pucklane::Plist::sameTree(back.node(), again.node())) {
            std::fprintf(stderr, "a property list written and read again changes\n");
            __builtin_trap();
        }
    }
    return 0;
}
