#pragma once

#include "engine/BoardObserver.h"
#include "engine/Presentation.h"
#include "platform/Label.h"
#include "platform/View.h"

namespace pucklane {

// The score panel in the top left corner: "SCORES", then a row per side with
// its match total and, smaller, its points in the round as the pucks lie.
// A finished match's totals stay (with no round points) until the next
// match's first throw, though the engine has started that match already.
class ScoreBoard final : public View, public ScorePanel, public BoardObserver {
  public:
    // `largerText`: laid out for text 1.25 times its size.
    explicit ScoreBoard(const Rect& frame, bool largerText = false);
    // Each side's row (its total, its points and its mark), in the panel.
    Rect blueRow() const { return blueRow_; }
    Rect redRow() const { return redRow_; }

    void setBlueScore(int blueScore, int blueTotal, int redScore, int retdTotal) override;
    void matchEnded(const Board& board) override;
    void throwLaunched(const Board& board) override;

    Label* redScore() const { return redScore_; }
    Label* blueScore() const { return blueScore_; }
    Label* redTotal() const { return redTotal_; }
    Label* blueTotal() const { return blueTotal_; }

  private:
    // The labels belong to the panel's view tree.
    Label* redScore_ = nullptr;
    Label* blueScore_ = nullptr;
    Label* redTotal_ = nullptr;
    Label* blueTotal_ = nullptr;
    Rect blueRow_;
    Rect redRow_;
    bool holding_ = false;  // a finished match's totals on show
    int latest_[4] = {0, 0, 0, 0};
};

}  // namespace pucklane
