// Test helper: writes a record to a file or prints a file's record, so that a
// script can check the file against other readers and writers.
//
//   record_tool write FILE [name=value ...]   a fresh record with the given fields
//   record_tool read FILE                     one "name value" line per field
//
// Names are the record's fields, and puckX0..puckX7, puckY0..puckY7. Booleans
// are 0 or 1, doubles are printed as their 64-bit patterns in hex. `read`
// prints "unusable" and exits with 3 when the file gives no record.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "record/GameInfo.h"
#include "record/SavedGameFile.h"

namespace {

using pucklane::GameInfo;

using Setter = void (*)(GameInfo&, double);

const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> table = {
        {"isRedComputer", [](GameInfo& r, double v) { r.setIsRedComputer(v != 0); }},
        {"isBlueComputer", [](GameInfo& r, double v) { r.setIsBlueComputer(v != 0); }},
        {"aiDifficulty", [](GameInfo& r, double v) { r.setAiDifficulty(v); }},
        {"bumpers", [](GameInfo& r, double v) { r.setBumpers(v != 0); }},
        {"boardHeight", [](GameInfo& r, double v) { r.setBoardHeight(v); }},
        {"friction", [](GameInfo& r, double v) { r.setFriction(v); }},
        {"elasticity", [](GameInfo& r, double v) { r.setElasticity(v); }},
        {"gamePoints", [](GameInfo& r, double v) { r.setGamePoints(static_cast<int>(v)); }},
        {"soundOn", [](GameInfo& r, double v) { r.setSoundOn(v != 0); }},
        {"vibration", [](GameInfo& r, double v) { r.setVibration(v != 0); }},
        {"reduceMotion", [](GameInfo& r, double v) { r.setReduceMotion(v != 0); }},
        {"largerText", [](GameInfo& r, double v) { r.setLargerText(v != 0); }},
        {"aiChampion", [](GameInfo& r, double v) { r.setAiChampion(v != 0); }},
        {"speakMatch", [](GameInfo& r, double v) { r.setSpeakMatch(v != 0); }},
        {"keepNotes", [](GameInfo& r, double v) { r.setKeepNotes(v != 0); }},
        {"currentPuck", [](GameInfo& r, double v) { r.setCurrentPuck(static_cast<int>(v)); }},
        {"blueStarts", [](GameInfo& r, double v) { r.setBlueStarts(v != 0); }},
        {"blueScore", [](GameInfo& r, double v) { r.setBlueScore(static_cast<int>(v)); }},
        {"redScore", [](GameInfo& r, double v) { r.setRedScore(static_cast<int>(v)); }},
    };
    return table;
}

// Applies one name and value to the record. The number is parsed before the name is looked up, and
// a false return means that no setter was called.
bool setField(GameInfo& r, const std::string& name, const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The whole text has to be a number: strtod stops at the x of "1.5x", and for an empty text
    // end stays at the start, so both are refused.
    if (end == text || *end != '\0') return false;
    const auto found = setters().find(name);
    if (found != setters().end()) {
        found->second(r, v);
        return true;
    }
    // Puck names are handled apart from the table. For puckX3 the character at index 4 picks the
    // axis and the one at index 5 gives 3; the length test comes first, so both indexes exist.
    const bool isPuck =
        name.size() == 6 && (name.compare(0, 5, "puckX") == 0 || name.compare(0, 5, "puckY") == 0);
    if (!isPuck || name[5] < '0' || name[5] > '7') return false;
    if (name[4] == 'X') {
        r.setPuckX(name[5] - '0', v);
    } else {
        r.setPuckY(name[5] - '0', v);
    }
    return true;
}

// Shows the exact bits, so that two doubles differing only in the last place, or 0.0 and -0.0,
// print differently; 1.0 gives 3ff0000000000000. memcpy reads the bits without breaking the
// aliasing rules.
void printDouble(const char* name, double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    std::printf("%s %016" PRIx64 "\n", name, bits);
}

void print(const GameInfo& r) {
    std::printf("isRedComputer %d\n", r.isRedComputer() ? 1 : 0);
    std::printf("isBlueComputer %d\n", r.isBlueComputer() ? 1 : 0);
    printDouble("aiDifficulty", r.aiDifficulty());
    std::printf("bumpers %d\n", r.bumpers() ? 1 : 0);
    printDouble("boardHeight", r.boardHeight());
    printDouble("friction", r.friction());
    printDouble("elasticity", r.elasticity());
    std::printf("gamePoints %d\n", r.gamePoints());
    std::printf("soundOn %d\n", r.soundOn() ? 1 : 0);
    std::printf("vibration %d\n", r.vibration() ? 1 : 0);
    std::printf("reduceMotion %d\n", r.reduceMotion() ? 1 : 0);
    std::printf("largerText %d\n", r.largerText() ? 1 : 0);
    std::printf("aiChampion %d\n", r.aiChampion() ? 1 : 0);
    std::printf("speakMatch %d\n", r.speakMatch() ? 1 : 0);
    std::printf("keepNotes %d\n", r.keepNotes() ? 1 : 0);
    std::printf("currentPuck %d\n", r.currentPuck());
    std::printf("blueStarts %d\n", r.blueStarts() ? 1 : 0);
    std::printf("blueScore %d\n", r.blueScore());
    std::printf("redScore %d\n", r.redScore());
    for (int i = 0; i < 8; ++i) {
        const std::string x = "puckX" + std::to_string(i);
        const std::string y = "puckY" + std::to_string(i);
        printDouble(x.c_str(), r.getPuckX(i));
        printDouble(y.c_str(), r.getPuckY(i));
    }
}

int usage() {
    std::fprintf(stderr, "usage: record_tool write FILE [name=value ...] | read FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Both argv[1] and argv[2] are read below, so fewer arguments have to end here.
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const std::string path = argv[2];
    // A read with further arguments matches neither command and ends in usage().
    if (command == "read" && argc == 3) {
        const auto r = pucklane::SavedGameFile(path).read();
        if (!r) {
            std::printf("unusable\n");
            return 3;
        }
        print(*r);
        return 0;
    }
    if (command == "write") {
        // Starts from the defaults and not from what FILE already holds, so fields that aren't
        // named keep their default values.
        auto r = GameInfo::withDefaults();
        for (int a = 3; a < argc; ++a) {
            const char* eq = std::strchr(argv[a], '=');
            // Splits at the first '=': friction=0.5 becomes the name "friction" and the text
            // "0.5", which runs to the end of the argument.
            if (!eq || !setField(*r, std::string(argv[a], static_cast<std::size_t>(eq - argv[a])),
                                 eq + 1)) {
                std::fprintf(stderr, "record_tool: bad field %s\n", argv[a]);
                // Returns before anything is written, so one bad field leaves FILE as it was. Code
                // 2 is shared with usage(), while a failed write gives 1.
                return 2;
            }
        }
        if (!pucklane::SavedGameFile(path).write(*r)) {
            std::fprintf(stderr, "record_tool: cannot write %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    return usage();
}
