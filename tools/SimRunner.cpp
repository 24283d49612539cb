#include "SimRunner.h"

#include "engine/Board.h"
#include "engine/NullPresentation.h"
#include "engine/VirtualRunLoop.h"
#include "record/GameInfo.h"
#include "record/SavedGameFile.h"

namespace pucklane {

namespace {

const char* sideName(PuckColor color) {
    return color == PuckColor::Red ? "red" : "blue";
}

}  // namespace

SimRunner::SimRunner(Options options) : options_(std::move(options)) {}

SimRunner::~SimRunner() = default;

SimRunner::Result SimRunner::run() {
    // The clock reads 0.0 from here on, before the record is read.
    VirtualRunLoop loop;
    NullPresentation presentation;

    std::unique_ptr<GameInfo> gi;
    if (options_.recordPath) {
        SavedGameFile::ReadResult loaded = SavedGameFile(*options_.recordPath).load();
        gi = std::move(loaded.record);
        if (!gi) {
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
    if (options_.difficulty) gi->setAiDifficulty(*options_.difficulty);
    if (options_.boardLength) gi->setBoardHeight(*options_.boardLength);
    if (options_.friction) gi->setFriction(*options_.friction);
    if (options_.elasticity) gi->setElasticity(*options_.elasticity);
    if (options_.points) gi->setGamePoints(*options_.points);
    if (options_.bumpers) gi->setBumpers(*options_.bumpers);

    // The computer plays both sides; the record keeps its own flags.
    const bool blueComputer = gi->isBlueComputer();
    const bool redComputer = gi->isRedComputer();
    gi->setIsBlueComputer(true);
    gi->setIsRedComputer(true);
    Board board(*gi, loop, presentation);
    gi->setIsBlueComputer(blueComputer);
    gi->setIsRedComputer(redComputer);
    board.setObserver(this);
    board.random().reseed(options_.seed);

    if (!options_.throws && !options_.rounds && !options_.matches) {
        options_.matches = 1;
    }
    while (!stop_ && loop.step()) {
    }
    result_.blueTotal = board.blueTotal();
    result_.redTotal = board.redTotal();
    board.setObserver(nullptr);

    if (options_.savePath) {
        result_.saveFailed = !SavedGameFile(*options_.savePath).write(*gi, &result_.saveError);
    }
    if (options_.progress && options_.diagnostics != nullptr) {
        std::fputc('\n', options_.diagnostics);
    }
    return result_;
}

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
    std::fprintf(options_.trace,
                 "{\"event\":\"refused\",\"match\":%ld,\"round\":%ld,\"turn\":%d,\"side\":\"%s\","
                 "\"puck\":%d,\"from\":[%.9g,%.9g],\"velocity\":[%.9g,%.9g]}\n",
                 match_, round_, board.puckNum(), sideName(board.whoseTurn()),
                 board.activePuckIndex(), static_cast<double>(from.x), static_cast<double>(from.y),
                 static_cast<double>(v.x), static_cast<double>(v.y));
}

void SimRunner::printPucks(const Board& board) {
    std::fputs("\"pucks\":[", options_.trace);
    const auto& pucks = board.allPucks();
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        const BoardPoint p = pucks[i]->getLocation();
        std::fprintf(options_.trace, "%s[%.9g,%.9g,%d]", i == 0 ? "" : ",",
                     static_cast<double>(p.x), static_cast<double>(p.y),
                     static_cast<int>(pucks[i]->status()));
    }
    std::fputs("]", options_.trace);
}

void SimRunner::throwFinished(const Board& board) {
    sawThrow_ = true;
    ++result_.throws;
    if (options_.trace != nullptr) {
        std::fprintf(options_.trace,
                     "{\"event\":\"throw\",\"match\":%ld,\"round\":%ld,\"turn\":%d,\"side\":\"%s\","
                     "\"puck\":%d,\"from\":[%.9g,%.9g],\"velocity\":[%.9g,%.9g],\"ticks\":%d,",
                     match_, round_, board.puckNum(), sideName(board.whoseTurn()),
                     board.activePuckIndex(), static_cast<double>(fromX_),
                     static_cast<double>(fromY_), static_cast<double>(velX_),
                     static_cast<double>(velY_), board.ticksSinceLaunch());
        printPucks(board);
        std::fprintf(options_.trace,
                     ",\"blueScore\":%d,\"redScore\":%d,\"blueTotal\":%d,\"redTotal\":%d}\n",
                     board.blueScore(), board.redScore(), board.blueTotal(), board.redTotal());
    }
    if (options_.throws && result_.throws >= *options_.throws) {
        stop_ = true;
    }
    showProgress();
}

void SimRunner::roundEnded(const Board& board, int blueScore, int redScore, bool nextBlueStarts) {
    if (!sawThrow_) {
        return;  // the round closed while the board was being built
    }
    ++result_.rounds;
    if (options_.trace != nullptr) {
        std::fprintf(options_.trace,
                     "{\"event\":\"round\",\"match\":%ld,\"round\":%ld,\"blueScore\":%d,"
                     "\"redScore\":%d,\"blueTotal\":%d,\"redTotal\":%d,\"nextStarter\":\"%s\"}\n",
                     match_, round_, blueScore, redScore, board.blueTotal(), board.redTotal(),
                     nextBlueStarts ? "blue" : "red");
    }
    lastRound_ = round_;
    ++round_;
    if (options_.rounds && result_.rounds >= *options_.rounds) {
        stop_ = true;
    }
}

void SimRunner::matchEnded(const Board& board) {
    if (!sawThrow_) {
        return;
    }
    ++result_.matches;
    const PuckColor winner =
        board.redTotal() > board.blueTotal() ? PuckColor::Red : PuckColor::Blue;
    result_.lastWinner = static_cast<int>(winner);
    result_.lastBlueTotal = board.blueTotal();
    result_.lastRedTotal = board.redTotal();
    if (options_.trace != nullptr) {
        std::fprintf(options_.trace,
                     "{\"event\":\"match\",\"match\":%ld,\"rounds\":%ld,\"winner\":\"%s\","
                     "\"blueTotal\":%d,\"redTotal\":%d}\n",
                     match_, lastRound_, sideName(winner), board.blueTotal(), board.redTotal());
    }
    ++match_;
    round_ = 1;
    if (options_.matches && result_.matches >= *options_.matches) {
        stop_ = true;
    }
}

void SimRunner::showProgress() {
    if (!options_.progress || options_.diagnostics == nullptr) {
        return;
    }
    // Matches are the unit for long runs; throws otherwise.
    long done = result_.throws;
    long total = options_.throws.value_or(0);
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
    const int filled = static_cast<int>(width * done / total);
    std::fprintf(options_.diagnostics, "\r[%.*s%*s] %ld/%ld", filled,
                 "########################################", width - filled, "", done, total);
    std::fflush(options_.diagnostics);
}

}  // namespace pucklane
