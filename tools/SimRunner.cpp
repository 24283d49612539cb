#include "SimRunner.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if PUCKLANE_SIM_THREADS
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

#include "engine/Board.h"
#include "engine/ComputerPlayer.h"
#include "engine/HeadlessPacing.h"
#include "engine/MatchSettings.h"
#include "engine/NullPresentation.h"
#include "engine/Replay.h"
#include "engine/VirtualRunLoop.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"
#include "tools/TraceLine.h"

namespace pucklane {

namespace {

const char* sideName(PuckColor color) {
    return color == PuckColor::Red ? "red" : "blue";
}

}  // namespace

// Looks the key up by its text and appends, without replacing an earlier value for the same key;
// run() applies them in order, so the last one wins. The entry keeps a pointer to the field, which
// therefore has to stay in place until the run.
void SimRunner::Options::setSetting(const char* key, double value) {
    for (const SettingField& f : GameInfo::settingFields()) {
        if (std::strcmp(f.key, key) == 0) {
            settings.push_back(Setting{&f, value});
            return;
        }
    }
    std::abort();  // a key the record does not have: a slip in the caller
}

SimRunner::SimRunner(Options options) : options_(std::move(options)) {}

SimRunner::~SimRunner() = default;

SimRunner::Result SimRunner::run() {
    // A replay leaves here, before the starting record, the settings and savePath are looked at.
    if (options_.replayPath) {
        replay();
        return result_;
    }
    std::unique_ptr<GameInfo> gi;
    if (options_.recordPath) {
        SavedGameFile::ReadResult loaded = SavedGameFile(*options_.recordPath).load();
        gi = std::move(loaded.record);
        // A record can load while its shot log does not. That is only reported here, since playing
        // on needs the record alone; replay() treats the same problem as final.
        if (gi && !loaded.logProblem.empty() && options_.diagnostics != nullptr) {
            std::fprintf(options_.diagnostics, "pucklane-sim: %s: %s; the match goes on\n",
                         options_.recordPath->c_str(), loaded.logProblem.c_str());
        }
        if (!gi) {
            // The run goes on with a fresh record, so this flag is how the caller learns that the
            // file was not used.
            result_.recordUnusable = true;
            if (options_.diagnostics != nullptr) {
                const std::string why = loaded.status == SavedGameFile::ReadStatus::Missing
                                            ? "it is missing"
                                            : loaded.problem;
                std::fprintf(options_.diagnostics,
                             "pucklane-sim: %s: %s; starting from a fresh record\n",
                             options_.recordPath->c_str(), why.c_str());
            }
        }
    }
    if (!gi) {
        gi = GameInfo::withDefaults();
    }
    // Applied after loading, so the options override what the saved game holds. The values arrive
    // as doubles whatever the kind: a flag is on for anything but 0, and a target is cut to an
    // int.
    for (const Options::Setting& s : options_.settings) {
        switch (s.field->kind) {
            case SettingField::Kind::Flag:
                gi->setFlag(*s.field, s.value != 0.0);
                break;
            case SettingField::Kind::Position:
                gi->setPosition(*s.field, s.value);
                break;
            case SettingField::Kind::Target:
                gi->setTarget(*s.field, static_cast<int>(s.value));
                break;
        }
    }

    // Without a limit nothing would raise stop_, and the loop in playOn() would run until it had
    // no work left.
    if (!options_.throws && !options_.rounds && !options_.matches) {
        options_.matches = 1;
    }
    if (options_.jobs) {
        playMatches(*gi);
    } else {
        playOn(*gi);
        if (options_.savePath) {
            result_.saveFailed = !SavedGameFile(*options_.savePath).write(*gi, &result_.saveError);
        }
    }
    if (options_.progress && options_.diagnostics != nullptr) {
        std::fputc('\n', options_.diagnostics);
    }
    return result_;
}

void SimRunner::playOn(GameInfo& gi) {
    VirtualRunLoop loop;
    NullPresentation presentation;

    // The computer plays both sides; the record keeps its own flags.
    const bool blueComputer = gi.isBlueComputer();
    const bool redComputer = gi.isRedComputer();
    gi.setIsBlueComputer(true);
    gi.setIsRedComputer(true);
    Board board(gi, loop, presentation);
    gi.setIsBlueComputer(blueComputer);
    gi.setIsRedComputer(redComputer);
    board.setObserver(this);
    board.random().reseed(options_.seed);

    // Each side's skill, set before every step: the computer chooses its
    // throw in a timer of its own, a step after its turn was set up. The
    // board built itself with the first turn already set up.
    const bool perSideSkill = options_.blueDifficulty || options_.redDifficulty;
    blueSkill_ = options_.blueDifficulty ? skillFromPosition(*options_.blueDifficulty)
                                         : board.aiDifficulty();
    redSkill_ =
        options_.redDifficulty ? skillFromPosition(*options_.redDifficulty) : board.aiDifficulty();
    blueChampion_ = options_.blueDifficulty ? options_.blueChampion : board.aiChampion();
    redChampion_ = options_.redDifficulty ? options_.redChampion : board.aiChampion();

    while (!stop_) {
        if (perSideSkill) {
            setSkillForTurn(board);
        }
        if (!loop.step()) {
            break;
        }
    }
    result_.blueTotal = board.match().blueTotal();
    result_.redTotal = board.match().redTotal();
    board.setObserver(nullptr);
}

// One match of a --jobs run, from its end until it is printed.
struct SimRunner::MatchSlot {
    // Starts at -1, which no match has, so the printing thread cannot take an empty slot for match
    // 0. A slot used before holds an older index until the next result is moved in.
    long index = -1;  // the match it holds
    std::string trace;
    Result result;
    std::unique_ptr<GameInfo> record;  // as the match left it, for --save
};

// Plays one match in a runner of its own. It changes nothing in this runner, so several threads
// can call it at once as long as each passes its own slot and nobody alters options_ or the
// starting record.
void SimRunner::playMatch(long index, const GameInfo& start, MatchSlot& slot) const {
    Options one = options_;
    // With seed 7, index 0 plays seed 7 and index 2 plays seed 9, whichever thread takes them.
    one.seed = options_.seed + static_cast<unsigned>(index);  // wraps past the largest seed
    // The copy stops after one match, whatever limits the whole run has, and stays silent on
    // diagnostics; progress is shown by printMatch() instead.
    one.throws.reset();
    one.rounds.reset();
    one.matches = 1;
    one.diagnostics = nullptr;
    one.progress = false;
    char* buffer = nullptr;
    std::size_t size = 0;
    // The trace goes to memory first, so lines of matches played at the same time do not mix in
    // the output.
    one.trace = options_.trace != nullptr ? open_memstream(&buffer, &size) : nullptr;

    SimRunner runner(one);
    // Trace lines carry the number within the whole run, from 1: index 4 prints as match 5.
    runner.match_ = index + 1;
    slot.record = std::make_unique<GameInfo>(start);
    runner.playOn(*slot.record);
    slot.result = runner.result_;
    if (one.trace != nullptr) {
        // Closing the stream brings buffer and size up to date, so it has to come before they are
        // read. The buffer then belongs to this function, which frees it.
        std::fclose(one.trace);
        slot.trace.assign(buffer, size);
        std::free(buffer);
    }
    slot.index = index;
}

void SimRunner::printMatch(MatchSlot& slot, long count) {
    if (options_.trace != nullptr) {
        std::fwrite(slot.trace.data(), 1, slot.trace.size(), options_.trace);
    }
    std::string().swap(slot.trace);
    const Result& r = slot.result;
    result_.throws += r.throws;
    result_.refused += r.refused;
    result_.rounds += r.rounds;
    result_.matches += r.matches;
    result_.blueWins += r.blueWins;
    result_.redWins += r.redWins;
    result_.bluePoints += r.bluePoints;
    result_.redPoints += r.redPoints;
    if (r.lastWinner >= 0) {
        result_.lastWinner = r.lastWinner;
        result_.lastBlueTotal = r.lastBlueTotal;
        result_.lastRedTotal = r.lastRedTotal;
    }
    result_.blueTotal = r.blueTotal;
    result_.redTotal = r.redTotal;
    if (slot.index == options_.firstMatch - 1 + count - 1 && options_.savePath) {
        result_.saveFailed =
            !SavedGameFile(*options_.savePath).write(*slot.record, &result_.saveError);
    }
    slot.record.reset();
    showProgress();
}

void SimRunner::playMatches(const GameInfo& start) {
    const long count = *options_.matches;
    long workers = options_.jobs.value_or(1);
#if PUCKLANE_SIM_THREADS
    if (workers == 0) {
        workers = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    }
#else
    // No threads in this build: the matches are played in order here, which
    // prints the same.
    workers = 1;
#endif
    workers = std::min(workers, count);

    const long first = options_.firstMatch - 1;
    auto playInOrder = [&] {
        MatchSlot slot;
        for (long i = 0; i < count; ++i) {
            playMatch(first + i, start, slot);
            printMatch(slot, count);
        }
    };
    if (workers <= 1) {
        playInOrder();
        return;
    }

#if PUCKLANE_SIM_THREADS
    // Workers take the next match to play; this thread prints them in match
    // order as they come in. No match starts more than `window` ahead of the
    // printing, so match i can have slot i % window of its own and the
    // traces held in memory stay few.
    const long window = 4 * workers;
    std::vector<MatchSlot> slots(static_cast<std::size_t>(window));
    std::mutex mutex;
    std::condition_variable changed;
    long next = 0;     // the next match to hand out
    long printed = 0;  // matches printed so far
    auto work = [&] {
        for (;;) {
            long i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return next >= count || next < printed + window; });
                if (next >= count) {
                    return;
                }
                i = next++;
            }
            MatchSlot done;
            playMatch(first + i, start, done);
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[static_cast<std::size_t>(i % window)] = std::move(done);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (long w = 0; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error& e) {
            // The system has no more threads to give: the matches are the
            // same on fewer, only slower.
            std::fprintf(options_.diagnostics,
                         "pucklane-sim: only %ld of %ld threads could be made (%s); going on "
                         "with %s\n",
                         w, workers, e.what(), w == 0 ? "this one" : "those");
            break;
        }
    }
    if (threads.empty()) {
        playInOrder();
        return;
    }
    for (long i = 0; i < count; ++i) {
        MatchSlot& slot = slots[static_cast<std::size_t>(i % window)];
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return slot.index == first + i; });
        }
        printMatch(slot, count);
        {
            std::lock_guard<std::mutex> lock(mutex);
            printed = i + 1;
        }
        changed.notify_all();
    }
    for (std::thread& t : threads) {
        t.join();
    }
#endif
}

std::string SimRunner::summaryJson(unsigned seed, long firstMatch, const Result& r) {
    const char* winner = r.lastWinner < 0                                   ? "null"
                         : r.lastWinner == static_cast<int>(PuckColor::Red) ? "\"red\""
                                                                            : "\"blue\"";
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"seed\":%u,\"firstMatch\":%ld,\"matches\":%ld,\"rounds\":%ld,"
                  "\"throws\":%ld,\"refused\":%ld,\"blueWins\":%ld,\"redWins\":%ld,"
                  "\"bluePoints\":%ld,\"redPoints\":%ld,\"lastWinner\":%s,"
                  "\"lastBlueTotal\":%d,\"lastRedTotal\":%d,\"blueTotal\":%d,\"redTotal\":%d}\n",
                  seed, firstMatch, r.matches, r.rounds, r.throws, r.refused, r.blueWins, r.redWins,
                  r.bluePoints, r.redPoints, winner, r.lastBlueTotal, r.lastRedTotal, r.blueTotal,
                  r.redTotal);
    return text;
}

void SimRunner::setSkillForTurn(Board& board) const {
    const bool blue = board.match().whoseTurn() == PuckColor::Blue;
    board.setAiDifficulty(blue ? blueSkill_ : redSkill_);
    board.setAiChampion(blue ? blueChampion_ : redChampion_);
    const bool otherChampion = blue ? redChampion_ : blueChampion_;
    board.setOpponentSkill(otherChampion ? ComputerPlayer::kStrongestSkill
                                         : (blue ? redSkill_ : blueSkill_));
}

// Keeps the launch for the trace line written at the end of the throw; by then the puck has moved
// and come to rest.
void SimRunner::throwLaunched(const Board& board) {
    const BoardPoint from = board.activePuck().getLocation();
    const BoardPoint v = board.activePuck().getVelocity();
    fromX_ = from.x;
    fromY_ = from.y;
    velX_ = v.x;
    velY_ = v.y;
}

void SimRunner::throwRefused(const Board& board, ThrowRefusal) {
    ++result_.refused;
    if (options_.trace == nullptr) {
        return;
    }
    const BoardPoint from = board.activePuck().getLocation();
    const BoardPoint v = board.activePuck().getVelocity();
    TraceLine::Throw t;
    t.match = match_;
    t.round = round_;
    t.turn = board.match().puckNum();
    t.side = sideName(board.match().whoseTurn());
    t.puck = board.match().activePuckIndex();
    t.fromX = static_cast<double>(from.x);
    t.fromY = static_cast<double>(from.y);
    t.velocityX = static_cast<double>(v.x);
    t.velocityY = static_cast<double>(v.y);
    writeTrace(TraceLine::refused(t));
}

void SimRunner::writeTrace(const std::string& line) {
    std::fputs(line.c_str(), options_.trace);
    std::fputc('\n', options_.trace);
}

void SimRunner::printThrow(const ThrowEvent& e) {
    writeTrace(TraceLine::throwEvent(TraceLine::of(match_, round_, e.turn, sideName(e.side), e.puck,
                                                   e.from, e.velocity, e.ticks, e.rest)));
}

void SimRunner::throwFinished(const Board& board) {
    if (options_.trace != nullptr) {
        ThrowEvent e;
        e.turn = board.match().puckNum();
        e.side = board.match().whoseTurn();
        e.puck = board.match().activePuckIndex();
        e.from = BoardPoint{fromX_, fromY_};
        e.velocity = BoardPoint{velX_, velY_};
        e.ticks = board.ticksSinceLaunch();
        const auto& pucks = board.allPucks();
        for (std::size_t i = 0; i < pucks.size() && i < e.rest.pucks.size(); ++i) {
            const BoardPoint at = pucks[i]->getLocation();
            e.rest.pucks[i] = PuckRest{at.x, at.y, static_cast<int>(pucks[i]->status())};
        }
        e.rest.blueScore = board.match().blueScore();
        e.rest.redScore = board.match().redScore();
        e.rest.blueTotal = board.match().blueTotal();
        e.rest.redTotal = board.match().redTotal();
        printThrow(e);
    }
    countThrow();
}

void SimRunner::countThrow() {
    // From here on rounds and matches count; countRound() and countMatch() ignore anything
    // earlier.
    sawThrow_ = true;
    ++result_.throws;
    if (options_.throws && result_.throws >= *options_.throws) {
        // This takes effect at the next check in playOn(), so a round or match that ends in the
        // same step as the last throw is still counted and printed.
        stop_ = true;
    }
    showProgress();
}

void SimRunner::roundEnded(const Board& board, int blueScore, int redScore, bool nextBlueStarts) {
    countRound(blueScore, redScore, board.match().blueTotal(), board.match().redTotal(),
               nextBlueStarts);
}

void SimRunner::countRound(int blueScore, int redScore, int blueTotal, int redTotal,
                           bool nextBlueStarts) {
    if (!sawThrow_) {
        return;  // the round closed while the board was being built
    }
    ++result_.rounds;
    result_.bluePoints += blueScore;
    result_.redPoints += redScore;
    if (options_.trace != nullptr) {
        writeTrace(TraceLine::round(match_, round_, blueScore, redScore, blueTotal, redTotal,
                                    nextBlueStarts ? "blue" : "red"));
    }
    lastRound_ = round_;
    ++round_;
    if (options_.rounds && result_.rounds >= *options_.rounds) {
        stop_ = true;
    }
}

void SimRunner::matchEnded(const Board& board) {
    countMatch(board.match().blueTotal(), board.match().redTotal());
}

void SimRunner::countMatch(int blueTotal, int redTotal) {
    if (!sawThrow_) {
        return;
    }
    ++result_.matches;
    const PuckColor winner = redTotal > blueTotal ? PuckColor::Red : PuckColor::Blue;
    result_.lastWinner = static_cast<int>(winner);
    ++(winner == PuckColor::Red ? result_.redWins : result_.blueWins);
    result_.lastBlueTotal = blueTotal;
    result_.lastRedTotal = redTotal;
    if (options_.trace != nullptr) {
        writeTrace(TraceLine::match(match_, lastRound_, sideName(winner), blueTotal, redTotal));
    }
    ++match_;
    round_ = 1;
    if (options_.matches && result_.matches >= *options_.matches) {
        stop_ = true;
    }
}

void SimRunner::replay() {
    SavedGameFile::ReadResult loaded = SavedGameFile(*options_.replayPath).load();
    if (!loaded.record) {
        result_.replayProblem =
            loaded.status == SavedGameFile::ReadStatus::Missing ? "it is missing" : loaded.problem;
        return;
    }
    if (!loaded.logProblem.empty()) {
        result_.replayProblem = loaded.logProblem;
        return;
    }
    Replay replay(*loaded.record);
    if (!replay.usable()) {
        result_.replayProblem = "it holds no throw to replay";
        return;
    }
    Replay::Step step;
    while (replay.next(step)) {
        if (!step.isThrow) {
            continue;
        }
        ++result_.replayThrows;
        result_.replayAsLogged += step.endedAsLogged ? 1 : 0;
        if (options_.trace != nullptr) {
            ThrowEvent e;
            e.turn = step.puckNum;
            e.side = step.side;
            e.puck = step.puck;
            e.from = step.from;
            e.velocity = step.launchVelocity;
            e.ticks = HeadlessPacing::throwTicks(step.ticks, step.puckNum == 7);
            e.rest = step.rest;
            printThrow(e);
        }
        countThrow();
        const Match::TurnChange& c = step.change;
        if (c.roundEnded) {
            countRound(c.roundBlue, c.roundRed, c.blueTotal, c.redTotal, c.nextBlueStarts);
        }
        if (c.matchEnded) {
            countMatch(c.blueTotal, c.redTotal);
        }
    }
}

void SimRunner::showProgress() {
    if (!options_.progress || options_.diagnostics == nullptr) {
        return;
    }
    // Matches are the unit for long runs; throws otherwise.
    long done = result_.throws;
    long total = options_.throws.value_or(0);
    // With several limits set, matches win over rounds and rounds over throws. With none, as in a
    // plain replay, the total is 0 and no bar is drawn.
    if (options_.matches) {
        done = result_.matches;
        total = *options_.matches;
    } else if (options_.rounds) {
        done = result_.rounds;
        total = *options_.rounds;
    }
    if (total <= 0) {
        return;
    }
    const int width = 40;
    // At 3 of 8 matches, 40 * 3 / 8 = 15 marks are filled and 25 are blanks.
    const int filled = static_cast<int>(width * done / total);
    // The carriage return draws over the previous bar; run() ends the line when the play is over.
    std::fprintf(options_.diagnostics, "\r[%.*s%*s] %ld/%ld", filled,
                 "########################################", width - filled, "", done, total);
    std::fflush(options_.diagnostics);
}

}  // namespace pucklane
