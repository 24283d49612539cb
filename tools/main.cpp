// pucklane-sim: plays computer against computer on the real engine, without
// views, on a virtual clock. See the README for the options and the trace.

#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "SimRunner.h"
#ifdef PUCKLANE_SIM_ONLINE
#include "OnlineRunner.h"
#endif
#include "SettingOptions.h"
#include "core/ArgParser.h"
#include "engine/Types.h"
#include "record/GameInfo.h"

namespace {

constexpr const char* kUsageHead = "usage: pucklane-sim [options]\n";
constexpr const char* kUsageTail = "Options take their value as --name value or --name=value.\n";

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

// The most threads --jobs accepts; 0 is accepted too and leaves the number to the runner.
constexpr long kMaxJobs = 1024;

[[noreturn]] void fail(const std::string& message, const std::string& usage) {
    std::fprintf(stderr, "pucklane-sim: %s\n%s", message.c_str(), usage.c_str());
    std::exit(2);
}

// Each parse says what is wrong with the value, or nothing when it is taken.

std::string parseCount(const std::string& option, const std::string& text,
                       std::optional<long>& out) {
    // Read as long long and then narrowed, because long has 32 bits on some platforms. There
    // 3000000000 passes the first check and is turned down by the second. The output is left unset
    // unless the value is accepted.
    long long value = 0;
    std::string problem = pucklane::readWholeNumber(option, text, 1, LLONG_MAX, value);
    if (problem.empty()) {
        if (value > LONG_MAX)
            return option + " takes a whole number of at least 1, not '" + text + "'";
        out = static_cast<long>(value);
    }
    return problem;
}

// A side's skill: a position, or the champion above the setting's end.
std::string parseSideSkill(const std::string& option, const std::string& text,
                           std::optional<double>& difficulty, bool& champion) {
    champion = text == "champion";
    if (champion) {
        difficulty = 1.0;
        return {};
    }
    double position = 0.0;
    const std::string problem = pucklane::readPosition(option, text, position);
    if (problem.empty()) difficulty = position;
    return problem.empty()
               ? problem
               : option + " takes a setting position from 0 to 1 or champion, not '" + text + "'";
}

std::string parseJobs(const std::string& text, std::optional<unsigned>& out) {
    long long value = 0;
    std::string problem = pucklane::readWholeNumber("--jobs", text, 0, kMaxJobs, value);
    if (problem.empty()) out = static_cast<unsigned>(value);
    return problem;
}

std::string parseSeed(const std::string& text, unsigned& out) {
    long long value = 0;
    // The limit is 4294967295, the largest 32-bit unsigned value, so the cast below loses nothing.
    std::string problem = pucklane::readWholeNumber("--seed", text, 0, 0xFFFFFFFFll, value);
    if (problem.empty()) out = static_cast<unsigned>(value);
    return problem;
}

std::string parsePath(const std::string& option, const std::string& text,
                      std::optional<std::string>& out) {
    // Refused here, so that the run does not start and then fail to open a file without a name.
    if (text.empty()) return option + " needs a file name, not ''";
    out = text;
    return {};
}

// A trace goes a line at a time wherever it goes, as into a terminal:
// whoever reads it (a pipe, a file being followed) sees each line as it is
// made.
void lineBufferedTrace() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

// Standard output's buffered writes reached it; otherwise says why not.
bool flushedStdout(const char* what) {
    // A line-buffered write that failed before left its errno.
    const int earlier = std::ferror(stdout) ? errno : 0;
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int error = errno != 0 ? errno : earlier;
    std::fprintf(stderr, "pucklane-sim: could not write the %s: %s\n", what,
                 error != 0 ? std::strerror(error) : "write error");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef PUCKLANE_SIM_ONLINE
    if (pucklane::isOnlineRun(argc, argv)) return pucklane::runOnline(argc, argv);
#endif
    pucklane::SimRunner::Options options;
    bool seeded = false;
    bool trace = false;
    bool help = false;
    bool firstMatchSet = false;
    std::optional<std::string> summaryJson;
    using Value = const std::string&;
    pucklane::ArgParser args;
    args.flag("--help", "this list (also -h)", [&] { help = true; });
    args.flag("-h", "", [&] { help = true; });
    args.option("--seed", "N", "seed for the random generator (default: the current time)",
                [&](Value v) {
                    seeded = true;
                    return parseSeed(v, options.seed);
                });
    args.option("--record", "FILE",
                "start from this saved game (missing or unusable: a fresh record)",
                [&](Value v) { return parsePath("--record", v, options.recordPath); });
    args.option("--save", "FILE", "write the record to FILE when the run ends",
                [&](Value v) { return parsePath("--save", v, options.savePath); });
    args.option("--replay", "FILE",
                "replay the shot log of this saved game with the runner's ticks",
                [&](Value v) { return parsePath("--replay", v, options.replayPath); });
    args.option("--throws", "N", "stop after the N-th throw",
                [&](Value v) { return parseCount("--throws", v, options.throws); });
    args.option("--rounds", "N", "stop after the N-th round",
                [&](Value v) { return parseCount("--rounds", v, options.rounds); });
    args.option("--matches", "N", "stop after the N-th match (default: 1)",
                [&](Value v) { return parseCount("--matches", v, options.matches); });
    // The record's settings name their own runner options (--friction ...).
    pucklane::addSettingOptions(args, [&options](const pucklane::SettingField& f, double v) {
        options.settings.push_back({&f, v});
    });
    args.option("--blue-difficulty", "P",
                "skill setting of Blue, 0..1, or champion (the setting's end with a search of "
                "the other side's replies)",
                [&](Value v) {
                    return parseSideSkill("--blue-difficulty", v, options.blueDifficulty,
                                          options.blueChampion);
                });
    args.option("--red-difficulty", "P", "the same for Red", [&](Value v) {
        return parseSideSkill("--red-difficulty", v, options.redDifficulty, options.redChampion);
    });
    args.option("--jobs", "N",
                "matches over N threads (0: one per core), match i seeded with seed + i from "
                "the starting record",
                [&](Value v) { return parseJobs(v, options.jobs); });
    args.option("--first-match", "K",
                "play matches K to K+N-1 of the --jobs run (default: 1), so pieces of a run "
                "print, put together, what it prints",
                [&](Value v) {
                    std::optional<long> first;
                    std::string problem = parseCount("--first-match", v, first);
                    if (first) {
                        options.firstMatch = *first;
                        firstMatchSet = true;
                    }
                    return problem;
                });
    args.option("--summary-json", "FILE",
                "the summary as one JSON object (scripts/merge-summaries.py)",
                [&](Value v) { return parsePath("--summary-json", v, summaryJson); });
    args.flag("--trace", "JSON Lines trace of every event on standard output",
              [&] { trace = true; });
    // A refusal shows the local run's options alone, alike in every build;
    // --help adds the online run's where it is built in.
    const std::string usage = kUsageHead + args.help() + kUsageTail;
    if (!args.parse(argc, argv)) {
        fail(args.error(), usage);
    }
    if (help) {
        std::string all = kUsageHead + args.help();
#ifdef PUCKLANE_SIM_ONLINE
        all += pucklane::onlineUsage();
#endif
        all += kUsageTail;
        std::fputs(all.c_str(), stdout);
        return flushedStdout("usage") ? 0 : 1;
    }
    if (firstMatchSet && !options.jobs) {
        options.jobs = 1;  // matches seeded one by one, as --jobs seeds them
    }
    if (options.jobs && (options.throws || options.rounds)) {
        fail(firstMatchSet ? "--first-match plays whole matches: stop it with --matches"
                           : "--jobs plays whole matches: stop it with --matches",
             usage);
    }
    if (!seeded) {
        options.seed = static_cast<unsigned>(std::time(nullptr));
    }
    if (trace) {
        options.trace = stdout;
        lineBufferedTrace();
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
        return flushedStdout("trace") ? 0 : 1;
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
    if (!flushedStdout(trace ? "trace" : "summary")) {
        return 1;
    }
    if (summaryJson) {
        const std::string text =
            pucklane::SimRunner::summaryJson(options.seed, options.firstMatch, result);
        FILE* out = std::fopen(summaryJson->c_str(), "w");
        const bool written = out != nullptr && std::fputs(text.c_str(), out) >= 0;
        if (out == nullptr || std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "pucklane-sim: could not write %s: %s\n", summaryJson->c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    if (result.saveFailed) {
        std::fprintf(stderr, "pucklane-sim: could not write %s: %s\n", options.savePath->c_str(),
                     result.saveError.c_str());
        return 1;
    }
    return 0;
}
