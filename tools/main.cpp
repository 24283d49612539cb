// pucklane-sim: plays computer against computer on the real engine, without
// views, on a virtual clock. See the README for the options and the trace.

#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "SimRunner.h"
#ifndef __EMSCRIPTEN__
#include "OnlineRunner.h"
#endif
#include "engine/Types.h"
#include "record/GameInfo.h"

namespace {

constexpr const char* kUsage =
    "usage: pucklane-sim [options]\n"
    "  --seed N            seed for the random generator (default: the current time)\n"
    "  --record FILE       start from this saved game (missing or unusable: a fresh record)\n"
    "  --save FILE         write the record to FILE when the run ends\n"
    "  --replay FILE       replay the shot log of this saved game with the runner's ticks\n"
    "  --throws N          stop after the N-th throw\n"
    "  --rounds N          stop after the N-th round\n"
    "  --matches N         stop after the N-th match (default: 1)\n"
    "  --difficulty P      computer skill setting, 0..1, for both sides\n"
    "  --blue-difficulty P, --red-difficulty P\n"
    "                      skill setting of one side, 0..1\n"
    "  --board-length P    board length setting, 0..1\n"
    "  --friction P        friction setting, 0..1\n"
    "  --elasticity P      bounciness setting, 0..1\n"
    "  --points 11|21      match target\n"
    "  --bumpers on|off    bumpers\n"
    "  --jobs N            matches over N threads (0: one per core), match i seeded\n"
    "                      with seed + i from the starting record\n"
    "  --trace             JSON Lines trace of every event on standard output\n";

// Whether standard error is a terminal (the progress bar goes only there).
// Under Node, the C library takes every stream for a terminal; Node knows.
bool stderrIsTerminal() {
#ifdef __EMSCRIPTEN__
    // clang-format off
    return EM_ASM_INT({ return require("tty").isatty(2) ? 1 : 0; }) != 0;
    // clang-format on
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

constexpr long kMaxJobs = 1024;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pucklane-sim: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

long parseCount(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1) {
        fail(std::string(option) + " takes a whole number of at least 1, not '" + text + "'");
    }
    return value;
}

double parsePosition(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 0.0 ||
        value > 1.0) {
        fail(std::string(option) + " takes a setting position from 0 to 1, not '" + text + "'");
    }
    return value;
}

unsigned parseJobs(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > kMaxJobs) {
        fail(std::string("--jobs takes a whole number from 0 to ") + std::to_string(kMaxJobs) +
             ", not '" + text + "'");
    }
    return static_cast<unsigned>(value);
}

unsigned parseSeed(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull) {
        fail(std::string("--seed takes a whole number from 0 to 4294967295, not '") + text + "'");
    }
    return static_cast<unsigned>(value);
}

// The record setting whose runner option `arg` is (--friction ...), if any.
const pucklane::SettingField* settingOption(const std::string& arg) {
    for (const pucklane::SettingField& f : pucklane::GameInfo::settingFields()) {
        if (f.option != nullptr && arg == std::string("--") + f.option) {
            return &f;
        }
    }
    return nullptr;
}

// A setting's value as its kind takes it: a position 0..1, on|off, 11|21.
double parseSetting(const pucklane::SettingField& field, const std::string& option,
                    const char* text) {
    switch (field.kind) {
        case pucklane::SettingField::Kind::Position:
            break;
        case pucklane::SettingField::Kind::Flag:
            if (std::strcmp(text, "on") == 0 || std::strcmp(text, "off") == 0) {
                return std::strcmp(text, "on") == 0 ? 1.0 : 0.0;
            }
            fail(option + " takes on or off, not '" + text + "'");
        case pucklane::SettingField::Kind::Target:
            if (std::strcmp(text, "11") == 0 || std::strcmp(text, "21") == 0) {
                return std::strcmp(text, "11") == 0 ? 11.0 : 21.0;
            }
            fail(option + " takes 11 or 21, not '" + text + "'");
    }
    return parsePosition(option.c_str(), text);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef __EMSCRIPTEN__
    if (pucklane::isOnlineRun(argc, argv)) return pucklane::runOnline(argc, argv);
#endif
    pucklane::SimRunner::Options options;
    bool seeded = false;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--trace") {
            trace = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            fail("unexpected argument '" + arg + "'");
        }
        if (i + 1 >= argc) {
            fail(arg + " needs a value");
        }
        const char* value = argv[++i];
        if (arg == "--seed") {
            options.seed = parseSeed(value);
            seeded = true;
        } else if (arg == "--record") {
            options.recordPath = value;
        } else if (arg == "--save") {
            options.savePath = value;
        } else if (arg == "--replay") {
            options.replayPath = value;
        } else if (arg == "--throws") {
            options.throws = parseCount("--throws", value);
        } else if (arg == "--rounds") {
            options.rounds = parseCount("--rounds", value);
        } else if (arg == "--matches") {
            options.matches = parseCount("--matches", value);
        } else if (const pucklane::SettingField* field = settingOption(arg)) {
            options.settings.push_back({field, parseSetting(*field, arg, value)});
        } else if (arg == "--blue-difficulty") {
            options.blueDifficulty = parsePosition("--blue-difficulty", value);
        } else if (arg == "--red-difficulty") {
            options.redDifficulty = parsePosition("--red-difficulty", value);
        } else if (arg == "--jobs") {
            options.jobs = parseJobs(value);
        } else {
            fail("unknown option '" + arg + "'");
        }
    }
    if (options.jobs && (options.throws || options.rounds)) {
        fail("--jobs plays whole matches: stop it with --matches");
    }
    if (!seeded) {
        options.seed = static_cast<unsigned>(std::time(nullptr));
    }
    if (trace) {
        options.trace = stdout;
    }
    options.progress = !trace && stderrIsTerminal();

    pucklane::SimRunner runner(options);
    const pucklane::SimRunner::Result result = runner.run();

    if (options.replayPath) {
        if (!result.replayProblem.empty()) {
            std::fprintf(stderr, "pucklane-sim: %s: %s; nothing to replay\n",
                         options.replayPath->c_str(), result.replayProblem.c_str());
            return 1;
        }
        std::fprintf(stderr, "replay: %ld throws, %ld ended as logged\n", result.replayThrows,
                     result.replayAsLogged);
        return 0;
    }

    if (!trace) {
        std::printf("seed %u\n", options.seed);
        std::printf("%ld match%s, %ld round%s, %ld throw%s (%ld refused)\n", result.matches,
                    result.matches == 1 ? "" : "es", result.rounds, result.rounds == 1 ? "" : "s",
                    result.throws, result.throws == 1 ? "" : "s", result.refused);
        if (result.lastWinner >= 0) {
            const bool redWon = result.lastWinner == static_cast<int>(pucklane::PuckColor::Red);
            std::printf("last match: %s won %d-%d\n", redWon ? "Red" : "Blue",
                        redWon ? result.lastRedTotal : result.lastBlueTotal,
                        redWon ? result.lastBlueTotal : result.lastRedTotal);
        }
        std::printf("match in progress: Blue %d, Red %d\n", result.blueTotal, result.redTotal);
        std::printf("wins: Blue %ld, Red %ld\n", result.blueWins, result.redWins);
        if (result.rounds > 0) {
            const double rounds = static_cast<double>(result.rounds);
            std::printf("points per round: Blue %.3f, Red %.3f\n",
                        static_cast<double>(result.bluePoints) / rounds,
                        static_cast<double>(result.redPoints) / rounds);
        }
    }
    if (result.saveFailed) {
        std::fprintf(stderr, "pucklane-sim: could not write %s: %s\n", options.savePath->c_str(),
                     result.saveError.c_str());
        return 1;
    }
    return 0;
}
