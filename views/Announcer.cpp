/*
 * Turns the board's events into English sentences. Each observer callback builds one sentence and
 * hands it to say(), which records it and passes it to the listener. The only state that affects
 * what is said is the number of the last turn announced.
 */
#include "Announcer.h"

#include <utility>

#include "engine/Board.h"

namespace pucklane {

namespace {

const char* sideName(PuckColor side) {
    return side == PuckColor::Red ? "Red" : "Blue";
}

// Singular for exactly 1: "1 point", but "0 points" and "3 points".
std::string points(int n) {
    return std::to_string(n) + (n == 1 ? " point" : " points");
}

}  // namespace

Announcer::Announcer(std::function<void(const std::string&)> say) : say_(std::move(say)) {}

void Announcer::say(const std::string& text) {
    said_.push_back(text);
    // The text is recorded even without a listener; calling an empty std::function would throw.
    if (say_) say_(text);
}

void Announcer::turnSetUp(const Board& board, PuckColor side, bool computer) {
    // A refused throw sets the same turn up again: said already.
    if (board.puckNum() == lastTurn_) return;
    lastTurn_ = board.puckNum();
    say(std::string(sideName(side)) + "'s turn" + (computer ? ", the computer throws." : "."));
}

void Announcer::throwRefused(const Board&, ThrowRefusal reason) {
    say(reason == ThrowRefusal::TooSlow ? "Too slow: throw again."
                                        : "Released past the line: throw again.");
}

// `puck` indexes allPucks() unchecked, so it must be a valid index there.
void Announcer::foulRemoved(const Board& board, int puck, BoardPoint) {
    say(std::string("Foul: ") +
        sideName(board.allPucks()[static_cast<std::size_t>(puck)]->color()) +
        "'s puck short of the line is taken off.");
}

void Announcer::puckLeftBoard(const Board& board, int puck, BoardEdge, BoardPoint) {
    say(std::string(sideName(board.allPucks()[static_cast<std::size_t>(puck)]->color())) +
        "'s puck went off the board.");
}

// The round's scores come from the arguments, the totals from the board as it stands during the
// call.
void Announcer::roundEnded(const Board& board, int blueScore, int redScore, bool) {
    say("End of the round: Blue scores " + points(blueScore) + ", Red " + points(redScore) +
        ". Totals: Blue " + std::to_string(board.blueTotal()) + ", Red " +
        std::to_string(board.redTotal()) + ".");
}

void Announcer::matchEnded(const Board& board) {
    // The winner's total goes first: Blue 8 and Red 11 gives "Red wins the match, 11 to 8."
    const bool blueWon = board.blueTotal() > board.redTotal();
    say(std::string(blueWon ? "Blue" : "Red") + " wins the match, " +
        std::to_string(blueWon ? board.blueTotal() : board.redTotal()) + " to " +
        std::to_string(blueWon ? board.redTotal() : board.blueTotal()) + ".");
}

}  // namespace pucklane
