#include "Announcer.h"

#include <utility>

#include "engine/Board.h"
#include "engine/Scoring.h"

namespace pucklane {

namespace {

// At most this many sentences are kept (the oldest go first).
constexpr std::size_t kKept = 5000;  // a long match says about a thousand

const char* sideName(PuckColor side) {
    return side == PuckColor::Red ? "Red" : "Blue";
}

// Singular for exactly 1: "1 point", but "0 points" and "3 points".
std::string points(int n) {
    return std::to_string(n) + (n == 1 ? " point" : " points");
}

PuckColor colorOf(const Board& board, int puck) {
    return board.allPucks()[static_cast<std::size_t>(puck)]->color();
}

std::string roundScore(const Board& board) {
    if (board.match().blueScore() == 0 && board.match().redScore() == 0)
        return "Nobody scores this round yet.";
    return "This round: Blue " + std::to_string(board.match().blueScore()) + ", Red " +
           std::to_string(board.match().redScore()) + ".";
}

// The front puck of `side` in play: the one farthest up the board (least
// y); -1 when none is.
int frontPuck(const Board& board, PuckColor side, int besides) {
    int front = -1;
    const std::vector<Puck*>& pucks = board.allPucks();
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        const Puck& p = *pucks[i];
        if (static_cast<int>(i) == besides || p.color() != side ||
            p.status() != PuckStatus::InPlay) {
            continue;
        }
        if (front < 0 ||
            p.getLocation().y < pucks[static_cast<std::size_t>(front)]->getLocation().y) {
            front = static_cast<int>(i);
        }
    }
    return front;
}

}  // namespace

Announcer::Announcer(std::function<void(const std::string&)> say) : say_(std::move(say)) {}

void Announcer::say(const std::string& text) {
    if (said_.size() >= kKept) said_.erase(said_.begin());
    said_.push_back(text);
    if (say_) say_(text);
}

void Announcer::repeatLast() {
    if (!said_.empty()) say(said_.back());
}

void Announcer::sayScore(const Board& board) {
    say("Totals: Blue " + std::to_string(board.match().blueTotal()) + ", Red " +
        std::to_string(board.match().redTotal()) + ". " + roundScore(board));
}

void Announcer::turnSetUp(const Board& board, PuckColor side, bool computer) {
    // A refused throw sets the same turn up again: said already.
    if (board.match().puckNum() == lastTurn_) return;
    lastTurn_ = board.match().puckNum();
    say(std::string(sideName(side)) + "'s turn" + (computer ? ", the computer throws." : "."));
}

void Announcer::throwRefused(const Board&, ThrowRefusal reason) {
    say(reason == ThrowRefusal::TooSlow ? "Too slow: throw again."
                                        : "Released past the line: throw again.");
}

void Announcer::throwLaunched(const Board& board) {
    thrown_ = board.match().activePuckIndex();
    fate_ = Fate::Rested;
    others_.clear();
}

void Announcer::foulRemoved(const Board& board, int puck, BoardPoint) {
    if (puck == thrown_) {
        fate_ = Fate::Short;
        return;
    }
    others_ += std::string(" A ") + sideName(colorOf(board, puck)) +
               " puck short of the line is taken off.";
}

void Announcer::puckLeftBoard(const Board& board, int puck, BoardEdge, BoardPoint) {
    if (puck == thrown_) {
        fate_ = Fate::Off;
        return;
    }
    others_ += std::string(" A ") + sideName(colorOf(board, puck)) + " puck went off the board.";
}

void Announcer::throwFinished(const Board& board) {
    if (thrown_ < 0) return;
    const PuckColor side = colorOf(board, thrown_);
    const PuckColor other = side == PuckColor::Red ? PuckColor::Blue : PuckColor::Red;
    const Puck& puck = *board.allPucks()[static_cast<std::size_t>(thrown_)];
    std::string text = std::string(sideName(side)) + "'s puck ";
    if (fate_ == Fate::Off) {
        text += "went off the board.";
    } else if (fate_ == Fate::Short || puck.status() != PuckStatus::InPlay) {
        text += "stopped short, removed.";
    } else {
        const double y = static_cast<double>(puck.getLocation().y);
        text += "is in the " + std::to_string(zonePoints(y)) + " zone";
        const int front = frontPuck(board, other, thrown_);
        if (front >= 0) {
            const bool ahead =
                y < static_cast<double>(
                        board.allPucks()[static_cast<std::size_t>(front)]->getLocation().y);
            text += std::string(ahead ? ", ahead of " : ", behind ") + sideName(other) +
                    "'s front puck";
        }
        text += ".";
    }
    say(text + others_ + " " + roundScore(board));
    thrown_ = -1;
}

void Announcer::roundEnded(const Board& board, int blueScore, int redScore, bool) {
    say("End of the round: Blue scores " + points(blueScore) + ", Red " + points(redScore) +
        ". Totals: Blue " + std::to_string(board.match().blueTotal()) + ", Red " +
        std::to_string(board.match().redTotal()) + ".");
}

void Announcer::matchEnded(const Board& board) {
    const bool blueWon = board.match().blueTotal() > board.match().redTotal();
    say(std::string(blueWon ? "Blue" : "Red") + " wins the match, " +
        std::to_string(blueWon ? board.match().blueTotal() : board.match().redTotal()) + " to " +
        std::to_string(blueWon ? board.match().redTotal() : board.match().blueTotal()) + ".");
}

}  // namespace pucklane
