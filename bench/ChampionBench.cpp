// The champion's turn cost over whole matches: MATCHES matches to 11 of the
// champion against the slider's end on one core, the champion Red in the
// odd ones (so it opens half of the first rounds), each seeded with SEED +
// its index. Prints the median and the worst champion turn in milliseconds
// (and the median of the turns it searched deeper), its wins, and a
// checksum of every throw.
//   champion_bench [MATCHES] [SEED]   (default 20, 1)
// Target: median at most 20 ms, the worst under 60 ms.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ComputerPlayer.h"
#include "engine/Match.h"
#include "record/GameInfo.h"

int main(int argc, char** argv) {
    using namespace pucklane;
    const long matches = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20;
    const long seed = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
    if (matches < 1 || seed < 0) {
        std::fprintf(stderr, "usage: champion_bench [MATCHES] [SEED]\n");
        return 2;
    }
    std::vector<double> turnsMs;
    std::vector<double> deeperMs;
    std::uint64_t sum = 1469598103934665603ull;  // FNV-1a over the throws' bits
    long wins = 0;
    for (long m = 0; m < matches; ++m) {
        std::unique_ptr<GameInfo> gi = GameInfo::withDefaults();
        gi->setGamePoints(11);
        Match match = Match::fromRecord(*gi);
        match.nextTurn();
        RandomGenerator random(static_cast<unsigned>(seed + m));
        const PuckColor champion = m % 2 == 0 ? PuckColor::Blue : PuckColor::Red;
        for (;;) {
            const bool theirs = match.whoseTurn() == champion;
            const auto start = std::chrono::steady_clock::now();
            ComputerPlayer player(match, random, ComputerPlayer::kStrongestSkill, theirs);
            const ComputerPlayer::Choice c = player.finish();
            const auto end = std::chrono::steady_clock::now();
            if (theirs) {
                const double ms = std::chrono::duration<double, std::milli>(end - start).count();
                turnsMs.push_back(ms);
                // More than the whole grid's 112 x 50 play-outs: a deeper search.
                if (player.spent() > 5600) deeperMs.push_back(ms);
            }
            for (float x : {c.thr.origin.x, c.thr.origin.y, c.thr.size.width, c.thr.size.height}) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &x, sizeof bits);
                sum = (sum ^ bits) * 1099511628211ull;
            }
            PuckBody& p = match.puck(match.activePuckIndex());
            p.setLocation(c.thr.origin);
            p.setVelocity(BoardPoint{c.thr.size.width, c.thr.size.height});
            match.runToRest();
            match.killFoulPucks();
            match.updateScores();
            if (match.puckNum() == 7) {
                const int blue = match.blueTotal() + match.blueScore();
                const int red = match.redTotal() + match.redScore();
                if (blue >= match.gamePoints() || red >= match.gamePoints()) {
                    wins += (blue > red) == (champion == PuckColor::Blue) ? 1 : 0;
                    break;
                }
            }
            match.nextTurn();
        }
    }
    std::sort(turnsMs.begin(), turnsMs.end());
    std::sort(deeperMs.begin(), deeperMs.end());
    std::printf(
        "%ld matches, %zu champion turns: median %.2f ms, worst %.2f ms; %zu searched "
        "deeper, median %.2f ms; wins %ld; throws %016llx\n",
        matches, turnsMs.size(), turnsMs[turnsMs.size() / 2], turnsMs.back(), deeperMs.size(),
        deeperMs.empty() ? 0.0 : deeperMs[deeperMs.size() / 2], wins,
        static_cast<unsigned long long>(sum));
    return 0;
}
