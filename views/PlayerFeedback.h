#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RunLoop.h"
#include "engine/BoardObserver.h"
#include "platform/Label.h"
#include "platform/View.h"

namespace pucklane {

class Application;
class BigBoardView;

// Short notes over the big board that say what the game did: why a throw
// didn't count, where a foul was taken off, where a puck left the board,
// whose turn it is; and, until the first throw that counts, how to throw.
// Each note shows fully for 3 s, then fades; with the record's "Keep notes
// on screen" it stays until the next throw. The layer lies over the whole
// board view, above the pucks, and takes no touches, so nothing under it
// changes; the notes keep clear of the puck to throw.
class PlayerFeedback final : public View, public BoardObserver {
  public:
    // Covers `board`; times its fades on the application's run loop.
    PlayerFeedback(BigBoardView& board, double boardHeight, Application& app);
    ~PlayerFeedback() override;

    // Shows the how-to-throw hint on human turns until a throw counts; then
    // calls `accepted` once and shows it no more.
    void showHintUntilFirstThrow(std::function<void()> accepted);
    bool isHintShown() const { return !hint_->isHidden(); }
    // The hint's foot, in this view's points (shown or not).
    float hintBottom() const { return hint_->frame().maxY(); }
    // What the hint says (how to throw: by a drag, keys or buttons).
    std::string hintText() const { return hint_->text(); }
    void setHintText(const std::string& text);
    // On a board where this device throws only `side` (the other device
    // throws the rest): no turn notes, as the board's banner says whose turn
    // it is, and the hint shows on `side`'s turns, only its throws counting
    // as the first.
    void throwsOnlyFor(PuckColor side);
    // Whether notes stay until the next throw (the screen is built afresh
    // when the setting changes).
    void setKeepsNotes(bool keeps) { keeps_ = keeps; }
    // The texts of the notes on screen now, oldest first (the hint aside).
    std::vector<std::string> notes() const;

    void turnSetUp(const Board& board, PuckColor side, bool computer) override;
    void throwRefused(const Board& board, ThrowRefusal reason) override;
    void throwLaunched(const Board& board) override;
    void foulRemoved(const Board& board, int puck, BoardPoint where) override;
    void puckLeftBoard(const Board& board, int puck, BoardEdge edge, BoardPoint where) override;

  private:
    struct Note {
        Label* label;
        double shown;  // run-loop time
    };
    // A note centred on `centre` (board view points).
    Label* show(const std::string& text, Point centre, Color color);
    // A turn or refusal note: it takes the place of the one before.
    void announce(const std::string& text, Color color);
    void remove(Label* label);
    void showAtBoardPoint(const std::string& text, BoardPoint p, Color color);
    void fade();

    BigBoardView* board_;
    double boardHeight_;
    Application* app_;
    RunLoop* loop_;
    std::vector<Note> notes_;
    TimerId fadeTimer_ = 0;
    Label* hint_ = nullptr;
    bool hintWanted_ = false;
    std::function<void()> hintAccepted_;
    Point anchor_;                // where turn and refusal notes go, board view points
    Label* announced_ = nullptr;  // the note there now
    int announcedPuck_ = -1;      // puckNum of the turn last announced
    std::optional<PuckColor> onlySide_;
    bool keeps_ = false;
};

}  // namespace pucklane
